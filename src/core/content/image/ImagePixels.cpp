#include "ImagePixels.h"

#include "Error.h"
#include "Paths.h"
#include "content/FileFormat.h"
#include "content/LineSource.h"
#include "files/ReplacementFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace padwright {
namespace {

// How much text is read between two looks for a stop, and let go of behind the reader at a time.
constexpr std::uint64_t kStep = 1u << 20;
constexpr std::uint64_t kReleaseBatch = 8u << 20;

std::uint64_t CeilSqrt(std::uint64_t n) {
    auto r = std::uint64_t(std::sqrt(double(n)));
    while (r > 0 && r * r >= n)
        --r;
    while (r * r < n)
        ++r;
    return r;
}

} // namespace

ImageShape ImageShapeFor(std::uint64_t bytes, std::uint64_t width) {
    ImageShape shape;
    shape.width = width > 0 ? width : std::max<std::uint64_t>(1, CeilSqrt(bytes));
    shape.height = std::max<std::uint64_t>(1, bytes / shape.width + (bytes % shape.width > 0 ? 1 : 0));
    return shape;
}

std::string GroupedNumber(std::uint64_t n) {
    std::string digits = std::to_string(n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

ImageShape CheckedImageShape(std::uint64_t bytes, std::uint64_t width, std::uint64_t maxSide, std::string_view kind) {
    if (width > maxSide)
        throw Error::formatLimit(std::string(kind) + " is at most " + GroupedNumber(maxSide) +
                                 " pixels wide; the width asked for is " + GroupedNumber(width) + ".");
    const ImageShape shape = ImageShapeFor(bytes, width);
    if (shape.width > maxSide || shape.height > maxSide) {
        const bool wide = shape.width > maxSide;
        throw Error::formatLimit(std::string(kind) + " is at most " + GroupedNumber(maxSide) + " pixels " +
                                 (wide ? "wide" : "high") + "; the " + GroupedNumber(bytes) +
                                 " bytes of the text take " + GroupedNumber(shape.width) + " x " +
                                 GroupedNumber(shape.height) + " pixels.");
    }
    return shape;
}

namespace {

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

// The bytes of the text once through, then again and again from its start, each time after the
// joint that continues it (CR LF where its last line lacks its break).
class ImagePixels::Reader {
public:
    Reader(LineSource& lines, const ConversionContext& context) : m_lines(lines), m_context(context) {
        m_lines.rewind();
    }
    virtual ~Reader() = default;
    virtual void read(std::uint8_t* out, std::uint64_t n) = 0;
    virtual Repeat repeatAhead(std::uint64_t) { return {}; }
    virtual void skip(std::uint64_t) { throw std::logic_error("no repeat to skip"); }

protected:
    LineSource& m_lines;
    const ConversionContext& m_context;
};

namespace {

// A plain file's text, as it stands in its map: any position can be read.
class FileTextReader final : public ImagePixels::Reader {
public:
    FileTextReader(LineSource& lines, const ConversionContext& context)
        : Reader(lines, context), m_text(lines.text()) {}

    void read(std::uint8_t* out, std::uint64_t n) override {
        const std::uint64_t size = m_text.size();
        while (n > 0) {
            if (size == 0) {
                std::memset(out, 0, std::size_t(n));
                return;
            }
            std::uint64_t k;
            if (m_pos < size) {
                k = std::min<std::uint64_t>({n, size - m_pos, kStep - m_pos % kStep});
                std::memcpy(out, m_text.data() + m_pos, std::size_t(k));
                passed(m_pos, k);
            } else {
                // The continuation: the joint, then the text from its start.
                const std::uint64_t joint = jointSize();
                const std::uint64_t at = (m_pos - size) % (joint + size);
                if (at < joint) {
                    k = std::min(n, joint - at);
                    std::memcpy(out, "\r\n" + at, std::size_t(k));
                } else {
                    k = std::min(n, joint + size - at);
                    std::memcpy(out, m_text.data() + (at - joint), std::size_t(k));
                }
            }
            out += k;
            n -= k;
            m_pos += k;
        }
    }

private:
    // Looks for a stop, lets go of the text read and tells the progress, once per step of the text,
    // where the step ends.
    void passed(std::uint64_t from, std::uint64_t n) {
        const std::uint64_t to = from + n;
        if (to % kStep != 0 && to != m_text.size())
            return;
        const std::uint64_t begin = to - (to % kStep == 0 ? kStep : to % kStep);
        m_lines.checkCancel();
        m_lines.release(
            m_text.substr(std::size_t(begin), std::size_t(std::min<std::uint64_t>(kStep, m_text.size() - begin))));
        if (m_context.progress)
            m_context.progress(to, m_text.size());
    }

    std::uint64_t jointSize() {
        if (!m_joint)
            m_joint = lastLineLacksBreak() ? 2 : 0;
        return *m_joint;
    }

    // Whether the text holds a line break but does not end in one. Backwards from the end: a text of
    // lines has its last break near it.
    bool lastLineLacksBreak() const {
        if (IsBreak(m_text.back()))
            return false;
        for (std::size_t end = m_text.size(); end > 0;) {
            const std::size_t begin = end - std::min<std::size_t>(end, kReleaseBatch);
            const std::string_view part = m_text.substr(begin, end - begin);
            const bool found = part.find_first_of("\r\n") != std::string_view::npos;
            m_lines.release(part);
            if (found)
                return true;
            m_lines.checkCancel();
            end = begin;
        }
        return false;
    }

    const std::string_view m_text;
    std::uint64_t m_pos = 0;
    std::optional<std::uint64_t> m_joint;
};

// Generated text, read once through in order: each run's piece, times over, each time of a line
// followed by CR LF, to the text's size; then from its start again.
class GeneratedTextReader final : public ImagePixels::Reader {
public:
    using Reader::Reader;

    void read(std::uint8_t* out, std::uint64_t n) override {
        while (n > 0) {
            if (m_jointLeft > 0) {
                const std::uint64_t k = std::min(n, m_jointLeft);
                std::memcpy(out, "\r\n" + (2 - m_jointLeft), std::size_t(k));
                out += k;
                n -= k;
                m_jointLeft -= k;
                continue;
            }
            const std::uint64_t k = take(out, n);
            out += k;
            n -= k;
            if (n == 0)
                return;
            if (m_lines.textSize() == 0) {
                std::memset(out, 0, std::size_t(n));
                return;
            }
            if (!m_joint)
                m_joint = m_sawBreak && !IsBreak(m_lastByte) ? 2 : 0;
            m_jointLeft = *m_joint;
            m_lines.rewind();
            m_next.reset();
            m_pos = m_offset = m_timesLeft = 0;
        }
    }

    ImagePixels::Repeat repeatAhead(std::uint64_t least) override {
        const std::uint64_t size = m_lines.textSize();
        if (m_jointLeft > 0 || m_pos >= size || (m_timesLeft == 0 && !nextRun()))
            return {};
        // A run of one time (a random line) repeats nothing; one of many takes in the runs of the
        // same unit after it.
        if (m_run.times > 1 && !m_merged) {
            m_unit.assign(m_run.piece);
            m_run.piece = m_unit;
            LineRun next;
            while (m_lines.nextRun(next)) {
                if (next.piece != m_run.piece || next.endsLine != m_run.endsLine) {
                    m_next = next;
                    break;
                }
                m_timesLeft += next.times;
            }
            m_merged = true;
        }
        const std::uint64_t unit = unitSize();
        const std::uint64_t bytes = std::min(m_timesLeft * unit - m_offset, size - m_pos);
        if (bytes < least || bytes < 2 * unit)
            return {};
        if (m_period == 0) {
            m_period = unit;
            for (std::uint64_t d = 1; d < unit; ++d) {
                if (unit % d == 0 && periodic(d)) {
                    m_period = d;
                    break;
                }
            }
        }
        ImagePixels::Repeat repeat;
        repeat.bytes = bytes;
        repeat.unit.resize(std::size_t(m_period));
        for (std::uint64_t i = 0; i < m_period; ++i)
            repeat.unit[std::size_t(i)] = unitByte((m_offset + i) % unit);
        return repeat;
    }

    void skip(std::uint64_t n) override {
        if (n == 0)
            return;
        const std::uint64_t unit = unitSize();
        const std::uint64_t piece = m_run.piece.size();
        // The first line break at or after the offset.
        const std::uint64_t firstBreak = m_offset <= piece ? piece : unit + piece;
        m_sawBreak = m_sawBreak || (m_run.endsLine && m_offset + n > firstBreak);
        m_lastByte = unitByte((m_offset + n - 1) % unit);
        m_pos += n;
        m_timesLeft -= (m_offset + n) / unit;
        m_offset = (m_offset + n) % unit;
    }

private:
    std::uint64_t unitSize() const { return m_run.piece.size() + (m_run.endsLine ? 2 : 0); }
    char unitByte(std::uint64_t i) const {
        return i < m_run.piece.size() ? m_run.piece[std::size_t(i)] : "\r\n"[i - m_run.piece.size()];
    }
    // Whether the run's unit repeats the bytes d before it.
    bool periodic(std::uint64_t d) const {
        const std::uint64_t unit = unitSize();
        for (std::uint64_t i = d; i < unit; ++i)
            if (unitByte(i) != unitByte(i - d))
                return false;
        return true;
    }

    // The next run: the one read ahead, if any.
    bool nextRun() {
        if (m_next) {
            m_run = *m_next;
            m_next.reset();
        } else if (!m_lines.nextRun(m_run)) {
            return false;
        }
        m_timesLeft = m_run.times;
        m_offset = 0;
        m_merged = false;
        m_period = 0;
        return true;
    }

    std::uint64_t take(std::uint8_t* out, std::uint64_t n) {
        std::uint64_t done = 0;
        const std::uint64_t size = m_lines.textSize();
        while (done < n && m_pos < size) {
            if (m_timesLeft == 0 && !nextRun())
                break;
            const std::uint64_t piece = m_run.piece.size();
            const std::uint64_t unit = piece + (m_run.endsLine ? 2 : 0);
            // Whole times of a run at once: one of them, then what is filled copied after itself.
            const std::uint64_t whole =
                m_offset == 0 ? std::min({m_timesLeft, (n - done) / unit, (size - m_pos) / unit}) : 0;
            if (whole >= 2) {
                std::uint8_t* const to = out + done;
                std::memcpy(to, m_run.piece.data(), std::size_t(piece));
                if (m_run.endsLine)
                    std::memcpy(to + piece, "\r\n", 2);
                const std::uint64_t bytes = whole * unit;
                for (std::uint64_t filled = unit; filled < bytes; filled *= 2)
                    std::memcpy(to + filled, to, std::size_t(std::min(filled, bytes - filled)));
                m_sawBreak = m_sawBreak || m_run.endsLine;
                m_lastByte = char(to[bytes - 1]);
                done += bytes;
                m_pos += bytes;
                m_timesLeft -= whole;
                continue;
            }
            const std::uint64_t k = std::min({n - done, unit - m_offset, size - m_pos});
            const std::uint64_t inPiece = m_offset < piece ? std::min(k, piece - m_offset) : 0;
            std::memcpy(out + done, m_run.piece.data() + m_offset, std::size_t(inPiece));
            if (k > inPiece) {
                std::memcpy(out + done + inPiece, "\r\n" + (m_offset + inPiece - piece), std::size_t(k - inPiece));
                m_sawBreak = true;
            }
            m_lastByte = char(out[done + k - 1]);
            done += k;
            m_pos += k;
            m_offset += k;
            if (m_offset == unit) {
                m_offset = 0;
                --m_timesLeft;
            }
        }
        return done;
    }

    LineRun m_run;
    std::optional<LineRun> m_next; // read ahead of a repeat, not yet begun
    std::string m_unit;            // the piece of a run taken in with the runs after it
    bool m_merged = false;         // the run has taken in the runs of the same unit after it
    std::uint64_t m_period = 0;    // the shortest period of the run's unit, once known
    std::uint64_t m_timesLeft = 0;
    std::uint64_t m_offset = 0; // into the current time of the run, its CR LF included
    std::uint64_t m_pos = 0;    // bytes of the text handed out
    bool m_sawBreak = false;
    char m_lastByte = 0;
    std::optional<std::uint64_t> m_joint;
    std::uint64_t m_jointLeft = 0;
};

} // namespace

ImagePixels::ImagePixels(LineSource& lines, const ConversionContext& context, ImageShape shape)
    : m_shape(shape), m_row(new std::uint8_t[std::size_t(shape.width)]) {
    if (lines.generated())
        m_reader = std::make_unique<GeneratedTextReader>(lines, context);
    else
        m_reader = std::make_unique<FileTextReader>(lines, context);
}

ImagePixels::~ImagePixels() = default;

const std::uint8_t* ImagePixels::nextRow() {
    m_reader->read(m_row.get(), m_shape.width);
    return m_row.get();
}

void ImagePixels::read(std::uint8_t* out, std::uint64_t n) {
    m_reader->read(out, n);
}

void WriteImage(LineSource& lines, ConversionContext& context, std::string_view kind,
                const std::function<void(ImagePixels& pixels, BufferedWriter& out)>& encode) {
    try {
        const auto side = std::uint64_t(context.format->limits.imageSide);
        ImagePixels pixels(lines, context, CheckedImageShape(lines.textSize(), context.options.imageWidth, side, kind));
        ReplacementFile::Replace(context.path, context.outputFor(context.path),
                                 [&](BufferedWriter& out) { encode(pixels, out); });
        if (context.options.fileShape) {
            context.options.fileShape->width = pixels.shape().width;
            context.options.fileShape->height = pixels.shape().height;
        }
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        // A limit's message names no file of its own.
        const std::string file =
            e.kind() == Error::Kind::FormatLimit ? " \"" + PathUtf8(context.path.filename()) + "\"" : std::string();
        throw e.under("Error saving " + std::string(context.format->name) + file);
    }
}

ImagePixels::Repeat ImagePixels::repeatAhead(std::uint64_t least) {
    return m_reader->repeatAhead(least);
}

void ImagePixels::skip(std::uint64_t n) {
    m_reader->skip(n);
}

} // namespace padwright
