/*
 * Checks the arguments of the suite command, builds the list of files for the chosen suite, has
 * RunSuite write them and saves a manifest of the outcome. The work falls into two stages: a bad
 * argument ends the first with the usage text and the Usage status before any file is made, while
 * an exception in the second gives Failed. Paths of written files go to standard output, messages
 * to standard error.
 */
#include "Suite.h"

#include "CliOptions.h"
#include "CommandLine.h"
#include "Error.h"
#include "Paths.h"
#include "StandardOutput.h"
#include "formats/FormatTable.h"
#include "platform/Platform.h"
#include "platform/Process.h"
#include "run/Suites.h"
#include "run/TargetFolder.h"

#include <iostream>

namespace padwright::cli {
namespace {

// The password of the encrypted files of an upload suite where --password gives none.
const char* const kSuitePassword = "padwright";

// Goes to standard output when asked for with --help, and to standard error after a usage error.
const char* const kSuiteUsage =
    "Usage: padwright-cli suite upload --limit SIZE [--types LIST] [-f DIR] [--manifest FILE] [-j N]\n"
    "                                  [--password TEXT]\n"
    "       padwright-cli suite names [-f DIR] [--manifest FILE]\n"
    "upload: for each type (default: every type), the files an upload limit is tested with: at\n"
    "  the limit minus one byte, at the limit and one byte above it (exact sizes), an empty file,\n"
    "  the smallest valid file, one cut at half (truncated), one of another type's content (as-zip)\n"
    "  and, where the type takes a password, an encrypted one (--password, default \"padwright\"),\n"
    "  each named by what it is (pdf/limit+1.pdf).\n"
    "names: one small file for each name a file-handling system must survive.\n"
    "The manifest (.json, default DIR/suite.json) gives each file's upload, expect and why; a\n"
    "name the file system refuses is listed as refused.\n";

ExitStatus SuiteUsageError(const std::string& message) {
    std::cerr << "padwright-cli: suite: " << message << "\n" << kSuiteUsage;
    return ExitStatus::Usage;
}

// "pdf,docx": the rows of the types named, in the order given; every row where none is.
std::vector<const FileFormat*> TypesOf(const std::string& list) {
    std::vector<const FileFormat*> types;
    if (list.empty()) {
        for (const FileFormat* format : FileFormats())
            types.push_back(format);
        return types;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        // With "pdf,docx" the first pass takes 3 characters from 0, and the second starts at 4 and
        // takes the rest, as no comma follows.
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // FindFormat looks up a file name, hence the "x." in front. The row found must also bear
        // the given name as its manifest type, so another extension of the same row is refused. An
        // empty name, as after the comma of "pdf,", is refused as well.
        const FileFormat* format = FindFormat("x." + name);
        if (name.empty() || !format || format->manifestType() != name)
            throw UsageError{"unknown type \"" + name + "\" (the types are " + FormatExtensionsText() + ")"};
        // A type named twice counts once, at its first place: "pdf,docx,pdf" gives pdf and docx.
        if (std::find(types.begin(), types.end(), format) == types.end())
            types.push_back(format);
        if (comma == std::string::npos)
            return types;
        start = comma + 1;
    }
}

// The bytes a path inside the folder may take: the system's limit less the folder's own path.
std::size_t PathRoom(const std::string& folder) {
    // With an error code the call does not throw. On failure it returns an empty path, and only
    // the separator is then taken off.
    std::error_code ec;
    const std::string absolute = PathUtf8(std::filesystem::absolute(Utf8Path(folder), ec));
    const std::size_t used = absolute.size() + 1; // the folder and a separator
    const std::size_t most = platform::LongestPath();
    // The sizes are unsigned, so a folder path as long as the limit or longer must give 0 here
    // instead of wrapping to a huge room.
    return most > used ? most - used : 0;
}

} // namespace

ExitStatus RunSuiteCommand(const std::vector<std::string>& args) {
    const QCommandLineOption help{{"h", "help"}};
    const QCommandLineOption folderOption{{"f", "folder"}, {}, "DIR"};
    const QCommandLineOption manifestOption{"manifest", {}, "FILE"};
    const QCommandLineOption limitOption{"limit", {}, "SIZE"};
    const QCommandLineOption typesOption{"types", {}, "LIST"};
    const QCommandLineOption jobsOption{{"j", "jobs"}, {}, "N"};
    const QCommandLineOption passwordOption{"password", {}, "TEXT"};
    QCommandLineParser parser;
    for (const QCommandLineOption* o :
         {&help, &folderOption, &manifestOption, &limitOption, &typesOption, &jobsOption, &passwordOption})
        parser.addOption(*o);
    // These defaults hold where the option is absent. A jobs value of 0 means that none was given,
    // since --jobs itself accepts only 1 to 256.
    std::string kind, folder = ".", manifest, password = kSuitePassword;
    std::int64_t limit = 0;
    std::vector<const FileFormat*> types;
    unsigned jobs = 0;
    try {
        ParseCommandLine(parser, args);
        // Answered before the suite name is looked at, so --help works without one. A failed write
        // still shows in the exit status.
        if (parser.isSet(help)) {
            StandardOutput out;
            out.write(kSuiteUsage);
            return out.flush() ? ExitStatus::Done : ExitStatus::Failed;
        }
        const QStringList positional = parser.positionalArguments();
        if (positional.size() != 1)
            throw UsageError{positional.isEmpty() ? "no suite given (upload or names)" : "one suite at a time"};
        kind = Bytes(positional.first());
        if (kind != "upload" && kind != "names")
            throw UsageError{"unknown suite \"" + kind + "\" (upload or names)"};
        if (parser.isSet(folderOption))
            folder = Bytes(parser.value(folderOption));
        manifest = parser.isSet(manifestOption) ? Bytes(parser.value(manifestOption))
                                                : PathUtf8(Utf8Path(folder) / "suite.json");
        // Checked ahead of the run, so that a wrong manifest name costs no written files.
        if (ManifestFormatFor(Utf8Path(manifest)) != ManifestFormat::Json)
            throw UsageError{"--manifest \"" + manifest + "\" must end in .json: a suite's expectations are JSON"};
        if (parser.isSet(jobsOption)) {
            const std::string text = Bytes(parser.value(jobsOption));
            const std::int64_t n = ParseSizeArgument(text);
            // The digit test refuses a number written with a unit even where its value would lie
            // between 1 and 256.
            if (n < 1 || n > 256 || text.find_first_not_of("0123456789") != std::string::npos)
                throw UsageError{"invalid --jobs \"" + text + "\" (a whole number from 1 to 256)"};
            jobs = unsigned(n);
        }
        if (kind == "upload") {
            if (!parser.isSet(limitOption))
                throw UsageError{"suite upload needs --limit SIZE"};
            limit = ParseSizeArgument(Bytes(parser.value(limitOption)));
            // At a limit of 2 the file one byte below holds 1 byte. A limit of 1 would make it 0
            // bytes, the same as the suite's empty file.
            if (limit < 2)
                throw UsageError{"--limit must be at least 2 bytes, not " + std::to_string(limit)};
            types = TypesOf(parser.isSet(typesOption) ? Bytes(parser.value(typesOption)) : "");
            if (parser.isSet(passwordOption))
                password = Bytes(parser.value(passwordOption));
            // The default is not empty, so this catches only an explicit --password with an empty
            // text.
            if (password.empty())
                throw UsageError{"the password must not be empty"};
        } else if (parser.isSet(limitOption) || parser.isSet(typesOption) || parser.isSet(passwordOption)) {
            // Options that would have no effect on the names suite are refused rather than
            // ignored.
            throw UsageError{"suite names takes no --limit, --types or --password"};
        }
    } catch (const UsageError& e) {
        return SuiteUsageError(e.message);
    }

    const bool upload = kind == "upload";
    // The names suite depends on the folder, because a deeper folder leaves fewer bytes for the
    // names inside it.
    const std::vector<SuiteFile> files = upload ? UploadSuite(limit, types) : NamesSuite(PathRoom(folder));
    ContentSettings content;
    content.encryption.password = password;
    std::vector<std::pair<std::string, std::string>> settings{{"suite", kind}};
    if (upload)
        settings.emplace_back("limit", std::to_string(limit));
    // The two size settings are left out: the files of an upload suite differ in size, so no
    // single value would describe them.
    for (auto& setting : ManifestSettings(content, ConvertOptions{}))
        if (setting.first != "text_size" && setting.first != "exact_size")
            settings.push_back(std::move(setting));
    try {
        const SuiteOutcome outcome = RunSuite(files, folder, content, ConvertOptions{}, jobs, !upload,
                                              upload ? limit : 0, std::move(settings), &platform::WatchStopRequests());
        StandardOutput out;
        for (const std::filesystem::path& path : outcome.written) {
            out.write(PathUtf8(path));
            out.write('\n');
        }
        // The result is only remembered here, so that a full disk behind standard output does not
        // keep the manifest from being saved.
        const bool printed = out.flush();
        // A refused name is reported but does not change the exit status, as the suite expects
        // that some file systems refuse some names.
        for (const ManifestRefusal& refusal : outcome.manifest.refused)
            std::cerr << "padwright-cli: suite: refused by the file system, as listed in the manifest: "
                      << refusal.reason << "\n";
        // Saved before failure and stop are looked at, so a run that ended early still leaves a
        // manifest. If saving throws, the handler below returns Failed, even for a run that was
        // stopped.
        SaveManifest(outcome.manifest, Utf8Path(manifest));
        if (outcome.failure) {
            std::cerr << "padwright-cli: suite: " << WithFullStop(outcome.failure->what()) << "\n";
            return ExitStatus::Failed;
        }
        // A failure is tested first and so wins over a stop. The kind of stop request then chooses
        // between the two statuses.
        if (outcome.stopped)
            return platform::LastStopRequest() == platform::StopRequest::Terminate ? ExitStatus::Terminated
                                                                                   : ExitStatus::Interrupted;
        if (!printed) {
            std::cerr << "padwright-cli: suite: " << out.failure() << "\n";
            return ExitStatus::Failed;
        }
        // Sent to standard error, so that standard output holds nothing but one path per line for
        // a script to read.
        std::cerr << outcome.written.size() << " file(s) of the " << kind << " suite saved, manifest " << manifest
                  << "\n";
        return ExitStatus::Done;
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: suite: " << WithFullStop(MessageOf(e)) << "\n";
        return ExitStatus::Failed;
    }
}

} // namespace padwright::cli
