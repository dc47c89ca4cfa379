// The image types: the text's bytes as the gray pixels of one image, each written by its format's
// library (content/image/). Each is padded where its readers ignore it; a compressed one takes at most
// the size in text (filler shrinks a thousandfold), and padding takes the rest.
#include "content/FileFormat.h"
#include "content/image/ImageWriters.h"

namespace padwright {

namespace {
constexpr std::string_view kPngExtensions[] = {".png"};
constexpr std::string_view kBmpExtensions[] = {".bmp"};
constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg"};
constexpr std::string_view kGifExtensions[] = {".gif"};
constexpr std::string_view kTiffExtensions[] = {".tif", ".tiff"};
constexpr std::string_view kWebpExtensions[] = {".webp"};
constexpr std::string_view kIcoExtensions[] = {".ico"};
constexpr std::string_view kAvifExtensions[] = {".avif"};
} // namespace

// Padded by a text chunk after the image data.
extern const FileFormat kPngFormat = AppendingOnly(FileFormat{"PNG",
                                                              kPngExtensions,
                                                              "image/png",
                                                              Family::Image,
                                                              ConvertToPNG,
                                                              true,
                                                              PaddingRule{0x7FFFFFF7, 1, false, 0, true},
                                                              {0, 0, 0x7FFFFFFF},
                                                              -1});

// Padded by the gap between the palette and the pixels; the header's 32-bit sizes also keep the file
// below 4 GiB. Its rows go bottom-up: each row read is placed where it goes in the file.
extern const FileFormat kBmpFormat{"BMP",
                                   kBmpExtensions,
                                   "image/bmp",
                                   Family::Image,
                                   ConvertToBMP,
                                   true,
                                   PaddingRule{0xFFFFFFFF, 1},
                                   {0, 0, 0x7FFFFFFF},
                                   -1};

// Padded by comment segments before the end marker. libjpeg takes at most 65,500 pixels a side.
extern const FileFormat kJpegFormat = AppendingOnly(FileFormat{"JPEG",
                                                               kJpegExtensions,
                                                               "image/jpeg",
                                                               Family::Image,
                                                               ConvertToJPEG,
                                                               true,
                                                               PaddingRule{UINT64_MAX, 1, false, 0, true},
                                                               {0, 0, 65500},
                                                               -1});

// Padded by a comment extension after the image.
extern const FileFormat kGifFormat = AppendingOnly(FileFormat{"GIF",
                                                              kGifExtensions,
                                                              "image/gif",
                                                              Family::Image,
                                                              ConvertToGIF,
                                                              true,
                                                              PaddingRule{UINT64_MAX, 1, false, 0, true},
                                                              {0, 0, 0xFFFF},
                                                              -1});

// Padded by bytes after the directory, which no offset points at.
extern const FileFormat kTiffFormat{"TIFF",
                                    kTiffExtensions,
                                    "image/tiff",
                                    Family::Image,
                                    ConvertToTIFF,
                                    true,
                                    PaddingRule{UINT64_MAX, 1, false, 0, true},
                                    {0, 0, 0xFFFFFFFF},
                                    -1};

// Lossless, in the extended format when padded: an unknown chunk after the image. Its chunks are
// whole pairs of bytes, and so are its files.
extern const FileFormat kWebpFormat = AppendingOnly(FileFormat{"WebP",
                                                               kWebpExtensions,
                                                               "image/webp",
                                                               Family::Image,
                                                               ConvertToWebP,
                                                               true,
                                                               PaddingRule{0xFFFFFFFF, 2, false, 0, true},
                                                               {0, 0, 16383},
                                                               -1});

// One PNG-compressed image of at most 256 x 256 pixels; padded by bytes after it.
extern const FileFormat kIcoFormat{"ICO",
                                   kIcoExtensions,
                                   "image/vnd.microsoft.icon",
                                   Family::Image,
                                   ConvertToICO,
                                   true,
                                   PaddingRule{UINT64_MAX, 1, false, 0, true},
                                   {0, 0, 256},
                                   -1};

// Lossless AV1 (libaom); padded by a free box at the end. AV1 takes 65,536 pixels a side.
extern const FileFormat kAvifFormat = AppendingOnly(FileFormat{"AVIF",
                                                               kAvifExtensions,
                                                               "image/avif",
                                                               Family::Image,
                                                               ConvertToAVIF,
                                                               true,
                                                               PaddingRule{0xFFFFFFF7, 1, false, 0, true},
                                                               {0, 0, 65536},
                                                               -1});

} // namespace padwright
