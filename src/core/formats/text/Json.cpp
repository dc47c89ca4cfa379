#include "content/FileFormat.h"
#include "content/JsonConversion.h"

namespace padwright {

namespace {
constexpr std::string_view kExtensions[] = {".json"};
}

// Padded by white space before the closing bracket.
extern const FileFormat kJsonFormat = AppendingOnly(FileFormat{
    "JSON", kExtensions, "application/json", Family::Text, ConvertToJSON, true, PaddingRule{UINT64_MAX, 1}, {}, 6});

} // namespace padwright
