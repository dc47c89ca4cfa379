// Baseline TIFF through libtiff: 8-bit gray, Deflate-compressed strips, BigTIFF where the file could
// pass 4 GiB. The strips are compressed with zlib on every core and handed to libtiff as they are,
// which writes the file through our own file procedures into the writer of the new file.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "content/deflate/WorkerPool.h"
#include "files/BufferedWriter.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <tiffio.h>
#include <zlib.h>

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

// Rows of a strip: about kStripBytes of pixels, and where the pixels repeat from the first row, a
// multiple of the rows' period, so that the strips of the repeat are the same.
std::uint64_t RowsPerStrip(ImagePixels& pixels) {
    // A period of rows of at most this many bytes makes the strips.
    constexpr std::uint64_t kMostStrip = 8u << 20;
    const ImageShape shape = pixels.shape();
    std::uint64_t rows = std::clamp<std::uint64_t>(kStripBytes / shape.width, 1, shape.height);
    if (const ImagePixels::Repeat repeat = pixels.repeatAhead(3 * shape.width); repeat.bytes > 0) {
        const std::uint64_t period = repeat.unit.size() / std::gcd<std::uint64_t>(repeat.unit.size(), shape.width);
        const std::uint64_t strip = std::max<std::uint64_t>(1, rows / period) * period;
        if (strip * shape.width <= kMostStrip && 2 * strip * shape.width <= repeat.bytes)
            rows = strip;
    }
    return std::min(rows, shape.height);
}

// Strips compressed with zlib on the pool of the Deflate engine, as many at once as its budget lets
// this writer take, and handed to the writer in order. A strip added `times` over is compressed once.
class StripCompressor {
public:
    using Writer = std::function<void(std::uint64_t strip, std::string_view bytes)>;
    explicit StripCompressor(Writer writer) : m_writer(std::move(writer)), m_pool(WorkerPool::shared()) {}
    ~StripCompressor() {
        // Strips not begun are dropped; those being compressed end on their own.
        for (const std::shared_ptr<Job>& job : m_jobs) {
            {
                std::lock_guard lock(job->mutex);
                job->dropped = true;
            }
            m_pool.give();
        }
    }
    StripCompressor(const StripCompressor&) = delete;
    StripCompressor& operator=(const StripCompressor&) = delete;

    void add(std::uint64_t strip, std::string data, std::uint64_t times) {
        while (!m_jobs.empty() && m_bytes + data.size() > kMostBytes)
            writeOldest();
        while (!m_pool.tryTake()) {
            if (m_jobs.empty()) {
                m_pool.take();
                break;
            }
            writeOldest();
        }
        auto job = std::make_shared<Job>();
        job->strip = strip;
        job->times = times;
        job->in = std::move(data);
        job->bytes = job->in.size();
        m_bytes += job->bytes;
        m_jobs.push_back(job);
        m_pool.post([job] { job->run(); });
    }

    void finish() {
        while (!m_jobs.empty())
            writeOldest();
    }

private:
    struct Job {
        std::uint64_t strip = 0, times = 1;
        std::size_t bytes = 0; // of in
        std::string in, out;
        bool done = false, dropped = false, failed = false;
        std::mutex mutex;
        std::condition_variable finished;

        void run() noexcept {
            {
                std::lock_guard lock(mutex);
                if (dropped)
                    return;
            }
            try {
                uLongf size = compressBound(uLong(in.size()));
                out.resize(size);
                failed =
                    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
                              uLong(in.size()), Z_DEFAULT_COMPRESSION) != Z_OK;
                out.resize(size);
            } catch (...) {
                failed = true;
            }
            in = std::string();
            {
                std::lock_guard lock(mutex);
                done = true;
            }
            finished.notify_all();
        }
    };

    void writeOldest() {
        const std::shared_ptr<Job> job = m_jobs.front();
        {
            std::unique_lock lock(job->mutex);
            job->finished.wait(lock, [&] { return job->done; });
        }
        m_jobs.pop_front();
        m_pool.give();
        m_bytes -= job->bytes;
        if (job->failed)
            throw Error("Deflate compression failed.");
        for (std::uint64_t i = 0; i < job->times; ++i)
            m_writer(job->strip + i, job->out);
    }

    // At most about this many bytes of strips in flight.
    static constexpr std::size_t kMostBytes = 32u << 20;

    Writer m_writer;
    WorkerPool& m_pool;
    std::deque<std::shared_ptr<Job>> m_jobs;
    std::size_t m_bytes = 0; // of the strips in flight
};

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
        const auto rowsPerStrip = std::uint32_t(RowsPerStrip(pixels));
        check(TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, w) && TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, h) &&
              TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip));
        const std::uint64_t strips = (h + rowsPerStrip - 1) / rowsPerStrip;
        StripCompressor compressor([&](std::uint64_t strip, std::string_view bytes) {
            check(TIFFWriteRawStrip(m_tiff, std::uint32_t(strip), const_cast<char*>(bytes.data()),
                                    tmsize_t(bytes.size())) == tmsize_t(bytes.size()));
        });
        for (std::uint64_t strip = 0; strip < strips;) {
            const std::uint64_t rows = std::min<std::uint64_t>(rowsPerStrip, h - strip * rowsPerStrip);
            const std::uint64_t bytes = rows * shape.width;
            // Strips of the same rows, as filler gives them: compressed once, written as often.
            if (const ImagePixels::Repeat repeat = pixels.repeatAhead(2 * bytes);
                repeat.bytes > 0 && bytes % repeat.unit.size() == 0 && strip + 1 < strips) {
                const std::uint64_t same = std::min(repeat.bytes / bytes, strips - strip - 1);
                std::string data;
                data.reserve(std::size_t(bytes));
                while (data.size() < bytes)
                    data += repeat.unit;
                pixels.skip(same * bytes);
                compressor.add(strip, std::move(data), same);
                strip += same;
                continue;
            }
            std::string data(std::size_t(bytes), '\0');
            pixels.read(reinterpret_cast<std::uint8_t*>(data.data()), bytes);
            compressor.add(strip, std::move(data), 1);
            ++strip;
        }
        compressor.finish();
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
