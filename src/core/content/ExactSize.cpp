#include "ExactSize.h"

#include "Error.h"
#include "LineSource.h"
#include "Paths.h"
#include "platform/File.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <algorithm>
#include <map>
#include <memory>
#include <utility>

// The size of a document grows with the number of times the filler's unit (the character, or the
// line with its break) is repeated, nearly in proportion. Trial documents written into the file
// itself find the count that brings the document closest to the size from below; the document is
// then written with that count, and its converter pads the rest.
namespace padwright {
namespace {

// The most text of a trial document.
constexpr std::uint64_t kSampleBytes = 4 << 20;

std::string TypeName(const FileFormat* format) {
    return format ? std::string(format->extension()) : std::string("plain text");
}

// The character filler of a spreadsheet: lines of as many characters as a cell holds (cellCharacters),
// so that the text goes down the column instead of overflowing its first cell.
void WriteCellLines(platform::File& file, const ContentSettings& settings, std::uint64_t cellCharacters,
                    std::uint64_t characters, const RunControl& control) {
    const AnsiCodec& codec = AnsiCodec::system();
    file.write(codec.byteOrderMark());
    const std::string_view first = FirstUtf8Character(settings.character);
    const std::string unit = codec.fromUtf8(first.empty() ? std::string_view("0") : first);
    std::string line;
    for (std::uint64_t i = 0; i < cellCharacters; ++i)
        line += unit;
    line += "\r\n";
    std::string buffer;
    while (buffer.size() < (1u << 20))
        buffer += line;
    const std::uint64_t perBuffer = buffer.size() / line.size() * cellCharacters;
    for (std::uint64_t done = 0; done < characters;) {
        if (control.cancel && control.cancel->load())
            throw Cancelled(file.path());
        const std::uint64_t n = std::min(perBuffer, characters - done);
        const std::uint64_t lines = n / cellCharacters;
        file.write(
            std::string_view(buffer).substr(0, std::size_t(lines * line.size() + n % cellCharacters * unit.size())));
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

// A plain text takes no padding.
constexpr PaddingRule kPlainText{};

std::string Bytes(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// One file written to an exact size: the search for the size of its text, the trial documents
// that search writes, and the final attempts.
class ExactSizeJob {
public:
    ExactSizeJob(platform::File& file, const FileFormat* format, const ContentSettings& settings,
                 const ConvertOptions& options, const RunControl& control)
        : m_file(file), m_path(file.path()), m_format(format), m_padding(format ? format->padding : kPlainText),
          m_settings(settings), m_options(options), m_control(control), m_type(TypeName(format)),
          m_target(std::uint64_t(std::max<std::int64_t>(settings.size, 0))),
          m_unit(std::uint64_t(FillerUnitLength(settings))),
          // A type that always compresses takes at most the size in text.
          m_mostRepeats(m_padding.boundedText ? m_target / std::max<std::uint64_t>(m_unit, 1) : UINT64_MAX),
          m_cellLines(settings.mode == ContentMode::Char && !settings.random.enabled && format &&
                      format->limits.cellCharacters > 0),
          // The filler is made as the converter reads it where both allow, else written and read back.
          m_generated(format && format->takesGeneratedLines && !m_cellLines &&
                      FillerLines(settings, AnsiCodec::system()) != nullptr) {
        m_natural = options;
        m_natural.exactLayout = true;
        m_natural.exactSize.reset();
        m_quiet.cancel = control.cancel;
    }

    std::uint64_t run() {
        // A text of lines ends with its last line cut short at the size, as a plain text of lines does.
        const bool cut =
            m_format ? m_padding.cutsLastLine : m_settings.mode == ContentMode::Lines || m_settings.random.enabled;
        if (cut)
            return cutShort();
        if (!m_generated)
            m_file.close();
        return finish(search());
    }

private:
    // Where the size search ends: the repeats to write, the growth of the document per repeat and
    // the room left for what grows by steps.
    struct Plan {
        std::uint64_t repeats = 0;
        double growth = 1;
        std::uint64_t slack = 0;
    };

    [[noreturn]] void fail(const std::string& what) const {
        throw Error::noExactSize("\"" + PathUtf8(m_path.filename()) + "\": " + what);
    }

    [[noreturn]] void failNearest(std::uint64_t below, std::uint64_t above) const {
        fail("a " + m_type + " file cannot be " + Bytes(m_target) + " long; the nearest sizes it can take are " +
             std::to_string(below) + " and " + std::to_string(above) + " bytes.");
    }

    // The trial write: the document for a number of repeats. A generated one goes into a scratch
    // file; once it is the one, that file takes the file's name, still empty, when complete.
    // Otherwise the text is written into the file itself and converted there.
    std::uint64_t write(std::uint64_t repeats, const ConvertOptions& convert, const RunControl& run, bool last) {
        ContentSettings s = m_settings;
        s.size = std::int64_t(repeats * m_unit);
        if (m_generated) {
            platform::File scratch = platform::File::createReplacement(m_file);
            const ScratchCloser closer(scratch);
            ConvertGeneratedText(*m_format, m_path, FillerLines(s, AnsiCodec::system()), convert, run, &scratch);
            if (!last)
                return scratch.size();
            m_file.close();
            scratch.replaceEmpty();
            m_file = std::move(scratch);
            return m_file.storedSize();
        }
        m_file.rewrite();
        if (m_cellLines)
            WriteCellLines(m_file, m_settings, std::uint64_t(m_format->limits.cellCharacters), repeats, run);
        else
            WriteFillerText(m_file, s, run, AnsiCodec::system());
        m_file.close();
        if (m_format)
            ConvertWrittenText(*m_format, m_file, convert, run);
        return m_file.storedSize();
    }

    // The size of the trial document without padding, written once for each number of repeats.
    std::uint64_t sizeOf(std::uint64_t repeats) {
        const auto known = m_measured.find(repeats);
        if (known != m_measured.end())
            return known->second;
        return m_measured[repeats] = write(repeats, m_natural, m_quiet, false);
    }

    // The size search: the most repeats whose document is at most the size.
    Plan search() {
        const std::uint64_t empty = sizeOf(0);
        if (m_target < empty)
            fail("the smallest " + m_type + " file is " + Bytes(empty) + ".");
        if (m_target % m_padding.granule) {
            const std::uint64_t below = m_target - m_target % m_padding.granule;
            failNearest(below, below + m_padding.granule);
        }

        // lo is known to fit, hi (once known) not. A trial document of up to a few megabytes of text
        // tells the growth per repeat.
        Plan plan;
        const std::uint64_t most = m_mostRepeats;
        if (most == 0)
            return paddedFrom(0, std::nullopt, plan);
        const std::uint64_t sample =
            std::min(most, std::max<std::uint64_t>(1, std::min(m_target, kSampleBytes) / m_unit));
        plan.growth = std::max(1.0, double(sizeOf(sample)) - double(empty)) / double(sample);
        std::uint64_t lo = 0;
        std::optional<std::uint64_t> hi;
        if (m_target <= kSampleBytes || sizeOf(sample) > m_target) {
            // Within reach of trial documents: the exact answer, by guesses from the growth and halving.
            if (sizeOf(sample) <= m_target)
                lo = sample;
            else
                hi = sample;
            for (int round = 0; hi ? *hi - lo > 1 : lo < most; ++round) {
                std::uint64_t guess =
                    lo + std::max<std::uint64_t>(1, std::uint64_t(double(m_target - sizeOf(lo)) / plan.growth));
                if (hi)
                    guess = std::clamp(round % 4 == 3 ? lo + (*hi - lo) / 2 : guess, lo + 1, *hi - 1);
                else
                    guess = std::min(guess, most);
                if (sizeOf(guess) <= m_target)
                    lo = guess;
                else
                    hi = guess;
                if (hi)
                    plan.growth = std::max(1.0, double(sizeOf(*hi)) - double(sizeOf(lo))) / double(*hi - lo);
            }
            return paddedFrom(lo, hi, plan);
        } else {
            // Beyond: the growth between two trial documents carries on to the size, less a margin for
            // what grows by steps (numbers with more digits, larger records); the padding takes the rest.
            // Where the trial documents grow in exact proportion, only a few bytes are left to chance.
            const std::uint64_t d = sample / 4;
            const std::uint64_t a = sizeOf(sample - 2 * d), b = sizeOf(sample - d), c = sizeOf(sample);
            plan.growth = std::max(1.0, double(c) - double(a)) / double(2 * d);
            plan.slack = c - b == b - a ? 1024 : 64 * 1024 + (m_target - c) / 2048;
            plan.slack = std::min(m_padding.most / 2, plan.slack);
            const std::uint64_t room = m_target - sizeOf(sample);
            lo = sample + (room > plan.slack ? std::uint64_t(double(room - plan.slack) / plan.growth) : 0);
            lo = std::min(lo, most);
            if (m_padding.most == 0 && m_padding.boundedText) {
                // Without padding, a document that the trial documents show staying well below the size
                // at the longest text fails now, not after that whole text is compressed.
                const double predicted = double(c) + double(lo - sample) * plan.growth;
                if (predicted + double(plan.slack) < double(m_target))
                    fail("a " + m_type + " file cannot be " + Bytes(m_target) +
                         " long: its text of that length comes to about " + Bytes(std::uint64_t(predicted)) +
                         ", and it takes no padding.");
            }
            if (m_padding.most == 0 && !m_padding.boundedText && c - b == b - a) {
                // No padding at all (a plain text of characters): the size must be one the text takes.
                const auto predicted = [&](std::uint64_t repeats) { return c + (repeats - sample) * (c - b) / d; };
                if (predicted(lo) != m_target)
                    failNearest(predicted(lo), predicted(lo + 1));
            }
        }
        plan.repeats = lo;
        return plan;
    }

    // The plan for lo repeats, the most whose document is at most the size (hi, where known, the
    // fewest above it), once the padding it needs is one the type takes. A gap smaller than the least
    // padding of the type is widened by a few repeats less.
    Plan paddedFrom(std::uint64_t lo, std::optional<std::uint64_t> hi, Plan plan) {
        // The room left by a number of repeats; none where its document is larger (a compressed one
        // need not grow with every repeat).
        const auto room = [&](std::uint64_t repeats) {
            return sizeOf(repeats) <= m_target ? std::optional(m_target - sizeOf(repeats)) : std::nullopt;
        };
        // Steps back that double each time: a type that grows by whole frames (an MP3's 1,152 samples)
        // is widened within the same few trial documents as one that grows by each repeat.
        std::uint64_t repeats = lo;
        for (std::uint64_t step = 1, back = 0;
             repeats > 0 && back < 16 && *room(repeats) > 0 && *room(repeats) < m_padding.least; ++back, step *= 2) {
            const std::uint64_t fewer = repeats - std::min(step, repeats);
            if (room(fewer))
                repeats = fewer;
            else
                break;
        }
        if (!m_padding.allows(*room(repeats))) {
            if (hi)
                failNearest(sizeOf(lo), sizeOf(*hi));
            fail("a " + m_type + " file cannot be " + Bytes(m_target) + " long: its text of that length comes to " +
                 Bytes(sizeOf(lo)) + ", and it cannot be padded by the other " + std::to_string(m_target - sizeOf(lo)) +
                 ".");
        }
        plan.repeats = repeats;
        return plan;
    }

    // The final attempts: the document padded to the size. A guess that misses is corrected by what
    // the document came to without padding.
    std::uint64_t finish(Plan plan) {
        ConvertOptions exact = m_options;
        exact.exactLayout = true;
        exact.exactSize = m_target;
        for (int attempt = 0;; ++attempt) {
            try {
                return checked(write(plan.repeats, exact, m_control, true));
            } catch (const Cancelled&) {
                throw;
            } catch (const Error& e) {
                const std::optional<std::uint64_t> missed = e.unpaddedSize();
                if (!missed || attempt == 3)
                    throw;
                const double aim = double(m_target) - double(std::max<std::uint64_t>(plan.slack, 1));
                const double repeats = double(plan.repeats) + (aim - double(*missed)) / plan.growth;
                const std::uint64_t next = std::min(m_mostRepeats, repeats <= 0 ? 0 : std::uint64_t(repeats));
                if (next == plan.repeats)
                    throw;
                plan.repeats = next;
            }
        }
    }

    // A text of lines a little longer than the size, whose last line is cut short at it: the plain
    // text itself, or a document whose writer ends it there (options.exactSize).
    std::uint64_t cutShort() {
        const std::uint64_t line = m_settings.random.enabled
                                       ? (m_settings.random.lineLength == 0 ? 80 : m_settings.random.lineLength) + 2
                                       : m_unit;
        ContentSettings s = m_settings;
        s.size = std::int64_t(m_target + line);
        WriteFillerText(m_file, s, m_control, AnsiCodec::system(), m_format ? UINT64_MAX : m_target);
        m_file.close();
        if (m_format) {
            ConvertOptions exact = m_options;
            exact.exactSize = m_target;
            ConvertWrittenText(*m_format, m_file, exact, m_control);
        }
        return checked(m_file.storedSize());
    }

    std::uint64_t checked(std::uint64_t size) const {
        if (size != m_target)
            fail("the file came out " + Bytes(size) + " long instead of " + Bytes(m_target) + ".");
        return size;
    }

    platform::File& m_file;
    const std::filesystem::path m_path;
    const FileFormat* m_format;
    const PaddingRule& m_padding;
    const ContentSettings& m_settings;
    const ConvertOptions& m_options;
    const RunControl& m_control;
    const std::string m_type;
    const std::uint64_t m_target;
    const std::uint64_t m_unit;
    const std::uint64_t m_mostRepeats;
    // A spreadsheet's character filler: lines of a cell's characters each (WriteCellLines).
    const bool m_cellLines;
    const bool m_generated;
    ConvertOptions m_natural; // of the trial documents: the exact layout, without padding
    RunControl m_quiet;       // of the trial documents: stopped as the run is, and silent
    std::map<std::uint64_t, std::uint64_t> m_measured;
};

} // namespace

std::uint64_t WriteExactSize(platform::File& file, const FileFormat* format, const ContentSettings& settings,
                             const ConvertOptions& options, const RunControl& control) {
    try {
        ExactSizeJob job(file, format, settings, options, control);
        return job.run();
    } catch (...) {
        file.remove();
        throw;
    }
}

} // namespace padwright
