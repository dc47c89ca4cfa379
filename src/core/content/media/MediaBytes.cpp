/*
 * Feeds a text's bytes to a media encoder and carries the result into the file that replaces the
 * plain one. WriteMedia wraps the text in a MediaBytes and the output in a MediaSink, and the
 * encoder pulls from one and writes to the other. For an exact size, one overload learns the
 * unpadded size first and then encodes with padding, while the other answers the encoder's own
 * question during a single run. MediaBytes keeps its position between runs, so it is rewound
 * before the text is encoded again.
 */
#include "MediaBytes.h"

#include "Error.h"
#include "Paths.h"
#include "content/FileFormat.h"
#include "content/LineSource.h"
#include "files/BufferedWriter.h"
#include "files/ReplacementFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace padwright {

namespace {
// How much text is read between two looks for a stop.
constexpr std::uint64_t kStep = 1u << 20;
// How much text read is let go of at a time.
constexpr std::uint64_t kReleaseBatch = 8u << 20;
} // namespace

MediaBytes::MediaBytes(LineSource& lines, const ConversionContext& context)
    : m_lines(lines), m_context(context), m_text(lines.text()), m_size(lines.textSize()) {}

void MediaBytes::copyTo(MediaSink& sink, std::uint64_t n) {
    // The inner min keeps the subtraction from wrapping below zero once read has gone past the
    // end: at position 120 of 100 bytes, n becomes 0.
    n = std::min(n, m_size - std::min(m_pos, m_size));
    if (!m_lines.generated()) {
        while (n > 0) {
            // Cuts each piece at the next MiB boundary, so that passed sees every boundary: from
            // position 1,000,000 the first piece is at most 48,576 bytes.
            const std::size_t k = std::size_t(std::min<std::uint64_t>(n, kStep - m_pos % kStep));
            sink.write(m_text.data() + m_pos, k);
            passed(m_pos + k);
            m_pos += k;
            n -= k;
        }
        return;
    }
    while (n > 0) {
        if (m_unitsLeft == 0) {
            LineRun run;
            if (!m_lines.nextRun(run))
                throw Error("The text ended " + std::to_string(m_size - m_pos) + " bytes before its size.");
            m_unit.assign(run.piece);
            if (run.endsLine)
                m_unit += "\r\n";
            // An empty unit is skipped here, because its size is a divisor below.
            m_unitsLeft = m_unit.empty() ? 0 : run.times;
            continue;
        }
        // With 10 bytes wanted and a 4-byte unit due 5 times, 2 whole units are written, and the
        // next round writes the 2 bytes left.
        const std::uint64_t whole = std::min(m_unitsLeft, n / m_unit.size());
        if (whole == 0) {
            // The text ends inside the unit: a last line without its break.
            sink.write(m_unit.data(), std::size_t(n));
            m_unitsLeft = 0;
            m_pos += n;
            return;
        }
        sink.writeRepeated(m_unit, whole);
        m_unitsLeft -= whole;
        m_pos += whole * m_unit.size();
        n -= whole * m_unit.size();
    }
}

void MediaBytes::read(std::uint8_t* out, std::size_t n) {
    if (m_lines.generated())
        throw std::logic_error("generated lines are copied whole");
    const std::uint64_t size = m_text.size();
    if (size == 0) {
        std::memset(out, 0, n);
        m_pos += n;
        return;
    }
    while (n > 0) {
        // Wraps past the end: position 23 of a 10-byte text reads from byte 3.
        const std::uint64_t at = m_pos % size;
        const std::size_t k = std::size_t(std::min<std::uint64_t>({n, size - at, kStep - at % kStep}));
        std::memcpy(out, m_text.data() + at, k);
        // Bytes read again after the end are not reported, so progress never runs backwards and
        // nothing is released twice.
        if (m_pos < size)
            passed(m_pos + k);
        out += k;
        n -= k;
        m_pos += k;
    }
}

void MediaBytes::rewind() {
    m_pos = 0;
    m_releasedTo = 0;
    m_unitsLeft = 0;
    if (m_lines.generated())
        m_lines.rewind();
}

void MediaBytes::passed(std::uint64_t to) {
    // Reads that end between boundaries cost only this test.
    if (to % kStep != 0 && to != m_text.size())
        return;
    m_lines.checkCancel();
    if (m_context.progress)
        m_context.progress(to, m_text.size());
    // The end of the text also releases a last batch smaller than 8 MiB.
    if (to - m_releasedTo >= kReleaseBatch || to == m_text.size()) {
        m_lines.release(m_text.substr(std::size_t(m_releasedTo), std::size_t(to - m_releasedTo)));
        m_releasedTo = to;
    }
}

void MediaSink::write(const void* data, std::size_t n) {
    const auto* bytes = static_cast<const char*>(data);
    if (m_out) {
        // Bytes over what is written already overwrite it; the rest follow it.
        if (m_pos < m_size) {
            // At position 90 of 100 written bytes, a write of 30 overwrites 10 and appends 20.
            const std::size_t over = std::size_t(std::min<std::uint64_t>(n, m_size - m_pos));
            m_out->overwrite(m_pos, std::string_view(bytes, over));
            bytes += over;
            n -= over;
            m_pos += over;
        }
        if (n > 0) {
            // Appending after a seek beyond the end would put the bytes at the wrong offset.
            if (m_pos > m_size)
                throw Error("A media encoder wrote past the end of its file.");
            m_out->write(std::string_view(bytes, n));
        }
    }
    m_pos += n;
    m_size = std::max(m_size, m_pos);
}

void MediaSink::writeRepeated(std::string_view unit, std::uint64_t times) {
    if (m_out && m_pos != m_size)
        throw Error("A media encoder repeated bytes away from the end of its file.");
    if (m_out)
        m_out->writeRepeated(unit, times);
    m_pos += unit.size() * times;
    m_size = m_pos;
}

namespace {

// Runs write, its errors under "Error saving <TYPE>".
void Saving(const ConversionContext& context, const std::function<void()>& write) {
    try {
        write();
    } catch (const Cancelled&) {
        // A stop goes on unchanged, so that callers can tell it from a failed save.
        throw;
    } catch (const Error& e) {
        throw e.under("Error saving " + std::string(context.format ? context.format->name : "media"));
    }
}

} // namespace

void WriteMedia(LineSource& lines, ConversionContext& context, const MediaEncoder& encode, const MediaPadding& fit,
                std::optional<std::uint64_t> natural) {
    Saving(context, [&] {
        MediaBytes bytes(lines, context);
        std::uint64_t padding = 0;
        if (context.options.exactSize) {
            if (!natural) {
                // A full encoding that keeps only the byte count, so encode has to come to the
                // same size when it runs again.
                MediaSink counter(nullptr);
                encode(bytes, counter, 0);
                natural = counter.size();
                bytes.rewind();
            }
            padding = fit(*natural, *context.options.exactSize);
            // Needed even after a known size, since fit may read the text itself, as the Ogg trial
            // encodings do.
            bytes.rewind();
        }
        ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
            MediaSink sink(&out);
            encode(bytes, sink, padding);
            // The padding was worked out from a predicted size; this compares the size really
            // written.
            if (context.options.exactSize && sink.size() != *context.options.exactSize)
                throw Error::cannotPad(natural.value_or(0), *context.options.exactSize);
        });
    });
}

void WriteMedia(LineSource& lines, ConversionContext& context, const MediaEncoderPaddedAtEnd& encode,
                const MediaPadding& fit) {
    Saving(context, [&] {
        MediaBytes bytes(lines, context);
        ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
            MediaSink sink(&out);
            std::uint64_t natural = 0;
            // Called by the encoder once it knows its size, which is kept for the error message
            // below.
            encode(bytes, sink, [&](std::uint64_t size) {
                natural = size;
                return context.options.exactSize ? fit(size, *context.options.exactSize) : 0;
            });
            if (context.options.exactSize && sink.size() != *context.options.exactSize)
                throw Error::cannotPad(natural, *context.options.exactSize);
        });
    });
}

Error EncoderFailure(const ConversionContext& context, std::string_view library, std::string_view reason) {
    return Error("The " + std::string(library) + " encoder failed on \"" + PathUtf8(context.path.filename()) +
                     "\": " + std::string(reason),
                 context.path, std::string(reason));
}

void PutLittle(std::string& out, std::uint64_t value, int bytes) {
    // Lowest byte first: 44100 (0xAC44) in 4 bytes gives 44 AC 00 00. Bits above the width asked
    // for are dropped.
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

void PutBig(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += char((value >> (8 * i)) & 0xFF);
}

std::string Thousands(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so an inserted comma does not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

} // namespace padwright
