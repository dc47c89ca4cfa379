#include "content/FileFormat.h"
#include "content/RtfConversion.h"

namespace padwright {

namespace {
constexpr std::string_view kExtensions[] = {".rtf"};
}

// Padded by line feeds, or an ignorable group.
extern const FileFormat kRtfFormat = AppendingOnly(FileFormat{
    "RTF", kExtensions, "application/rtf", Family::Office, ConvertToRTF, true, PaddingRule{UINT64_MAX, 1}, {}, 5});

} // namespace padwright
