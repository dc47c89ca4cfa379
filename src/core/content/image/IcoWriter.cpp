// ICO: an icon directory of one entry, the image a PNG (ImageWriters' EncodePng). The few fields of
// the directory are written here.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

#include <string>

namespace padwright {
namespace {

constexpr std::uint64_t kDirectory = 6 + 16;

} // namespace

void ConvertToICO(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "An ICO image", [&](ImagePixels& pixels, BufferedWriter& out) {
        const ImageShape shape = pixels.shape();
        std::string directory;
        PutLittleEndian(directory, 0, 2);
        PutLittleEndian(directory, 1, 2);                 // an icon
        PutLittleEndian(directory, 1, 2);                 // of one image
        PutLittleEndian(directory, shape.width % 256, 1); // 0 stands for 256
        PutLittleEndian(directory, shape.height % 256, 1);
        PutLittleEndian(directory, 0, 2); // no palette of its own
        PutLittleEndian(directory, 1, 2); // planes
        PutLittleEndian(directory, 8, 2); // bits per pixel
        PutLittleEndian(directory, 0, 4); // the image's size, once known
        PutLittleEndian(directory, kDirectory, 4);
        out << directory;
        EncodePng(pixels, out, context.path, nullptr);
        std::string size;
        PutLittleEndian(size, out.bytesWritten() - kDirectory, 4);
        out.overwrite(14, size);
        // Bytes after the image, which the directory does not point at, pad the file.
        if (context.options.exactSize)
            WriteSpaces(out, PaddingFor(out.bytesWritten(), *context.options.exactSize));
    });
}

} // namespace padwright
