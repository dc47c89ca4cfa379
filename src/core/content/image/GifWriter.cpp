// GIF89a through giflib: one image with a global palette of 256 grays, LZW-compressed row by row.
#include "Error.h"
#include "ImageWriters.h"
#include "content/Padding.h"
#include "files/BufferedWriter.h"

#include <exception>
#include <gif_lib.h>
#include <string>

namespace padwright {
namespace {

// The comment extension that pads the file: its introducer, label and terminator, and its data in
// sub-blocks of a length byte and 1 to 255 bytes. The exact-size layout has one sub-block of a space.
constexpr std::uint64_t kCommentFrame = 3;
constexpr std::uint64_t kLeastSubBlocks = 2;
constexpr std::uint64_t kSubBlock = 256;

struct GifOutput {
    BufferedWriter* out = nullptr;
    // What the writer threw inside the giflib callback, kept until fail() can throw it again in
    // C++ code.
    std::exception_ptr writeFailure;
};

// Called by giflib, which is C, so no exception may pass through it: one is stored in the
// GifOutput instead, and the count of 0 tells giflib that the write failed.
int Output(GifFileType* gif, const GifByteType* data, int size) {
    auto* o = static_cast<GifOutput*>(gif->UserData);
    try {
        o->out->write(std::string_view(reinterpret_cast<const char*>(data), std::size_t(size)));
        return size;
    } catch (...) {
        o->writeFailure = std::current_exception();
        return 0;
    }
}

class GifWrite {
public:
    GifWrite(BufferedWriter& out, const std::filesystem::path& path) : m_path(path) {
        m_output.out = &out;
        int error = 0;
        m_gif = EGifOpen(&m_output, Output, &error);
        if (!m_gif)
            fail(error);
    }
    // Closes the handle only where write() did not get to it. Closing can still call Output, so
    // the BufferedWriter must outlive this object.
    ~GifWrite() {
        if (m_gif)
            EGifCloseFile(m_gif, nullptr);
    }
    // giflib holds the address of m_output, and m_gif has one owner.
    GifWrite(const GifWrite&) = delete;
    GifWrite& operator=(const GifWrite&) = delete;

    // Can be called once, since it closes m_gif. out must be the writer given to the constructor,
    // as its byte count goes into the padding.
    void write(ImagePixels& pixels, BufferedWriter& out, const ConvertOptions& options) {
        GifColorType grays[256];
        for (int i = 0; i < 256; ++i)
            grays[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
        ColorMapObject* palette = GifMakeMapObject(256, grays);
        if (!palette)
            throw std::bad_alloc();
        const int w = int(pixels.shape().width), h = int(pixels.shape().height);
        // Must come before the screen descriptor, which writes the signature with the version in
        // it.
        EGifSetGifVersion(m_gif, true);
        const int screen = EGifPutScreenDesc(m_gif, w, h, 8, 0, palette);
        // giflib has made its own copy. Freed before the check, which may throw.
        GifFreeMapObject(palette);
        check(screen);
        check(EGifPutImageDesc(m_gif, 0, 0, w, h, false, nullptr));
        for (int y = 0; y < h; ++y)
            check(EGifPutLine(m_gif, const_cast<GifPixelType*>(pixels.nextRow()), w));
        // The image data is complete: what follows is the padding and the trailer.
        if (options.exact()) {
            // The final 1 is the trailer byte that EGifCloseFile writes.
            const std::uint64_t natural = out.bytesWritten() + kCommentFrame + kLeastSubBlocks + 1;
            std::uint64_t blocks = kLeastSubBlocks + (options.exactSize ? PaddingFor(natural, *options.exactSize) : 0);
            check(EGifPutExtensionLeader(m_gif, COMMENT_EXT_FUNC_CODE));
            static const std::string spaces(255, ' ');
            for (std::uint64_t count = (blocks + kSubBlock - 1) / kSubBlock; count > 0; --count) {
                // Dividing what is left by the sub-blocks left keeps them nearly equal. 257 bytes
                // go as 128 and 129; as 256 and 1, the last would be a bare length byte of 0,
                // which ends the extension early.
                const std::uint64_t n = blocks / count; // from 2 to 256 bytes
                check(EGifPutExtensionBlock(m_gif, int(n - 1), spaces.data()));
                blocks -= n;
            }
            check(EGifPutExtensionTrailer(m_gif));
        }
        int error = 0;
        const int closed = EGifCloseFile(m_gif, &error);
        // Cleared before fail() can throw, so that the destructor does not close it again.
        m_gif = nullptr;
        if (closed == GIF_ERROR)
            fail(error);
    }

private:
    void check(int result) {
        if (result == GIF_ERROR)
            fail(m_gif->Error);
    }
    [[noreturn]] void fail(int error) {
        // The writer's own exception goes first: it tells more than giflib's error code.
        if (m_output.writeFailure)
            std::rethrow_exception(m_output.writeFailure);
        const char* reason = GifErrorString(error);
        throw Error(Error::Kind::CannotWrite, m_path, std::string("giflib: ") + (reason ? reason : "failed"));
    }

    std::filesystem::path m_path;
    GifOutput m_output;
    GifFileType* m_gif = nullptr;
};

} // namespace

void ConvertToGIF(LineSource& lines, ConversionContext& context) {
    WriteImage(lines, context, "A GIF image", [&](ImagePixels& pixels, BufferedWriter& out) {
        GifWrite(out, context.path).write(pixels, out, context.options);
    });
}

} // namespace padwright
