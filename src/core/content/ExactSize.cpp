#include "ExactSize.h"

#include "Error.h"
#include "LineSource.h"
#include "files/BufferedWriter.h"
#include "files/ReplacementFile.h"
#include "platform/File.h"
#include "text/Ansi.h"
#include "text/Paths.h"

#include <algorithm>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

// The size of a document grows with the number of times the filler's unit (the character, or the
// line with its break) is repeated, nearly in proportion. Trial documents written into the file
// itself find the count that brings the document closest to the size from below; the document is
// then written with that count, and its converter pads the rest.
namespace padwright {
namespace {

// The sector of a compound file: its documents are whole sectors long.
constexpr std::uint64_t kCompoundSectorSize = 512;
// The most text of a trial document.
constexpr std::uint64_t kSampleBytes = 4 << 20;

thread_local const ConvertOptions* t_layout = nullptr;
// The size without padding of a document that could not be padded to its size.
thread_local std::optional<std::uint64_t> t_missed;

std::string TypeName(const std::filesystem::path& path, const ConversionSwitches& switches) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path));
    return entry && switches[entry->conversion] ? std::string(entry->extension) : std::string("plain text");
}

// The characters of a cell: a spreadsheet holds a line in one cell, of at most this many.
constexpr std::uint64_t kCellCharacters = 32767;

bool IsSpreadsheet(const std::filesystem::path& path, const ConversionSwitches& switches) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path));
    return entry && switches[entry->conversion] &&
           (entry->conversion == Conversion::XLS || entry->conversion == Conversion::XLSX);
}

// The character filler of a spreadsheet: lines of as many characters as a cell holds, so that the
// text goes down the column instead of overflowing its first cell.
void WriteCellLines(platform::File& file, const ContentSettings& settings, std::uint64_t characters,
                    const RunControl& control) {
    const AnsiCodec& codec = AnsiCodec::system();
    file.write(codec.byteOrderMark());
    const std::string_view first = FirstCharacter(settings.character);
    const std::string unit = codec.fromUtf8(first.empty() ? std::string_view("0") : first);
    std::string line;
    for (std::uint64_t i = 0; i < kCellCharacters; ++i)
        line += unit;
    line += "\r\n";
    std::string buffer;
    while (buffer.size() < (1u << 20))
        buffer += line;
    const std::uint64_t perBuffer = buffer.size() / line.size() * kCellCharacters;
    for (std::uint64_t done = 0; done < characters;) {
        if (control.cancel && control.cancel->load())
            throw Cancelled(file.path());
        const std::uint64_t n = std::min(perBuffer, characters - done);
        const std::uint64_t lines = n / kCellCharacters;
        file.write(
            std::string_view(buffer).substr(0, std::size_t(lines * line.size() + n % kCellCharacters * unit.size())));
        done += n;
        if (control.progress)
            control.progress(done, characters);
    }
}

// Removes a scratch file as it goes (platform::File::remove: where it has no name, it just closes).
class ScratchCloser {
public:
    explicit ScratchCloser(platform::File& file) : m_file(file) {}
    ScratchCloser(const ScratchCloser&) = delete;
    ScratchCloser& operator=(const ScratchCloser&) = delete;
    ~ScratchCloser() { m_file.remove(); }

private:
    platform::File& m_file;
};

std::string Bytes(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

} // namespace

std::optional<PaddingRule> ExactSizePadding(const std::filesystem::path& path, const ConversionSwitches& switches) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path));
    if (!entry || !switches[entry->conversion])
        return PaddingRule{};
    switch (entry->conversion) {
    case Conversion::PDF:  // a comment before the cross-reference table
    case Conversion::JSON: // white space before the closing bracket
    case Conversion::RTF:  // line feeds, or an ignorable group
        return PaddingRule{UINT64_MAX, 1};
    case Conversion::DOCX:
    case Conversion::XLSX:
    case Conversion::ZIP: // the archive comment
        return PaddingRule{0xFFFF, 1};
    case Conversion::DOC:
    case Conversion::XLS: // unused sectors of the compound file
        return PaddingRule{UINT64_MAX, kCompoundSectorSize};
    }
    return std::nullopt;
}

const ConvertOptions* CurrentExactLayout() {
    return t_layout;
}

ExactLayoutScope::ExactLayoutScope(const ConvertOptions& options) : m_previous(t_layout) {
    t_layout = options.exactLayout || options.exactSize ? &options : nullptr;
}

ExactLayoutScope::~ExactLayoutScope() {
    t_layout = m_previous;
}

std::uint64_t PaddingFor(std::uint64_t natural, std::uint64_t exactSize, std::uint64_t most) {
    if (natural > exactSize || exactSize - natural > most) {
        t_missed = natural;
        throw Error("The document is " + Bytes(natural) + " long without padding and cannot be padded to " +
                    Bytes(exactSize) + ".");
    }
    return exactSize - natural;
}

std::uint64_t PaddingBefore(const BufferedWriter& out, std::uint64_t rest, const ConvertOptions& options) {
    return options.exactSize ? PaddingFor(out.bytesWritten() + rest, *options.exactSize) : 0;
}

void WriteSpaces(BufferedWriter& out, std::uint64_t n) {
    static const std::string spaces(64 * 1024, ' ');
    for (; n > spaces.size(); n -= spaces.size())
        out << spaces;
    out << std::string_view(spaces).substr(0, std::size_t(n));
}

std::uint64_t WriteExactSize(platform::File& file, const ContentSettings& settings, const ConvertOptions& options,
                             const RunControl& control) {
    const std::filesystem::path path = file.path();
    const auto fail = [&path](const std::string& what) {
        throw Error("\"" + PathUtf8(path.filename()) + "\": " + what);
    };
    try {
        const std::optional<PaddingRule> padding = ExactSizePadding(path, settings.convert);
        if (!padding)
            fail("an exact file size is not available for " + TypeName(path, settings.convert) + " files.");
        const std::string type = TypeName(path, settings.convert);
        const std::uint64_t target = std::uint64_t(std::max<std::int64_t>(settings.size, 0));
        const std::uint64_t unit = std::uint64_t(FillerUnitLength(settings));
        // The filler is made as the converter reads it where both allow, else written and read back.
        const bool generated =
            TakesGeneratedLines(path, settings.convert) && FillerLines(settings, AnsiCodec::system()) != nullptr;
        if (!generated)
            file.close();
        bool fresh = generated; // file is open and still empty

        // The document for a number of repeats. A generated one goes into a scratch file while it
        // only tells its size, and into the file, still open from its creation, once it is the one.
        // Otherwise the text is written into the file itself and converted there.
        const auto write = [&](std::uint64_t repeats, const ConvertOptions& convert, const RunControl& run,
                               bool last) -> std::uint64_t {
            ContentSettings s = settings;
            s.size = std::int64_t(repeats * unit);
            if (generated) {
                const ExactLayoutScope scope(convert);
                if (!last) {
                    platform::File scratch = platform::File::createReplacement(file);
                    const ScratchCloser closer(scratch);
                    const ReplacementFile::Redirect redirect(path, scratch);
                    ConvertGeneratedText(path, FillerLines(s, AnsiCodec::system()), convert, run);
                    return redirect.size();
                }
                if (!std::exchange(fresh, false))
                    file.rewrite();
                {
                    const ReplacementFile::Redirect redirect(path, file);
                    ConvertGeneratedText(path, FillerLines(s, AnsiCodec::system()), convert, run);
                }
                file.close();
                return file.storedSize();
            }
            file.rewrite();
            if (settings.mode == ContentMode::Char && !settings.random.enabled && IsSpreadsheet(path, settings.convert))
                WriteCellLines(file, settings, repeats, run);
            else
                WriteFillerText(file, s, run, AnsiCodec::system());
            file.close();
            const ExactLayoutScope scope(convert);
            ConvertWrittenText(file, s.convert, convert, run);
            return file.storedSize();
        };
        ConvertOptions natural = options;
        natural.exactLayout = true;
        natural.exactSize.reset();
        RunControl quiet;
        quiet.cancel = control.cancel;
        std::map<std::uint64_t, std::uint64_t> measured;
        const auto sizeOf = [&](std::uint64_t repeats) {
            const auto known = measured.find(repeats);
            if (known != measured.end())
                return known->second;
            return measured[repeats] = write(repeats, natural, quiet, false);
        };

        const std::uint64_t empty = sizeOf(0);
        if (target < empty)
            fail("the smallest " + type + " file is " + Bytes(empty) + ".");
        if (target % padding->granule) {
            const std::uint64_t below = target - target % padding->granule;
            fail("a " + type + " file cannot be " + Bytes(target) + " long; the nearest sizes it can take are " +
                 std::to_string(below) + " and " + std::to_string(below + padding->granule) + " bytes.");
        }

        // The most repeats whose document is at most the size: lo is known to fit, hi (once known) not.
        // A trial document of up to a few megabytes of text tells the growth per repeat.
        const std::uint64_t sample = std::max<std::uint64_t>(1, std::min(target, kSampleBytes) / unit);
        double growth = std::max(1.0, double(sizeOf(sample)) - double(empty)) / double(sample);
        std::uint64_t lo = 0;
        std::optional<std::uint64_t> hi;
        std::uint64_t slack = 0;
        if (target <= kSampleBytes || sizeOf(sample) > target) {
            // Within reach of trial documents: the exact answer, by guesses from the growth and halving.
            if (sizeOf(sample) <= target)
                lo = sample;
            else
                hi = sample;
            for (int round = 0; !hi || *hi - lo > 1; ++round) {
                std::uint64_t guess =
                    lo + std::max<std::uint64_t>(1, std::uint64_t(double(target - sizeOf(lo)) / growth));
                if (hi)
                    guess = std::clamp(round % 4 == 3 ? lo + (*hi - lo) / 2 : guess, lo + 1, *hi - 1);
                if (sizeOf(guess) <= target)
                    lo = guess;
                else
                    hi = guess;
                if (hi)
                    growth = std::max(1.0, double(sizeOf(*hi)) - double(sizeOf(lo))) / double(*hi - lo);
            }
            if (!padding->allows(target - sizeOf(lo)))
                fail("a " + type + " file cannot be " + Bytes(target) + " long; the nearest sizes it can take are " +
                     std::to_string(sizeOf(lo)) + " and " + std::to_string(sizeOf(*hi)) + " bytes.");
        } else {
            // Beyond: the growth between two trial documents carries on to the size, less a margin for
            // what grows by steps (numbers with more digits, larger records); the padding takes the rest.
            // Where the trial documents grow in exact proportion, only a few bytes are left to chance.
            const std::uint64_t d = sample / 4;
            const std::uint64_t a = sizeOf(sample - 2 * d), b = sizeOf(sample - d), c = sizeOf(sample);
            growth = std::max(1.0, double(c) - double(a)) / double(2 * d);
            slack = c - b == b - a ? 1024 : 64 * 1024 + (target - c) / 2048;
            slack = std::min(padding->most / 2, slack);
            const std::uint64_t room = target - sizeOf(sample);
            lo = sample + (room > slack ? std::uint64_t(double(room - slack) / growth) : 0);
            if (padding->most == 0 && c - b == b - a) {
                // No padding at all (a plain text): the size must be one the text takes.
                const auto predicted = [&](std::uint64_t repeats) { return c + (repeats - sample) * (c - b) / d; };
                if (predicted(lo) != target)
                    fail("a " + type + " file cannot be " + Bytes(target) +
                         " long; the nearest sizes it can take are " + std::to_string(predicted(lo)) + " and " +
                         std::to_string(predicted(lo + 1)) + " bytes.");
            }
        }

        ConvertOptions exact = options;
        exact.exactLayout = true;
        exact.exactSize = target;
        // A guess that misses is corrected by what the document came to without padding.
        for (int attempt = 0;; ++attempt) {
            t_missed.reset();
            try {
                const std::uint64_t size = write(lo, exact, control, true);
                if (size != target)
                    fail("the file came out " + Bytes(size) + " long instead of " + Bytes(target) + ".");
                return size;
            } catch (const Cancelled&) {
                throw;
            } catch (const Error&) {
                const std::optional<std::uint64_t> missed = std::exchange(t_missed, std::nullopt);
                if (!missed || attempt == 3)
                    throw;
                const double aim = double(target) - double(std::max<std::uint64_t>(slack, 1));
                const double repeats = double(lo) + (aim - double(*missed)) / growth;
                const std::uint64_t next = repeats <= 0 ? 0 : std::uint64_t(repeats);
                if (next == lo)
                    throw;
                lo = next;
            }
        }
    } catch (...) {
        file.remove();
        throw;
    }
}

} // namespace padwright
