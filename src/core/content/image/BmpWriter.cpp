// BMP: a file header, a BITMAPINFOHEADER, a palette of 256 grays, then the 8-bit rows bottom-up,
// each padded to a multiple of 4 bytes. The few fields are written here; no library needed.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"
#include "files/RepeatedBlock.h"

#include <algorithm>
#include <numeric>
#include <string>

namespace padwright {
namespace {

constexpr std::uint64_t kMaxFile = 0xFFFFFFFF; // the header's sizes and offsets are 32-bit
constexpr std::uint64_t kHeaders = 14 + 40 + 256 * 4;

// Rows of a batch read in order and placed bottom-up: about this many bytes.
constexpr std::uint64_t kBatchBytes = 1u << 20;

// The rows, each padded to stride, bottom-up after what out holds: read in order, each is placed at
// its offset, so the file fills from its end. A repeat of rows (filler) goes as blocks of whole
// periods, the rows of a period reversed.
void WriteRowsBottomUp(ImagePixels& pixels, BufferedWriter& out, std::uint64_t stride) {
    const ImageShape shape = pixels.shape();
    const std::uint64_t base = out.bytesWritten();
    const auto offsetOf = [&](std::uint64_t y) { return base + (shape.height - 1 - y) * stride; };
    std::string batch;
    RepeatedBlock blocks;
    // The repeat ahead of row y where it holds at least two periods of rows of at most a batch.
    std::uint64_t rows = 0, times = 0;
    const auto repeatAt = [&](std::uint64_t y) {
        ImagePixels::Repeat repeat = pixels.repeatAhead(3 * shape.width);
        const std::uint64_t period = repeat.unit.size();
        rows = period > 0 ? period / std::gcd(period, shape.width) : 0;
        times = period > 0 ? std::min(repeat.bytes / shape.width, shape.height - y) / rows : 0;
        if (times < 2 || rows * stride > kBatchBytes)
            repeat = {};
        return repeat;
    };
    for (std::uint64_t y = 0; y < shape.height;) {
        if (const ImagePixels::Repeat repeat = repeatAt(y); !repeat.unit.empty()) {
            const std::uint64_t period = repeat.unit.size();
            // The rows of one period, the last first.
            std::string turn(std::size_t(rows * stride), '\0');
            for (std::uint64_t r = 0, at = 0; r < rows; ++r)
                for (std::uint64_t x = 0; x < shape.width; ++x, at = at + 1 == period ? 0 : at + 1)
                    turn[std::size_t((rows - 1 - r) * stride + x)] = repeat.unit[std::size_t(at)];
            pixels.skip(rows * times * shape.width);
            const std::string_view block = blocks.of(turn, std::size_t(kBatchBytes));
            const std::uint64_t perBlock = blocks.units();
            std::uint64_t at = offsetOf(y + rows * times - 1);
            for (std::uint64_t left = times; left > 0;) {
                const std::uint64_t n = std::min(left, perBlock);
                out.overwrite(at, block.substr(0, std::size_t(n * turn.size())));
                at += n * turn.size();
                left -= n;
            }
            y += rows * times;
            continue;
        }
        // Rows one by one into a batch, from its end backwards, until it is full or a repeat begins.
        const std::uint64_t most = std::max<std::uint64_t>(1, kBatchBytes / stride);
        const std::uint64_t n = std::min(most, shape.height - y);
        batch.assign(std::size_t(n * stride), '\0');
        std::uint64_t taken = 0;
        do {
            pixels.read(reinterpret_cast<std::uint8_t*>(batch.data() + (n - 1 - taken) * stride), shape.width);
            ++taken;
        } while (taken < n && repeatAt(y + taken).unit.empty());
        out.overwrite(offsetOf(y + taken - 1), std::string_view(batch).substr(std::size_t((n - taken) * stride)));
        y += taken;
    }
}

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
        WriteRowsBottomUp(pixels, out, stride);
    });
}

} // namespace padwright
