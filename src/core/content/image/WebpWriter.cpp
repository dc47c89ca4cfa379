// Lossless WebP through libwebp. The encoder takes the whole picture (4 bytes a pixel) and hands back
// the whole file; in the exact-size layout the file is in the extended format, with an unknown chunk
// after the image that pads it.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

#include <string>
#include <webp/encode.h>

namespace padwright {
namespace {

constexpr std::uint64_t kMaxRiff = 0xFFFFFFFEull; // the RIFF size field, less its own 8 bytes

int Collect(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    static_cast<std::string*>(picture->custom_ptr)->append(reinterpret_cast<const char*>(data), size);
    return 1;
}

std::string EncoderReason(WebPEncodingError error) {
    switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "the picture's size is not one WebP takes";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the file would pass 4 GiB";
    default:
        return "the encoder failed (error " + std::to_string(int(error)) + ")";
    }
}

class Picture {
public:
    Picture() {
        if (!WebPPictureInit(&m_picture))
            throw std::bad_alloc();
    }
    ~Picture() { WebPPictureFree(&m_picture); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    WebPPicture* operator->() { return &m_picture; }
    WebPPicture* get() { return &m_picture; }

private:
    WebPPicture m_picture;
};

} // namespace

void ConvertToWebP(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "A WebP image", [&](ImagePixels& pixels, BufferedWriter& out) {
        const ImageShape shape = pixels.shape();
        WebPConfig config;
        if (!WebPConfigInit(&config))
            throw std::bad_alloc();
        config.lossless = 1;
        config.exact = 1;
        Picture picture;
        picture->use_argb = 1;
        picture->width = int(shape.width);
        picture->height = int(shape.height);
        if (!WebPPictureAlloc(picture.get()))
            throw std::bad_alloc();
        for (std::uint64_t y = 0; y < shape.height; ++y) {
            const std::uint8_t* row = pixels.nextRow();
            std::uint32_t* argb = picture->argb + y * std::uint64_t(picture->argb_stride);
            for (std::uint64_t x = 0; x < shape.width; ++x)
                argb[x] = 0xFF000000u | std::uint32_t(row[x]) * 0x010101u;
        }
        std::string file;
        picture->writer = Collect;
        picture->custom_ptr = &file;
        if (!WebPEncode(&config, picture.get()))
            throw Error(Error::Kind::CannotWrite, context.path, "libwebp: " + EncoderReason(picture->error_code));
        if (!context.options.exact()) {
            out << file;
            return;
        }
        // "RIFF", its size, "WEBP", then the image's chunk: a VP8X chunk goes before it, a padding chunk after.
        constexpr std::uint64_t kVp8x = 18, kChunkHeader = 8;
        const std::uint64_t natural = file.size() + kVp8x + kChunkHeader;
        const std::uint64_t padding =
            context.options.exactSize ? PaddingFor(natural, *context.options.exactSize, kMaxRiff + 8 - natural) : 0;
        std::string head = "RIFF";
        PutLittleEndian(head, natural + padding - 8, 4);
        head += "WEBPVP8X";
        PutLittleEndian(head, 10, 4);
        PutLittleEndian(head, 0, 4); // no flags: one still image without alpha or metadata
        PutLittleEndian(head, shape.width - 1, 3);
        PutLittleEndian(head, shape.height - 1, 3);
        out << head << std::string_view(file).substr(12) << "FILL";
        std::string size;
        PutLittleEndian(size, padding, 4);
        out << size;
        WriteSpaces(out, padding);
    });
}

} // namespace padwright
