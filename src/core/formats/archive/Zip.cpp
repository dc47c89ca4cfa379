#include "content/Damage.h"
#include "content/FileFormat.h"
#include "content/ZipPackaging.h"

namespace padwright {

namespace {
constexpr std::string_view kExtensions[] = {".zip"};
constexpr std::string_view kEncryptions[] = {"aes256", "zipcrypto"};
} // namespace

// Padded by the archive comment.
extern const FileFormat kZipFormat{
    "ZIP", kExtensions, "application/zip", Family::Archive, ConvertToZIP, true, PaddingRule{0xFFFF, 1},
    {},    7,           BreakZipCrc,       kEncryptions};

} // namespace padwright
