#pragma once

#include "Error.h"
#include "content/ConversionContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

class BufferedWriter;
class LineSource;
class MediaSink;

// The plain text's bytes as samples or pixels, read once in order from the text's map: the stop is
// looked for, the progress told and the text behind let go of once per MiB. Past the text's end
// the filler goes on from its start (a video's last frame is whole); an empty text gives zeros.
// Generated lines (LineSource::generated) are taken by copyTo alone, as the filler makes them.
class MediaBytes {
public:
    MediaBytes(LineSource& lines, const ConversionContext& context);
    MediaBytes(const MediaBytes&) = delete;
    MediaBytes& operator=(const MediaBytes&) = delete;

    std::uint64_t size() const noexcept { return m_size; }
    std::uint64_t position() const noexcept { return m_pos; }
    // Copies the next n bytes into out.
    void read(std::uint8_t* out, std::size_t n);
    // Writes the next n bytes, at most to the text's end, into sink: straight from the text's map,
    // or from the generated lines in repeated blocks.
    void copyTo(MediaSink& sink, std::uint64_t n);
    // Starts again from the first byte (a second pass of an exact-size document).
    void rewind();

private:
    void passed(std::uint64_t to);

    LineSource& m_lines;
    const ConversionContext& m_context;
    std::string_view m_text;
    std::uint64_t m_size;
    std::uint64_t m_pos = 0;
    std::uint64_t m_releasedTo = 0;
    // Of generated lines: the unit of the run being copied (its piece, and CR LF where it ends a
    // line) and how many times it is still to come.
    std::string m_unit;
    std::uint64_t m_unitsLeft = 0;
};

// Where an encoder's bytes go: into the writer, or, without one, only counted (the size a document
// comes to). Writes may go back over earlier bytes (a header that is known at the end) and past
// them again.
class MediaSink {
public:
    explicit MediaSink(BufferedWriter* out) : m_out(out) {}
    void write(const void* data, std::size_t n);
    void write(std::string_view data) { write(data.data(), data.size()); }
    // The unit times over, after what is written.
    void writeRepeated(std::string_view unit, std::uint64_t times);
    void seek(std::uint64_t position) noexcept { m_pos = position; }
    std::uint64_t position() const noexcept { return m_pos; }
    std::uint64_t size() const noexcept { return m_size; }

private:
    BufferedWriter* m_out;
    std::uint64_t m_pos = 0;
    std::uint64_t m_size = 0;
};

// How an encoder writes a document: the text's bytes into the sink, with `padding` (what its type
// takes where its readers ignore it; 0 for none).
using MediaEncoder = std::function<void(MediaBytes& bytes, MediaSink& sink, std::uint64_t padding)>;
// The padding to ask an encoder for, so that its document of `natural` bytes without padding comes
// to exactSize; fails with Error::cannotPad where the type cannot take that much.
using MediaPadding = std::function<std::uint64_t(std::uint64_t natural, std::uint64_t exactSize)>;

// An encoder whose padding follows all it writes: once the document is written, it asks paddingFor
// with the size it came to, and pads it by the answer (0 for none).
using PaddingAtEnd = std::function<std::uint64_t(std::uint64_t natural)>;
using MediaEncoderPaddedAtEnd = std::function<void(MediaBytes& bytes, MediaSink& sink, const PaddingAtEnd& paddingFor)>;

// Replaces the plain file by the document of encode. Without an exact size it is encoded once,
// without padding; with one, first into a counting sink for the size it comes to, then with the
// padding fit asks for. Errors come under "Error saving <TYPE>".
// A type whose size without padding is known beforehand gives it as natural instead.
void WriteMedia(LineSource& lines, ConversionContext& context, const MediaEncoder& encode, const MediaPadding& fit,
                std::optional<std::uint64_t> natural = std::nullopt);

// WriteMedia for an encoder that pads at the end: encoded once, with an exact size too, and padded by
// what brings the document it came to to that size.
void WriteMedia(LineSource& lines, ConversionContext& context, const MediaEncoderPaddedAtEnd& encode,
                const MediaPadding& fit);

// The error of an encoding library that failed: names the file, the library and its reason.
Error EncoderFailure(const ConversionContext& context, std::string_view library, std::string_view reason);

// Bytes of a little- or big-endian number.
void PutLittle(std::string& out, std::uint64_t value, int bytes);
void PutBig(std::string& out, std::uint64_t value, int bytes);

// The number with commas between its thousands: "4,294,967,295".
std::string Thousands(std::uint64_t n);

} // namespace padwright
