// The image types: the text's bytes as the gray pixels of one image, each written by its format's
// library (content/image/). Each is padded where its readers ignore it.
#include "content/FileFormat.h"
#include "content/image/ImageWriters.h"

namespace padwright {

namespace {
constexpr std::string_view kPngExtensions[] = {".png"};
constexpr std::string_view kBmpExtensions[] = {".bmp"};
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

} // namespace padwright
