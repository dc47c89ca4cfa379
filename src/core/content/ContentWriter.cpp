#include "ContentWriter.h"

#include "Conversion.h"
#include "Error.h"
#include "LineSource.h"
#include "Paths.h"
#include "RandomText.h"
#include "platform/File.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

namespace padwright {
namespace {

constexpr std::size_t kBufferTarget = 1u << 20;
constexpr std::size_t kBlock = 4096;

struct Pattern {
    std::string unit;          // the bytes repeated: the character, or the line with CR LF
    std::uint64_t repeats = 0; // how often the unit is written
    std::string tail;          // written once after the repeats
};

Pattern MakePattern(const ContentSettings& s, const AnsiCodec& codec) {
    Pattern p;
    if (s.size <= 0)
        return p;
    const auto size = static_cast<std::uint64_t>(s.size);
    if (s.mode == ContentMode::Char) {
        const std::string_view ch = FirstUtf8Character(s.character);
        p.unit = codec.fromUtf8(ch.empty() ? std::string_view("0") : ch);
        p.repeats = size;
        return p;
    }
    const std::string line = codec.fromUtf8(s.line);
    const std::uint64_t unitChars = Utf16Units(s.line) + 2;
    p.unit = line + "\r\n";
    p.repeats = size / unitChars;
    if (size % unitChars > 0)
        p.tail = line; // the whole line once more, without a break, whatever the remainder
    return p;
}

std::uint64_t RandomLineLength(const RandomTextSettings& random) {
    return random.lineLength == 0 ? 80 : random.lineLength;
}

// Lines-mode sizes for lines of random characters: whole lines with CR LF, then one line more
// without a break when anything is left.
std::uint64_t RandomByteCount(const ContentSettings& s) {
    if (s.size <= 0)
        return 0;
    const std::uint64_t chars = RandomLineLength(s.random);
    const auto size = static_cast<std::uint64_t>(s.size);
    return size / (chars + 2) * (chars + 2) + (size % (chars + 2) > 0 ? chars : 0);
}

void Report(const RunControl& control, const std::filesystem::path& path, std::uint64_t done, std::uint64_t total) {
    if (control.cancel && control.cancel->load(std::memory_order_relaxed))
        throw Cancelled(path);
    if (control.progress)
        control.progress(done, total);
}

// The repeated character of random text: the Char-mode character where it is one of the
// printable ones, else the digit 0.
char RandomFillCharacter(std::string_view character, const AnsiCodec& codec, const std::string& alphabet) {
    const std::string_view first = FirstUtf8Character(character);
    const std::string bytes = codec.fromUtf8(first.empty() ? std::string_view("0") : first);
    return bytes.size() == 1 && alphabet.find(bytes[0]) != std::string::npos ? bytes[0] : '0';
}

// Which lines of random text hold random characters, line by line: the share of them that
// RandomLineShare gives (a fraction of 2^32), spread evenly among the lines of the repeated character.
class RandomLineSpread {
public:
    explicit RandomLineSpread(std::uint64_t share) noexcept : m_share(share) {}
    // Whether the next line is a random one.
    bool next() noexcept {
        m_spread += m_share;
        if (m_spread < kOne)
            return false;
        m_spread -= kOne;
        return true;
    }

private:
    static constexpr std::uint64_t kOne = std::uint64_t{1} << 32;
    std::uint64_t m_share;
    std::uint64_t m_spread = kOne / 2;
};

// The file the filler goes into, which takes at most a number of bytes of it and drops the rest.
class CappedOutput {
public:
    CappedOutput(platform::File& file, std::uint64_t cap) : m_file(file), m_left(cap) {}
    void write(const char* data, std::size_t size) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size, m_left));
        if (n > 0)
            m_file.write(data, n);
        m_left -= n;
    }
    void write(std::string_view data) { write(data.data(), data.size()); }
    const std::filesystem::path& path() const noexcept { return m_file.path(); }

private:
    platform::File& m_file;
    std::uint64_t m_left;
};

void WriteRandomText(CappedOutput& file, const ContentSettings& s, const RunControl& control, const AnsiCodec& codec) {
    const std::uint64_t total = RandomByteCount(s);
    std::uint64_t done = 0;
    Report(control, file.path(), done, total);
    if (total == 0)
        return;
    const std::uint64_t chars = RandomLineLength(s.random);
    const std::uint64_t unit = chars + 2;
    const std::string alphabet = RandomAlphabet(codec);
    const char fill = RandomFillCharacter(s.character, codec, alphabet);
    RandomLineSpread lines(RandomLineShare(s.random.compressibility, chars, alphabet.size()));
    RandomCharacters random(s.random.seed, alphabet);

    bool randomLine = false;
    std::uint64_t inLine = 0; // position within the current line and its CR LF
    const std::size_t bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(total, kBufferTarget));
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    while (done < total) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(total - done, bufferSize));
        std::size_t at = 0;
        char* const out = buffer.get();
        while (at < n) {
            // Whole lines with their CR LF while they fit; piece by piece across the buffer's end.
            if (inLine == 0 && n - at >= unit) {
                if (lines.next()) {
                    random.fill(out + at, static_cast<std::size_t>(chars));
                } else {
                    std::memset(out + at, fill, static_cast<std::size_t>(chars));
                }
                out[at + chars] = '\r';
                out[at + chars + 1] = '\n';
                at += static_cast<std::size_t>(unit);
                continue;
            }
            if (inLine == 0)
                randomLine = lines.next();
            if (inLine < chars) {
                const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(chars - inLine, n - at));
                if (randomLine)
                    random.fill(buffer.get() + at, k);
                else
                    std::memset(buffer.get() + at, fill, k);
                at += k;
                inLine += k;
            } else {
                buffer[at++] = inLine == chars ? '\r' : '\n';
                if (++inLine == unit)
                    inLine = 0;
            }
        }
        file.write(buffer.get(), n);
        done += n;
        Report(control, file.path(), done, total);
    }
}

// The bytes of a piece that repeats units; a run carries at most kRunBytes of text, so that the
// reader looks for a stop and reports its progress between runs.
constexpr std::size_t kRunPiece = 64 * 1024;
constexpr std::uint64_t kRunBytes = 32u << 20;

bool HasBreak(std::string_view bytes) {
    return bytes.find_first_of("\r\n") != std::string_view::npos;
}

// The repeated character: one line of it. The repeated line: that many lines of it.
class PatternLines final : public LineGenerator {
public:
    PatternLines(const ContentSettings& s, Pattern p) : m_char(s.mode == ContentMode::Char), m_pattern(std::move(p)) {
        if (m_pattern.unit.empty()) {
            // Nothing to write at all.
        } else if (m_char) {
            // A block of no more units than the text holds, made by doubling: a small file does not pay
            // for a large one, and a file's block is made once per file.
            const std::size_t unit = m_pattern.unit.size();
            const std::size_t units =
                std::size_t(std::max<std::uint64_t>(1, std::min<std::uint64_t>(kRunPiece / unit, m_pattern.repeats)));
            m_block.resize(units * unit);
            std::memcpy(m_block.data(), m_pattern.unit.data(), unit);
            for (std::size_t filled = unit; filled < m_block.size(); filled *= 2)
                std::memcpy(m_block.data() + filled, m_block.data(), std::min(filled, m_block.size() - filled));
            m_perBlock = units;
        } else {
            m_line = m_pattern.unit.substr(0, m_pattern.unit.size() - 2);
        }
        rewind();
    }

    std::uint64_t size() const override { return m_pattern.unit.size() * m_pattern.repeats + m_pattern.tail.size(); }

    void rewind() override {
        m_left = m_char ? m_pattern.repeats : m_pattern.repeats + (m_pattern.tail.empty() ? 0 : 1);
        m_inLine = 0;
    }

    bool next(LineRun& run) override {
        if (m_left == 0)
            return false;
        if (m_char) {
            // Whole blocks while more than a block is left, then the rest, which ends the line.
            if (m_left > m_perBlock) {
                const std::uint64_t most = std::max<std::uint64_t>(1, kRunBytes / m_block.size());
                run = {m_block, false, std::min((m_left - 1) / m_perBlock, most)};
                m_left -= run.times * m_perBlock;
            } else {
                run = {std::string_view(m_block).substr(0, std::size_t(m_left * m_pattern.unit.size())), true, 1};
                m_left = 0;
            }
            return true;
        }
        if (m_line.size() <= LineSource::kPieceSize) {
            const std::uint64_t most = std::max<std::uint64_t>(1, kRunBytes / m_pattern.unit.size());
            run = {m_line, true, std::min(m_left, most)};
            m_left -= run.times;
            return true;
        }
        // A line longer than a piece: in pieces, as a file's line is read.
        const std::size_t n = std::min(LineSource::kPieceSize, m_line.size() - m_inLine);
        run = {std::string_view(m_line).substr(m_inLine, n), m_inLine + n == m_line.size(), 1};
        m_inLine += n;
        if (run.endsLine) {
            m_inLine = 0;
            --m_left;
        }
        return true;
    }

private:
    bool m_char;
    Pattern m_pattern;
    std::string m_block; // whole units of the character
    std::uint64_t m_perBlock = 0;
    std::string m_line;       // the line without its break
    std::uint64_t m_left = 0; // characters, or lines, still to come
    std::size_t m_inLine = 0; // bytes of a long line handed out
};

// Lines of random characters mixed with lines of the repeated character, as WriteRandomText
// writes them: every line has the same length, the last one without its break.
class RandomLines final : public LineGenerator {
public:
    RandomLines(const ContentSettings& s, const AnsiCodec& codec)
        : m_settings(s), m_alphabet(RandomAlphabet(codec)), m_chars(RandomLineLength(s.random)),
          m_share(RandomLineShare(s.random.compressibility, m_chars, m_alphabet.size())), m_lines(m_share) {
        const char fill = RandomFillCharacter(s.character, codec, m_alphabet);
        const std::size_t piece = std::size_t(std::min<std::uint64_t>(m_chars, LineSource::kPieceSize));
        m_fill.assign(piece, fill);
        m_buffer.resize(piece);
        rewind();
    }

    std::uint64_t size() const override { return RandomByteCount(m_settings); }

    void rewind() override {
        m_random.emplace(m_settings.random.seed, m_alphabet);
        m_lines = RandomLineSpread(m_share);
        const auto size = std::uint64_t(std::max<std::int64_t>(m_settings.size, 0));
        m_left = size / (m_chars + 2) + (size % (m_chars + 2) > 0 ? 1 : 0);
        m_inLine = 0;
        m_next.reset();
    }

    bool next(LineRun& run) override {
        if (m_inLine == 0) {
            if (m_left == 0)
                return false;
            m_randomLine = beginLine();
            if (!m_randomLine && m_chars <= LineSource::kPieceSize) {
                // Lines of the repeated character that follow one another come as one run.
                std::uint64_t times = 1;
                while (m_left > 0 && times < kRunBytes / (m_chars + 2) && !decide()) {
                    beginLine();
                    ++times;
                }
                run = {m_fill, true, times};
                return true;
            }
        }
        const std::size_t n = std::size_t(std::min<std::uint64_t>(m_fill.size(), m_chars - m_inLine));
        if (m_randomLine)
            m_random->fill(m_buffer.data(), n);
        run = {std::string_view(m_randomLine ? m_buffer.data() : m_fill.data(), n), m_inLine + n == m_chars, 1};
        m_inLine = run.endsLine ? 0 : m_inLine + n;
        return true;
    }

private:
    // Whether the next line holds random characters, decided once.
    bool decide() {
        if (!m_next)
            m_next = m_lines.next();
        return *m_next;
    }
    bool beginLine() {
        const bool random = decide();
        m_next.reset();
        --m_left;
        return random;
    }

    ContentSettings m_settings;
    std::string m_alphabet;
    std::uint64_t m_chars;
    std::uint64_t m_share;
    RandomLineSpread m_lines;
    std::optional<RandomCharacters> m_random;
    std::string m_fill;
    std::string m_buffer;
    std::uint64_t m_left = 0;   // lines not yet begun
    std::uint64_t m_inLine = 0; // characters of the current line handed out
    bool m_randomLine = false;
    std::optional<bool> m_next; // whether the next line is random, once decided
};

} // namespace

std::unique_ptr<LineGenerator> FillerLines(const ContentSettings& settings, const AnsiCodec& codec) {
    if (settings.random.enabled)
        return std::make_unique<RandomLines>(settings, codec);
    Pattern p = MakePattern(settings, codec);
    const std::string_view unit = p.unit;
    if (HasBreak(settings.mode == ContentMode::Char ? unit : unit.substr(0, unit.empty() ? 0 : unit.size() - 2)))
        return nullptr;
    return std::make_unique<PatternLines>(settings, std::move(p));
}

const FileFormat* WrittenFormat(const FileFormat* named, const ContentSettings& settings) {
    if (settings.as)
        return settings.as;
    return named && settings.convert[*named] ? named : nullptr;
}

std::string EncryptionMethodOf(const FileFormat* written, const Encryption& encryption) {
    if (!encryption || !written || written->encryptions.empty())
        return {};
    return encryption.method.empty() ? std::string(written->encryptions.front()) : encryption.method;
}

std::int64_t FillerUnitLength(const ContentSettings& settings) {
    if (settings.random.enabled)
        return 1;
    return settings.mode == ContentMode::Char ? 1 : std::int64_t(Utf16Units(settings.line) + 2);
}

void WriteFillerText(platform::File& into, const ContentSettings& settings, const RunControl& control,
                     const AnsiCodec& codec, std::uint64_t cap) {
    CappedOutput file(into, cap);
    const std::string_view bom = codec.byteOrderMark();
    if (!bom.empty())
        file.write(bom);
    if (settings.random.enabled) {
        WriteRandomText(file, settings, control, codec);
        return;
    }
    const Pattern p = MakePattern(settings, codec);
    const std::uint64_t total = p.unit.size() * p.repeats + p.tail.size();
    std::uint64_t done = 0;
    Report(control, file.path(), done, total);

    if (p.repeats > 0) {
        // A buffer that holds whole units and, where that stays small, is a multiple of the
        // block size too: every write is then the same, aligned, full buffer.
        const std::size_t unit = p.unit.size();
        std::size_t period = std::lcm(unit, kBlock);
        if (period > 4 * kBufferTarget)
            period = unit;
        std::size_t bufferSize = std::max<std::size_t>(1, kBufferTarget / period) * period;
        const std::uint64_t bytesOfUnits = unit * p.repeats;
        if (bufferSize > bytesOfUnits)
            bufferSize = static_cast<std::size_t>(bytesOfUnits);
        bufferSize = unit > kBufferTarget ? 0 : bufferSize / unit * unit;

        if (bufferSize == 0) {
            // A unit larger than any buffer we would make: write it as it is.
            for (std::uint64_t i = 0; i < p.repeats; ++i) {
                file.write(p.unit);
                done += unit;
                Report(control, file.path(), done, total);
            }
        } else {
            // One unit, then what is filled copied after itself: a few copies for any buffer.
            std::unique_ptr<char[]> buffer(new char[bufferSize]);
            std::copy(p.unit.begin(), p.unit.end(), buffer.get());
            for (std::size_t filled = unit; filled < bufferSize; filled *= 2)
                std::memcpy(buffer.get() + filled, buffer.get(), std::min(filled, bufferSize - filled));
            std::uint64_t left = bytesOfUnits;
            while (left > 0) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, bufferSize));
                file.write(buffer.get(), n);
                left -= n;
                done += n;
                Report(control, file.path(), done, total);
            }
        }
    }
    if (!p.tail.empty()) {
        file.write(p.tail);
        done += p.tail.size();
        Report(control, file.path(), done, total);
    }
}

std::optional<RepeatedFiller> RepeatedFiller::of(const ContentSettings& settings, const AnsiCodec& codec) {
    if (settings.random.enabled)
        return std::nullopt;
    const Pattern p = MakePattern(settings, codec);
    RepeatedFiller filler;
    filler.m_head = codec.byteOrderMark();
    filler.m_unit = p.unit.size();
    filler.m_units = p.unit.size() * p.repeats;
    filler.m_tail = p.tail;
    if (filler.m_unit > 0)
        while (filler.m_block.size() < kRunPiece + filler.m_unit)
            filler.m_block += p.unit;
    return filler;
}

std::optional<RepeatedFiller> RepeatedFiller::entryOf(const ContentSettings& settings, const AnsiCodec& codec) {
    const std::string& text = settings.mode == ContentMode::Char ? settings.character : settings.line;
    if (settings.random.enabled || text.find_first_of("\r\n") != std::string::npos ||
        codec.toUtf8(codec.fromUtf8(text)) != text)
        return std::nullopt;
    static const AnsiCodec utf8(65001);
    std::optional<RepeatedFiller> filler = of(settings, utf8);
    filler->m_head.clear();
    // The last line ends as every other does.
    if (filler->size() > 0) {
        char last = 0;
        filler->read(filler->size() - 1, &last, 1);
        if (last != '\n')
            filler->m_tail += "\r\n";
    }
    return filler;
}

RepeatedFiller RepeatedFiller::framed(std::string_view before, std::string_view after) && {
    m_head.insert(0, before);
    m_tail += after;
    return std::move(*this);
}

void RepeatedFiller::read(std::uint64_t offset, char* out, std::size_t size) const {
    const auto part = [&](std::string_view bytes) {
        if (size == 0 || offset >= bytes.size()) {
            offset -= std::min<std::uint64_t>(offset, bytes.size());
            return;
        }
        const std::size_t n = std::min<std::size_t>(size, std::size_t(bytes.size() - offset));
        std::memcpy(out, bytes.data() + offset, n);
        out += n;
        size -= n;
        offset = 0;
    };
    part(m_head);
    while (size > 0 && offset < m_units) {
        // From the unit's phase at offset, as far as the block reaches.
        const std::size_t phase = std::size_t(offset % m_unit);
        const std::size_t n = std::size_t(std::min<std::uint64_t>({size, m_block.size() - phase, m_units - offset}));
        std::memcpy(out, m_block.data() + phase, n);
        out += n;
        size -= n;
        offset += n;
    }
    offset -= std::min(offset, m_units);
    part(m_tail);
}

void ConvertGeneratedText(const FileFormat& format, const std::filesystem::path& path,
                          std::unique_ptr<LineGenerator> filler, const ConvertOptions& options,
                          const RunControl& control, platform::File* output) {
    if (control.converting)
        control.converting();
    LineSource lines(std::move(filler), path, control.cancel, AnsiCodec::system());
    lines.setProgress(control.progress);
    if (control.progress)
        control.progress(0, lines.textSize());
    ConversionContext context(path, &format, options);
    context.output = output;
    context.cancel = control.cancel;
    context.progress = control.progress;
    format.write(lines, context);
}

void ConvertWrittenText(const FileFormat& format, platform::File& file, const ConvertOptions& options,
                        const RunControl& control) {
    if (control.converting)
        control.converting();
    ConvertTextFile(format, file, options, control.cancel, control.progress);
}

} // namespace padwright
