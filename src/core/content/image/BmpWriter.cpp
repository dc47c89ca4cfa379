// BMP: a file header, a BITMAPINFOHEADER, a palette of 256 grays, then the 8-bit rows bottom-up,
// each padded to a multiple of 4 bytes. The few fields are written here; no library needed.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

#include <string>

namespace padwright {
namespace {

constexpr std::uint64_t kMaxFile = 0xFFFFFFFF; // the header's sizes and offsets are 32-bit
constexpr std::uint64_t kHeaders = 14 + 40 + 256 * 4;

} // namespace

void ConvertToBMP(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "A BMP image", [&](ImagePixels& pixels, BufferedWriter& out) {
        const ImageShape shape = pixels.shape();
        const std::uint64_t stride = (shape.width + 3) / 4 * 4;
        const std::uint64_t image = stride * shape.height;
        if (image > kMaxFile - kHeaders)
            throw Error::formatLimit("A BMP file is at most " + GroupedNumber(kMaxFile) + " bytes; the " +
                                     GroupedNumber(shape.width) + " x " + GroupedNumber(shape.height) +
                                     " pixels take " + GroupedNumber(kHeaders + image) + ".");
        // The gap between the palette and the pixels pads the file.
        const std::uint64_t gap = context.options.exactSize ? PaddingFor(kHeaders + image, *context.options.exactSize,
                                                                         kMaxFile - kHeaders - image)
                                                            : 0;
        std::string head;
        head += "BM";
        PutLittleEndian(head, kHeaders + gap + image, 4);
        PutLittleEndian(head, 0, 4);
        PutLittleEndian(head, kHeaders + gap, 4);
        PutLittleEndian(head, 40, 4);
        PutLittleEndian(head, shape.width, 4);
        PutLittleEndian(head, shape.height, 4); // positive: the rows go bottom-up
        PutLittleEndian(head, 1, 2);
        PutLittleEndian(head, 8, 2);
        PutLittleEndian(head, 0, 4); // BI_RGB: not compressed
        PutLittleEndian(head, image, 4);
        PutLittleEndian(head, 2835, 4); // 72 dots per inch
        PutLittleEndian(head, 2835, 4);
        PutLittleEndian(head, 256, 4);
        PutLittleEndian(head, 0, 4);
        for (int gray = 0; gray < 256; ++gray)
            PutLittleEndian(head, std::uint64_t(gray) * 0x010101, 4);
        out << head;
        WriteSpaces(out, gap);
        std::string row(std::size_t(stride), '\0');
        for (std::uint64_t y = shape.height; y-- > 0;) {
            pixels.seekRow(y);
            pixels.read(reinterpret_cast<std::uint8_t*>(row.data()), shape.width);
            out << row;
        }
    });
}

} // namespace padwright
