// The image types: the text's bytes as the gray pixels of one image, each written by its format's
// library (content/image/). Each is padded where its readers ignore it.
#include "content/FileFormat.h"
#include "content/image/ImageWriters.h"

namespace padwright {

namespace {
constexpr std::string_view kPngExtensions[] = {".png"};
constexpr std::string_view kBmpExtensions[] = {".bmp"};
constexpr std::string_view kJpegExtensions[] = {".jpg", ".jpeg"};
constexpr std::string_view kGifExtensions[] = {".gif"};
constexpr std::string_view kTiffExtensions[] = {".tif", ".tiff"};
} // namespace

// Padded by a text chunk after the image data.
extern const FileFormat kPngFormat{"PNG",
                                   kPngExtensions,
                                   "image/png",
                                   Family::Image,
                                   ConvertToPNG,
                                   true,
                                   PaddingRule{0x7FFFFFF7, 1},
                                   {0, 0, 0x7FFFFFFF},
                                   -1};

// Padded by the gap between the palette and the pixels; the header's 32-bit sizes also keep the file
// below 4 GiB. Its rows go bottom-up: it reads the text
// from its file, where any row can be reached.
extern const FileFormat kBmpFormat{"BMP",
                                   kBmpExtensions,
                                   "image/bmp",
                                   Family::Image,
                                   ConvertToBMP,
                                   false,
                                   PaddingRule{0xFFFFFFFF, 1},
                                   {0, 0, 0x7FFFFFFF},
                                   -1};

// Padded by comment segments before the end marker. libjpeg takes at most 65,500 pixels a side.
extern const FileFormat kJpegFormat{"JPEG",
                                    kJpegExtensions,
                                    "image/jpeg",
                                    Family::Image,
                                    ConvertToJPEG,
                                    true,
                                    PaddingRule{UINT64_MAX, 1},
                                    {0, 0, 65500},
                                    -1};

// Padded by a comment extension after the image.
extern const FileFormat kGifFormat{
    "GIF", kGifExtensions, "image/gif", Family::Image, ConvertToGIF, true, PaddingRule{UINT64_MAX, 1}, {0, 0, 0xFFFF},
    -1};

// Padded by bytes after the directory, which no offset points at.
extern const FileFormat kTiffFormat{"TIFF",
                                    kTiffExtensions,
                                    "image/tiff",
                                    Family::Image,
                                    ConvertToTIFF,
                                    true,
                                    PaddingRule{UINT64_MAX, 1},
                                    {0, 0, 0xFFFFFFFF},
                                    -1};

} // namespace padwright
