// JPEG through libjpeg-turbo's libjpeg interface, which takes the rows one by one: baseline, gray,
// quality 90, the standard Huffman tables. Lossy: the pixels decode close to the text's bytes.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <jpeglib.h>
#include <string>

namespace padwright {
namespace {

constexpr std::size_t kBuffer = 64 * 1024;
constexpr std::uint64_t kSegment = 0xFFFF + 2; // the most bytes of one COM segment, its marker included

// Where the compressed data goes: into the writer, all but its last two bytes, the end-of-image marker,
// which is written once the padding is.
struct Destination {
    jpeg_destination_mgr manager{};
    jpeg_error_mgr errors{};
    std::jmp_buf failed{};
    BufferedWriter* out = nullptr;
    std::exception_ptr writeFailure;
    std::string message;
    JOCTET buffer[kBuffer];
};

Destination& DestinationOf(j_compress_ptr info) {
    return *static_cast<Destination*>(info->client_data);
}

void InitDestination(j_compress_ptr info) {
    Destination& d = DestinationOf(info);
    d.manager.next_output_byte = d.buffer;
    d.manager.free_in_buffer = kBuffer;
}

// Writes the buffer but its last two bytes, which may begin the end marker; false when that failed.
bool Pass(Destination& d, std::size_t used) {
    try {
        d.out->write(std::string_view(reinterpret_cast<const char*>(d.buffer), used - 2));
    } catch (...) {
        d.writeFailure = std::current_exception();
        return false;
    }
    d.buffer[0] = d.buffer[used - 2];
    d.buffer[1] = d.buffer[used - 1];
    return true;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    Destination& d = DestinationOf(info);
    if (!Pass(d, kBuffer))
        std::longjmp(d.failed, 1);
    d.manager.next_output_byte = d.buffer + 2;
    d.manager.free_in_buffer = kBuffer - 2;
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    Destination& d = DestinationOf(info);
    if (!Pass(d, kBuffer - d.manager.free_in_buffer))
        std::longjmp(d.failed, 1);
}

void ErrorExit(j_common_ptr info) {
    auto& d = *static_cast<Destination*>(info->client_data);
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    d.message = text;
    std::longjmp(d.failed, 1);
}

// libjpeg's warnings are about the calls made here, not the user's file: not printed.
void OutputMessage(j_common_ptr) {}

// Compresses the image. Nothing here has a destructor to run: libjpeg leaves by longjmp on a failure,
// and then false is returned. The pixels may throw (a stop), which leaves as usual.
bool Compress(jpeg_compress_struct& info, Destination& d, ImagePixels& pixels) {
    if (setjmp(d.failed))
        return false;
    jpeg_create_compress(&info);
    info.dest = &d.manager;
    info.image_width = JDIMENSION(pixels.shape().width);
    info.image_height = JDIMENSION(pixels.shape().height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (std::uint64_t y = 0; y < pixels.shape().height; ++y) {
        auto* row = const_cast<JSAMPROW>(pixels.nextRow());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

class JpegWrite {
public:
    JpegWrite() {
        m_info.err = jpeg_std_error(&m_d.errors);
        m_d.errors.error_exit = ErrorExit;
        m_d.errors.output_message = OutputMessage;
        m_d.manager.init_destination = InitDestination;
        m_d.manager.empty_output_buffer = EmptyOutputBuffer;
        m_d.manager.term_destination = TermDestination;
        m_info.client_data = &m_d;
    }
    ~JpegWrite() { jpeg_destroy_compress(&m_info); }
    JpegWrite(const JpegWrite&) = delete;
    JpegWrite& operator=(const JpegWrite&) = delete;

    void write(ImagePixels& pixels, BufferedWriter& out, const std::filesystem::path& path,
               const ConvertOptions& options) {
        m_d.out = &out;
        if (!Compress(m_info, m_d, pixels)) {
            if (m_d.writeFailure)
                std::rethrow_exception(m_d.writeFailure);
            throw Error(Error::Kind::CannotWrite, path, "libjpeg: " + m_d.message);
        }
        // The end marker is held back: comment segments before it pad the file.
        if (options.exact()) {
            const std::uint64_t natural = out.bytesWritten() + 4 + 2;
            std::uint64_t area = 4 + (options.exactSize ? PaddingFor(natural, *options.exactSize) : 0);
            for (std::uint64_t segments = (area + kSegment - 1) / kSegment; segments > 0; --segments) {
                const std::uint64_t n = area / segments; // from 4 to kSegment bytes
                const std::uint64_t length = n - 2;
                out << std::string{'\xFF', '\xFE', char(length >> 8), char(length & 0xFF)};
                WriteSpaces(out, n - 4);
                area -= n;
            }
        }
        out << std::string_view("\xFF\xD9", 2);
    }

private:
    jpeg_compress_struct m_info{};
    Destination m_d;
};

} // namespace

void ConvertToJPEG(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "A JPEG image", [&](ImagePixels& pixels, BufferedWriter& out) {
        JpegWrite().write(pixels, out, context.path, context.options);
    });
}

} // namespace padwright
