// PNG through libpng: 8-bit gray, rows unfiltered (the text's bytes are what Deflate sees, as in a
// ZIP of the text). libpng writes the chunks; the image data is one zlib stream at zlib's default
// level made by our Deflate engine on every core, cut into IDAT chunks.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "content/deflate/ParallelDeflate.h"
#include "files/BufferedWriter.h"

#include <exception>
#include <numeric>
#include <png.h>
#include <string>
#include <zlib.h>

namespace padwright {
namespace {

constexpr std::uint32_t kMaxSide = 0x7FFFFFFF;

// The padding chunk: a tEXt chunk of this keyword and spaces.
constexpr char kKeyword[] = "Comment";
constexpr std::uint64_t kKeywordBytes = sizeof kKeyword; // with its NUL
constexpr std::uint64_t kChunkFrame = 12;                // length, type and CRC
constexpr std::uint64_t kEnd = kChunkFrame;              // the IEND chunk
constexpr std::uint64_t kMaxChunkData = 0x7FFFFFFF;
// The image data goes out in IDAT chunks of about this size.
constexpr std::size_t kIdatBytes = 256 * 1024;

// What libpng's callbacks report back: they leave libpng by longjmp, so a failure is kept here and
// told once libpng has returned.
struct PngIo {
    BufferedWriter* out = nullptr;
    std::exception_ptr writeFailure;
    std::string message;
};

void WriteData(png_structp png, png_bytep data, png_size_t size) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        io->out->write(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (...) {
        io->writeFailure = std::current_exception();
        failed = true;
    }
    if (failed)
        png_error(png, "cannot write");
}

void FlushData(png_structp) {}

void OnError(png_structp png, png_const_charp message) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    io->message = message;
    png_longjmp(png, 1);
}

// libpng's warnings are about the calls made here, not the user's file: not printed.
void OnWarning(png_structp, png_const_charp) {}

// Rows of a repeat ahead of the pixels, each after its filter byte (none): `rows` rows that come
// `times` over; none where the pixels do not repeat for at least three times a period of rows.
struct PixelRows {
    std::string unit;
    std::uint64_t rows = 0;
    std::uint64_t times = 0;
};

PixelRows RepeatedRows(ImagePixels& pixels, std::uint64_t rowsLeft) {
    // At most this many bytes of rows in a period: longer ones are written row by row.
    constexpr std::uint64_t kMostPeriod = 16u << 20;
    const std::uint64_t width = pixels.shape().width;
    const ImagePixels::Repeat repeat = pixels.repeatAhead(3 * width);
    if (repeat.bytes == 0)
        return {};
    const std::uint64_t period = repeat.unit.size();
    PixelRows rows;
    rows.rows = period / std::gcd(period, width);
    rows.times = std::min(repeat.bytes / width, rowsLeft) / rows.rows;
    if (rows.times < 3 || rows.rows * (width + 1) > kMostPeriod)
        return {};
    rows.unit.reserve(std::size_t(rows.rows * (width + 1)));
    for (std::uint64_t r = 0, at = 0; r < rows.rows; ++r) {
        rows.unit += '\0';
        for (std::uint64_t x = 0; x < width; ++x, at = at + 1 == period ? 0 : at + 1)
            rows.unit += repeat.unit[std::size_t(at)];
    }
    pixels.skip(rows.rows * rows.times * width);
    return rows;
}

// Writes the image: the compressed rows go into idat as the engine makes them, and out as IDAT
// chunks. Nothing here has a destructor to run: libpng leaves by longjmp on a failure, and then false
// is returned. The pixels and the engine may throw (a stop), which leaves as usual.
bool WriteImageData(png_structp png, png_infop info, ImagePixels& pixels, BufferedWriter& out,
                    const ConvertOptions* padded, ParallelDeflate& deflate, std::string& idat) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const ImageShape shape = pixels.shape();
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_IHDR(png, info, png_uint_32(shape.width), png_uint_32(shape.height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const auto chunk = [&](png_const_bytep type, std::string_view data) {
        png_write_chunk(png, type, reinterpret_cast<png_const_bytep>(data.data()), data.size());
    };
    const auto flushIdat = [&](std::size_t least) {
        while (idat.size() >= least && !idat.empty()) {
            const std::size_t n = std::min(idat.size(), kIdatBytes);
            chunk(reinterpret_cast<png_const_bytep>("IDAT"), std::string_view(idat).substr(0, n));
            idat.erase(0, n);
        }
    };
    for (std::uint64_t y = 0; y < shape.height;) {
        // Rows that repeat go to the engine as a repeat of their period, each with its filter byte.
        if (const PixelRows rows = RepeatedRows(pixels, shape.height - y); rows.times > 0) {
            deflate.writeRepeated(rows.unit, rows.times);
            y += rows.rows * rows.times;
        } else {
            deflate.write(std::string_view("\0", 1)); // the row's filter: none
            deflate.write(std::string_view(reinterpret_cast<const char*>(pixels.nextRow()), std::size_t(shape.width)));
            ++y;
        }
        flushIdat(kIdatBytes);
    }
    deflate.finish();
    flushIdat(1);
    // The image data is complete: what follows is the padding and the end.
    if (padded) {
        const std::uint64_t natural = out.bytesWritten() + kChunkFrame + kKeywordBytes + kEnd;
        const std::uint64_t spaces =
            padded->exactSize ? PaddingFor(natural, *padded->exactSize, kMaxChunkData - kKeywordBytes) : 0;
        png_write_chunk_start(png, reinterpret_cast<png_const_bytep>("tEXt"), png_uint_32(kKeywordBytes + spaces));
        png_write_chunk_data(png, reinterpret_cast<png_const_bytep>(kKeyword), kKeywordBytes);
        static const std::string block(64 * 1024, ' ');
        for (std::uint64_t left = spaces; left > 0;) {
            const std::uint64_t n = std::min<std::uint64_t>(left, block.size());
            png_write_chunk_data(png, reinterpret_cast<png_const_bytep>(block.data()), png_size_t(n));
            left -= n;
        }
        png_write_chunk_end(png);
    }
    chunk(reinterpret_cast<png_const_bytep>("IEND"), {});
    return true;
}

class PngWrite {
public:
    PngWrite() {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_io, OnError, OnWarning);
        if (m_png)
            m_info = png_create_info_struct(m_png);
        if (!m_png || !m_info)
            throw std::bad_alloc();
    }
    ~PngWrite() { png_destroy_write_struct(&m_png, &m_info); }
    PngWrite(const PngWrite&) = delete;
    PngWrite& operator=(const PngWrite&) = delete;

    void write(ImagePixels& pixels, BufferedWriter& out, const std::filesystem::path& path,
               const ConvertOptions* padded) {
        m_io.out = &out;
        png_set_write_fn(m_png, &m_io, WriteData, FlushData);
        std::string idat;
        ParallelDeflate deflate(ParallelDeflate::Settings{Z_DEFAULT_COMPRESSION, 8, ParallelDeflate::Wrapper::Zlib},
                                [&](std::string_view bytes) { idat += bytes; });
        if (WriteImageData(m_png, m_info, pixels, out, padded, deflate, idat))
            return;
        if (m_io.writeFailure)
            std::rethrow_exception(m_io.writeFailure);
        throw Error(Error::Kind::CannotWrite, path, "libpng: " + m_io.message);
    }

private:
    PngIo m_io;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

} // namespace

void EncodePng(ImagePixels& pixels, BufferedWriter& out, const std::filesystem::path& path,
               const ConvertOptions* padded) {
    PngWrite().write(pixels, out, path, padded);
}

void ConvertToPNG(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "A PNG image", [&](ImagePixels& pixels, BufferedWriter& out) {
        EncodePng(pixels, out, context.path, context.options.exact() ? &context.options : nullptr);
    });
}

} // namespace padwright
