// Baseline TIFF through libtiff: 8-bit gray, Deflate-compressed strips, BigTIFF where the file could
// pass 4 GiB. libtiff writes through our own file procedures into the writer of the new file.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <string>
#include <tiffio.h>

namespace padwright {
namespace {

// Rows of a strip: about this many bytes of pixels each.
constexpr std::uint64_t kStripBytes = 256 * 1024;
// Past this, the file could pass the 4 GiB that classic TIFF's offsets reach: a margin for Deflate's
// worst case and the directory.
constexpr std::uint64_t kClassicPixels = 0xFFFFFFFFull - (0xFFFFFFFFull >> 10) - (1u << 20);

// The new file as libtiff sees it: a position in what the writer has written, which it appends to or
// overwrites (the header's offset of the directory, written last).
struct TiffFile {
    BufferedWriter* out = nullptr;
    std::uint64_t position = 0;
    std::exception_ptr writeFailure;
    std::string message;
    bool closed = false; // nothing more is written: after a failure, and while libtiff is let go of
};

tmsize_t Read(thandle_t, void*, tmsize_t) {
    return -1; // only written
}

tmsize_t Write(thandle_t handle, void* data, tmsize_t size) {
    auto* f = static_cast<TiffFile*>(handle);
    if (f->closed)
        return -1;
    try {
        const std::string_view bytes(static_cast<const char*>(data), std::size_t(size));
        const std::uint64_t end = f->out->bytesWritten();
        const std::size_t over = std::size_t(std::min<std::uint64_t>(bytes.size(), end - std::min(end, f->position)));
        if (f->position > end)
            f->out->writeRepeated(std::string_view("\0", 1), f->position - end);
        if (over > 0)
            f->out->overwrite(f->position, bytes.substr(0, over));
        f->out->write(bytes.substr(over));
        f->position += bytes.size();
        return size;
    } catch (...) {
        f->writeFailure = std::current_exception();
        f->closed = true;
        return -1;
    }
}

toff_t Seek(thandle_t handle, toff_t offset, int whence) {
    auto* f = static_cast<TiffFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->out->bytesWritten() : 0;
    f->position = base + offset;
    return f->position;
}

int Close(thandle_t) {
    return 0;
}

toff_t Size(thandle_t handle) {
    return static_cast<TiffFile*>(handle)->out->bytesWritten();
}

int Map(thandle_t, void**, toff_t*) {
    return 0;
}

void Unmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* f = static_cast<TiffFile*>(user);
    if (f->message.empty())
        f->message = std::string(module ? module : "") + (module ? ": " : "") + text;
    return 1;
}

// libtiff's warnings are about the calls made here, not the user's file: not printed.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

class TiffWrite {
public:
    TiffWrite(BufferedWriter& out, const std::filesystem::path& path, bool big) : m_path(path) {
        m_file.out = &out;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (!options)
            throw std::bad_alloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &m_file);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &m_file);
        m_tiff =
            TIFFClientOpenExt("image", big ? "w8" : "w", &m_file, Read, Write, Seek, Close, Size, Map, Unmap, options);
        TIFFOpenOptionsFree(options);
        if (!m_tiff)
            fail();
    }
    ~TiffWrite() {
        m_file.closed = true; // an abandoned file: libtiff's last flush goes nowhere
        if (m_tiff)
            TIFFCleanup(m_tiff);
    }
    TiffWrite(const TiffWrite&) = delete;
    TiffWrite& operator=(const TiffWrite&) = delete;

    void write(ImagePixels& pixels) {
        const ImageShape shape = pixels.shape();
        const auto w = std::uint32_t(shape.width), h = std::uint32_t(shape.height);
        const auto rowsPerStrip = std::uint32_t(std::clamp<std::uint64_t>(kStripBytes / shape.width, 1, h));
        check(TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip));
        for (std::uint32_t y = 0; y < h; ++y)
            check(TIFFWriteScanline(m_tiff, const_cast<std::uint8_t*>(pixels.nextRow()), y, 0) == 1);
        check(TIFFWriteDirectory(m_tiff));
        m_file.closed = true;
        TIFFCleanup(m_tiff);
        m_tiff = nullptr;
    }

private:
    void check(bool ok) {
        if (!ok)
            fail();
    }
    [[noreturn]] void fail() {
        if (m_file.writeFailure)
            std::rethrow_exception(m_file.writeFailure);
        throw Error(Error::Kind::CannotWrite, m_path,
                    "libtiff: " + (m_file.message.empty() ? std::string("failed") : m_file.message));
    }

    std::filesystem::path m_path;
    TiffFile m_file;
    TIFF* m_tiff = nullptr;
};

} // namespace

void ConvertToTIFF(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "A TIFF image", [&](ImagePixels& pixels, BufferedWriter& out) {
        const ImageShape shape = pixels.shape();
        TiffWrite(out, context.path, shape.width * shape.height > kClassicPixels).write(pixels);
        // Bytes after the directory, which no offset points at, pad the file.
        if (context.options.exactSize)
            WriteSpaces(out, PaddingFor(out.bytesWritten(), *context.options.exactSize));
    });
}

} // namespace padwright
