/*
 * Builds lists of test files and writes them with a manifest that says what each one tries.
 * UploadSuite lists files around a size limit and broken or encrypted ones for each type,
 * NamesSuite lists difficult file names, and RunSuite writes such a list. RunSuite splits the list
 * into generation runs, hashes the files of each through a RunOutputs of its own, collects the
 * entries and puts them back in list order. A folder problem or a stop ends the suite; a failed
 * run ends it too, unless each name runs alone.
 */
#include "Suites.h"

#include "Paths.h"
#include "RunOutputs.h"
#include "formats/FormatTable.h"

#include <algorithm>

namespace padwright {
namespace {

// std::to_string writes no sign for a positive number, so the plus is added here: -1 gives
// "limit-1", 8 gives "limit+8" and 0 plain "limit".
std::string Offset(std::int64_t difference) {
    if (difference == 0)
        return "limit";
    return difference < 0 ? "limit-" + std::to_string(-difference) : "limit+" + std::to_string(difference);
}

// Hands each finished file to the outputs, which hash it beside the writing.
class SuiteObserver : public RunObserver {
public:
    explicit SuiteObserver(RunOutputs& outputs) : m_outputs(outputs) {}
    void fileFinished(const FileReport& file) override { m_outputs.add(file); }

private:
    RunOutputs& m_outputs;
};

// The text size of the damaged, disguised and encrypted files: a few lines, well past any header.
constexpr std::int64_t kVariantSize = 4096;

// A type the content of a disguised file takes: a PDF, or a ZIP archive in a file named .pdf.
const FileFormat* OtherType(const FileFormat& format) {
    // Compared by address, so the formats given must be the entries FindFormat itself returns;
    // otherwise a PDF could be disguised as a PDF.
    const FileFormat* pdf = FindFormat("a.pdf");
    return pdf != &format ? pdf : FindFormat("a.zip");
}

} // namespace

std::vector<SuiteFile> UploadSuite(std::int64_t limit, const std::vector<const FileFormat*>& types) {
    std::vector<SuiteFile> files;
    for (const FileFormat* format : types) {
        const std::string type(format->manifestType());
        const std::string folder = type + "/";
        const std::string ext(format->extension());
        const PaddingRule& padding = format->padding;
        // A type that takes no padding cannot come to a size: filler text shrinks a thousandfold.
        const bool padded = padding.most > 0 || padding.cutsLastLine;
        // At least 1, because the sizes below are divided by it.
        const auto granule = std::int64_t(std::max<std::uint64_t>(padding.granule, 1));
        // The sizes on each side of the limit the type can take: whole blocks where it has them.
        const std::int64_t below = (limit - 1) / granule * granule;
        // With a limit of 1000 and blocks of 16, below is 999 / 16 * 16 = 992 and above is 1016 /
        // 16 * 16 = 1008; 1000 is no multiple of 16 and is left out. With blocks of 1 the three
        // sizes are 999, 1000 and 1001.
        const std::int64_t above = (limit + 1 + granule - 1) / granule * granule;
        std::vector<std::int64_t> sizes{below};
        if (limit % granule == 0)
            sizes.push_back(limit);
        sizes.push_back(above);
        for (const std::int64_t size : padded ? sizes : std::vector<std::int64_t>{}) {
            SuiteFile file{folder + Offset(size - limit) + ext, size, true, false, false, {}};
            // Says "exactly" at the limit or one byte from it; a size further off, such as
            // limit-8, is explained by the blocks of its type instead.
            if (size - limit == -1 || size - limit == 1 || size == limit)
                file.why = "exactly " +
                           std::string(size < limit   ? "one byte below"
                                       : size > limit ? "one byte above"
                                                      : "at") +
                           " the limit";
            else
                file.why = "the nearest size " + std::string(size < limit ? "below" : "above") + " the limit that " +
                           ext + " takes: whole blocks of " + std::to_string(granule) + " bytes";
            files.push_back(std::move(file));
        }
        // Written plain: converting an empty text gives a valid document, which is what the next
        // file is for.
        files.push_back({folder + "empty" + ext, 0, false, true, true,
                         "an empty file (0 bytes) with the extension " + ext + ": no valid " + type});
        files.push_back({folder + "smallest" + ext, 0, false, false, false,
                         "the smallest valid " + type + " we write: a document of no text"});
        SuiteFile truncated{folder + "truncated" + ext,
                            kVariantSize,
                            false,
                            false,
                            true,
                            "a " + type + " cut at half its size: no valid " + type};
        // Damage, like the as and encryption set below, holds for a whole run, so RunSuite writes
        // each of these files by itself.
        truncated.damage.kind = Damage::Kind::Truncate;
        files.push_back(std::move(truncated));
        const FileFormat* other = OtherType(*format);
        SuiteFile disguised{folder + "as-" + std::string(other->manifestType()) + ext,
                            kVariantSize,
                            false,
                            false,
                            true,
                            "a " + std::string(other->manifestType()) + " named " + ext +
                                ": its content is not its name's type"};
        disguised.as = other;
        files.push_back(std::move(disguised));
        if (!format->encryptions.empty()) {
            const std::string method(format->encryptions.front());
            SuiteFile encrypted{folder + "encrypted" + ext,
                                kVariantSize,
                                false,
                                false,
                                false,
                                "a valid " + type + " encrypted (" + method + ") with the suite's password"};
            encrypted.encryption = method;
            files.push_back(std::move(encrypted));
        }
    }
    return files;
}

std::vector<SuiteFile> NamesSuite(std::size_t pathRoom) {
    std::vector<SuiteFile> files;
    // Each name is written with 16 bytes of unconverted text, so a refusal points to the name
    // rather than to the content.
    const auto add = [&files](std::string name, std::string why) {
        files.push_back({std::move(name), 16, false, true, false, std::move(why)});
    };
    add("caf\xC3\xA9.txt", "an accented name in Unicode normal form C (e-acute as one code point)");
    add("cafe\xCC\x81.txt", "the same name in normal form D (e and a combining acute): equal to the eye, not in bytes");
    add("Case.txt", "a name that differs from the next in letter case only");
    add("case.txt", "the same name in lower case: one file on a file system that ignores case");
    add("invoice\xE2\x80\xAEtxt.exe", "a right-to-left override (U+202E): shown as \"invoiceexe.txt\"");
    add("zero\xE2\x80\x8Bwidth\xE2\x80\x8D\xE2\x80\x8C.txt", "zero-width space, joiner and non-joiner inside the name");
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
    // follows, so the b of bom would be read as part of the last escape.
    add("\xEF\xBB\xBF"
        "bom.txt",
        "a byte-order mark (U+FEFF) at the start of the name");
    add("emoji-\xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD.txt", "emoji, one with a skin-tone modifier");
    add("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7.txt",
        "an emoji sequence joined by zero-width joiners (one glyph of five code points)");
    add(std::string(251, 'n') + ".txt", "a name of 255 bytes, the longest most file systems take");
    std::string wide;
    // Stops at 83 signs, 249 bytes, as an 84th would make 252; with .txt the name has 253 bytes.
    while (wide.size() + 3 <= 251)
        wide += "\xE2\x82\xAC"; // the euro sign, three bytes
    add(wide + ".txt", "a name of " + std::to_string(wide.size() + 4) +
                           " bytes of three-byte characters: short in characters, long in bytes");
    add(std::string(252, 'n') + ".txt", "a name of 256 bytes, one past the usual limit: refused by most systems");
    add(" leading-space.txt", "a space at the start of the name");
    add("trailing-space.txt ", "a space at the end of the name, which Windows drops");
    add("trailing-dot.txt.", "a dot at the end of the name, which Windows drops");
    add(".hidden.txt", "a dot at the start: hidden on Unix");
    add("..double-dot.txt", "two dots at the start, not a parent folder");
    for (const char* reserved : {"CON", "NUL", "COM1", "LPT1", "PRN", "AUX"}) {
        add(reserved, std::string("a name reserved on Windows (") + reserved + ")");
        add(std::string(reserved) + ".txt", std::string("a name reserved on Windows with an extension (") + reserved +
                                                ".txt), reserved there all the same");
    }
    add("con.tar.txt", "a reserved name in lower case with two extensions");
    add("-rf.txt", "a leading dash: read as an option by a command that is not given --");
    add("--help.txt", "two leading dashes");
    add("$HOME.txt", "a shell variable ($)");
    add("$(id).txt", "a shell command substitution ($( ))");
    add("`id`.txt", "backquotes: a command substitution");
    add("semi;colon.txt", "a semicolon: a command separator");
    add("pipe|name.txt", "a pipe (|), refused on Windows");
    add("amp&ersand.txt", "an ampersand: a background command");
    add("it's.txt", "a single quote");
    add("say \"hi\".txt", "double quotes, refused on Windows");
    add("glob*?[a].txt", "glob characters (* ? [ ]), * and ? refused on Windows");
    add("redirect<in>out.txt", "redirections (< >), refused on Windows");
    add("colon:stream.txt", "a colon: an alternate data stream on Windows");
    add("back\\slash.txt", "a backslash: a folder separator on Windows");
    add("tab\there.txt", "a tab character");
    add("line\nbreak.txt", "a line break: one name read as two by line-based tools");
    add("100%25 %s %n.txt", "percent escapes and format directives (%25 %s %n)");
    add("&lt;b&gt;&amp;&#39;.txt", "HTML character references");
    add("<b>bold</b>.txt" + std::string(), "HTML markup, with a slash that makes a folder");
    add("\xE3\x80\x80\xE2\x80\x83\xC2\xA0",
        "a name that is only Unicode white space (ideographic, em and no-break spaces)");
    // Sub-folders 50 deep.
    std::string deep;
    // The zero before one-digit numbers keeps each folder name at three characters, d01 to d50, so
    // the folders take 50 times 4, or 200 bytes: a deep path but not a long one.
    for (int i = 1; i <= 50; ++i)
        deep += (i < 10 ? "d0" : "d") + std::to_string(i) + "/";
    add(deep + "deep.txt", "a file 50 folders deep");
    // A path whose full path is just within the system's limit (one past it could not even be
    // removed by its full path).
    if (pathRoom > 300) {
        std::string path;
        while (path.size() + 201 < pathRoom)
            path += std::string(200, 'p') + "/";
        path += std::string(pathRoom - path.size() - 4, 'f') + ".txt";
        add(path, "a path of " + std::to_string(pathRoom) +
                      " bytes inside the folder: its full path is the longest the system opens");
    }
    return files;
}

SuiteOutcome RunSuite(const std::vector<SuiteFile>& files, const std::string& folder, const ContentSettings& content,
                      const ConvertOptions& convert, unsigned jobs, bool namesAlone, std::int64_t limit,
                      std::vector<std::pair<std::string, std::string>> settings, const std::atomic<bool>* stop) {
    SuiteOutcome outcome;
    outcome.manifest.folder = folder;
    outcome.manifest.settings = std::move(settings);
    // The runs: each file alone, or the converted files and the plain ones.
    std::vector<std::vector<std::size_t>> runs;
    // One name a run: when the system refuses a name, that run fails and the others still go
    // ahead.
    if (namesAlone) {
        for (std::size_t i = 0; i < files.size(); ++i)
            runs.push_back({i});
    } else {
        // Run 0 takes the converted files and run 1 the plain ones. Conversion, damage, disguise
        // and encryption are settings of a whole run, so a file with one of the last three gets
        // its own run after these two.
        runs.resize(2);
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (files[i].damage || files[i].as || !files[i].encryption.empty())
                runs.push_back({i});
            else
                runs[files[i].plain ? 1 : 0].push_back(i);
        }
    }
    struct Written {
        std::size_t index;
        ManifestEntry entry;
        std::filesystem::path path;
    };
    std::vector<Written> written;
    for (const std::vector<std::size_t>& members : runs) {
        if (members.empty())
            continue;
        if (stop && stop->load()) {
            outcome.stopped = true;
            break;
        }
        // The members of a run agree in the settings read from first: the grouping above puts
        // files together only if they are equally plain and have no damage, disguise or
        // encryption.
        const SuiteFile& first = files[members.front()];
        // Each run has its own copy of content, so what is changed below does not reach the next
        // one.
        RunSettings run{folder, {}, content, convert, jobs};
        if (first.plain)
            run.content.convert = ConversionSwitches::none();
        run.content.damage = first.damage;
        run.content.as = first.as;
        // Encryption in the caller's content is dropped for the other files; for an encrypted one
        // only the method is replaced, and the rest, such as the password, stays as given.
        if (first.encryption.empty())
            run.content.encryption = {};
        else
            run.content.encryption.method = first.encryption;
        for (const std::size_t i : members) {
            NameRecord item{files[i].name, files[i].size};
            item.exact = files[i].exact;
            run.names.push_back(item);
        }
        // The settings are left empty because the suite's manifest has its own, and only the
        // entries are used. This comes before run is moved from.
        RunOutputs outputs(std::vector<std::pair<std::string, std::string>>{}, run.content);
        SuiteObserver observer(outputs);
        GenerationRun generation(std::move(run));
        generation.watch(stop);
        RunSummary summary = generation.run(observer);
        // The checksums must be in, and the summary told, before manifest is called: without a
        // summary it has no entries.
        outputs.finish();
        outputs.ended(summary);
        const Manifest hashed = outputs.manifest();
        for (std::size_t k = 0; k < hashed.entries.size() && k < summary.files.size(); ++k) {
            // number counts from 1 within the run, and members leads back to the suite: with
            // members 0, 3 and 5, number 2 is file 3.
            const std::size_t i = members[summary.files[k].number - 1];
            ManifestEntry entry = hashed.entries[k];
            if (files[i].invalid)
                entry.expect = "refused";
            // A limit of 0 or less gives no upload verdict. With a limit of 1000, a valid file of
            // 1000 bytes is accepted and one of 1001 rejected; an invalid one is rejected at any
            // size, even 0.
            if (limit > 0)
                entry.upload = !files[i].invalid && std::int64_t(entry.size) <= limit ? "accept" : "reject";
            entry.why = files[i].why;
            written.push_back({i, std::move(entry), summary.files[k].path});
        }
        if (summary.outcome == RunSummary::Outcome::FolderProblem) {
            outcome.failure = Error(summary.target.problem() + " " + summary.target.folder);
            break;
        }
        if (summary.outcome == RunSummary::Outcome::Stopped) {
            outcome.stopped = true;
            break;
        }
        if (summary.outcome == RunSummary::Outcome::Failed) {
            const Error& error = *summary.failure;
            // With each name alone, a refusal is a result to record and not a failure of the
            // suite, so the loop goes on with the next name.
            if (!namesAlone) {
                outcome.failure = error;
                break;
            }
            const std::string reason = error.reason().empty() ? error.what() : error.reason();
            outcome.manifest.refused.push_back({files[members.front()].name, files[members.front()].why, reason});
        }
    }
    // In the order of the suite, whichever run wrote them.
    std::stable_sort(written.begin(), written.end(),
                     [](const Written& a, const Written& b) { return a.index < b.index; });
    for (Written& w : written) {
        // Entries and paths are moved out together, so the same position in both lists is the same
        // file.
        outcome.manifest.entries.push_back(std::move(w.entry));
        outcome.written.push_back(std::move(w.path));
    }
    // Refused names do not make the suite incomplete.
    outcome.manifest.complete = !outcome.failure && !outcome.stopped;
    return outcome;
}

} // namespace padwright
