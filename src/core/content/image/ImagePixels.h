#pragma once

#include "content/ConversionContext.h"
#include "content/ConvertOptions.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace padwright {

class BufferedWriter;
class LineSource;

// The shape of the image of a text of `bytes` bytes: `width` pixels a side where given (not 0), else
// the smallest width that makes it about square (the ceiling of the square root); as many rows as hold
// every byte, and at least one.
ImageShape ImageShapeFor(std::uint64_t bytes, std::uint64_t width);

// The shape of the text's image, checked against the most pixels a side takes: past it, fails with an
// Error of kind FormatLimit that names it, told of kind ("A PNG image").
ImageShape CheckedImageShape(std::uint64_t bytes, std::uint64_t width, std::uint64_t maxSide, std::string_view kind);

// The pixels of a text, 8-bit gray, row by row: the text's bytes as they stand in the plain file (its
// line breaks included), left to right. The rest of the last row continues the filler: a line break
// where the text has lines and its last one lacks its break, then the text again from its start. An
// empty text gives black pixels. A stop is looked for and progress told at least once per MiB.
class ImagePixels {
public:
    ImagePixels(LineSource& lines, const ConversionContext& context, ImageShape shape);
    ~ImagePixels();
    ImagePixels(const ImagePixels&) = delete;
    ImagePixels& operator=(const ImagePixels&) = delete;

    const ImageShape& shape() const noexcept { return m_shape; }
    // The next row, width bytes, valid until the next call.
    const std::uint8_t* nextRow();
    // The next `n` bytes of the pixels into out (rows run on into each other).
    void read(std::uint8_t* out, std::uint64_t n);
    // The pixels ahead where they repeat one unit (filler of a character or a line): the unit from
    // here, of the shortest period, and how many bytes from here repeat it, where they are at least
    // `least`; no bytes otherwise (random lines, a file's text).
    struct Repeat {
        std::string unit;
        std::uint64_t bytes = 0;
    };
    Repeat repeatAhead(std::uint64_t least);
    // Moves on past n bytes of the repeat ahead (at most its bytes), as reading them would.
    void skip(std::uint64_t n);

    class Reader; // how the text's bytes are read

private:
    std::unique_ptr<Reader> m_reader;
    ImageShape m_shape;
    std::unique_ptr<std::uint8_t[]> m_row;
};

// Writes the image of the text for context.path: checks its shape against the row's imageSide, then
// hands the pixels and the new file's writer to encode. Its errors but a stop come under "Error saving
// <the row's name>", a limit's with the file's name; kind ("A PNG image") is what its limits are told of.
// Once the image is complete, its shape goes where options.fileShape points.
void WriteImage(LineSource& lines, ConversionContext& context, std::string_view kind,
                const std::function<void(ImagePixels& pixels, BufferedWriter& out)>& encode);

// Appends the lowest `bytes` bytes of value, least significant first: the fields of BMP, ICO and RIFF.
void PutLittleEndian(std::string& out, std::uint64_t value, int bytes);

// "65,535": a number with its thousands grouped, for the messages of limits.
std::string GroupedNumber(std::uint64_t n);

} // namespace padwright
