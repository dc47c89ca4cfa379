#include "content/Damage.h"
#include "content/FileFormat.h"
#include "content/XmlPackages.h"

namespace padwright {

namespace {
constexpr std::string_view kExtensions[] = {".epub"};
}

// Padded by the archive comment.
extern const FileFormat kEpubFormat{
    "EPUB", kExtensions, "application/epub+zip", Family::Office, ConvertToEPUB, true, PaddingRule{0xFFFF, 1}, {},
    -1,     BreakZipCrc};

} // namespace padwright
