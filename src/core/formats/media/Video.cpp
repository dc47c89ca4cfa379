// The video types: the text's bytes as the gray pixels of frames, encoded through libavcodec and
// put in their container by libavformat (content/media/). They read the text from its file.
#include "content/FileFormat.h"
#include "content/media/MediaWriters.h"

namespace padwright {

namespace {
constexpr std::string_view kMp4[] = {".mp4"};
constexpr std::string_view kWebm[] = {".webm"};
constexpr std::string_view kMkv[] = {".mkv"};
constexpr std::string_view kMov[] = {".mov"};

template <VideoKind kind> void Write(LineSource& lines, ConversionContext& context) {
    ConvertToVideo(lines, context, kind);
}

// A free box after the movie; its 32-bit size holds up to 4 GiB.
constexpr PaddingRule kBoxPadding{.most = 0xFFFFFFFFu, .least = kMp4LeastPadding};
// A Void element at the end of the segment, whose size is widened to hold it.
constexpr PaddingRule kVoidPadding{.most = 1ull << 56, .least = kMatroskaLeastPadding};
} // namespace

extern const FileFormat kMp4Format{"MP4", kMp4,        "video/mp4", Family::Video, Write<VideoKind::Mp4>,
                                   false, kBoxPadding, {}};
extern const FileFormat kWebmFormat{"WEBM",       kWebm, "video/webm", Family::Video, Write<VideoKind::Webm>, false,
                                    kVoidPadding, {}};
extern const FileFormat kMkvFormat{"MKV",        kMkv, "video/x-matroska", Family::Video, Write<VideoKind::Mkv>, false,
                                   kVoidPadding, {}};
extern const FileFormat kMovFormat{"MOV",       kMov, "video/quicktime", Family::Video, Write<VideoKind::Mov>, false,
                                   kBoxPadding, {}};

} // namespace padwright
