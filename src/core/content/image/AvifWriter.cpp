// AVIF through libavif with the AV1 encoder Debian ships (libaom): lossless, 8-bit monochrome
// (YUV 4:0:0, full range), so the gray pixels decode to the text's bytes. The encoder takes the whole
// picture and hands back the whole file; in the exact-size layout a free box at its end pads it.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

#include <avif/avif.h>
#include <cstring>
#include <string>

namespace padwright {
namespace {

constexpr std::uint64_t kFreeBox = 8;
constexpr std::uint64_t kMaxBox = 0xFFFFFFFF;

class Avif {
public:
    Avif(const ImageShape& shape)
        : m_image(
              avifImageCreate(std::uint32_t(shape.width), std::uint32_t(shape.height), 8, AVIF_PIXEL_FORMAT_YUV400)),
          m_encoder(avifEncoderCreate()) {
        if (!m_image || !m_encoder)
            throw std::bad_alloc();
    }
    ~Avif() {
        avifRWDataFree(&m_output);
        if (m_encoder)
            avifEncoderDestroy(m_encoder);
        if (m_image)
            avifImageDestroy(m_image);
    }
    Avif(const Avif&) = delete;
    Avif& operator=(const Avif&) = delete;

    std::string_view encode(ImagePixels& pixels, const std::filesystem::path& path) {
        m_image->yuvRange = AVIF_RANGE_FULL;
        avifImageAllocatePlanes(m_image, AVIF_PLANES_YUV);
        if (!m_image->yuvPlanes[AVIF_CHAN_Y])
            throw std::bad_alloc();
        for (std::uint32_t y = 0; y < m_image->height; ++y)
            std::memcpy(m_image->yuvPlanes[AVIF_CHAN_Y] + std::uint64_t(y) * m_image->yuvRowBytes[AVIF_CHAN_Y],
                        pixels.nextRow(), m_image->width);
        m_encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
        m_encoder->minQuantizer = m_encoder->maxQuantizer = AVIF_QUANTIZER_LOSSLESS;
        m_encoder->speed = 8;
        m_encoder->maxThreads = 1; // the same bytes on every machine
        const avifResult result = avifEncoderWrite(m_encoder, m_image, &m_output);
        if (result != AVIF_RESULT_OK)
            throw Error(Error::Kind::CannotWrite, path, std::string("libavif: ") + avifResultToString(result));
        return {reinterpret_cast<const char*>(m_output.data), m_output.size};
    }

private:
    avifImage* m_image;
    avifEncoder* m_encoder;
    avifRWData m_output = AVIF_DATA_EMPTY;
};

} // namespace

void ConvertToAVIF(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "An AVIF image", [&](ImagePixels& pixels, BufferedWriter& out) {
        Avif avif(pixels.shape());
        const std::string_view file = avif.encode(pixels, context.path);
        out << file;
        if (!context.options.exact())
            return;
        const std::uint64_t natural = file.size() + kFreeBox;
        const std::uint64_t padding =
            context.options.exactSize ? PaddingFor(natural, *context.options.exactSize, kMaxBox - kFreeBox) : 0;
        const std::uint64_t size = kFreeBox + padding; // big-endian, as every box's
        out << std::string{char(size >> 24), char((size >> 16) & 0xFF), char((size >> 8) & 0xFF), char(size & 0xFF)}
            << "free";
        WriteSpaces(out, padding);
    });
}

} // namespace padwright
