// The decoder of name-list files: any bytes, as a list file or standard input may hold them.
#include "Error.h"
#include "names/NameList.h"
#include "run/NameRecords.h"
#include "text/Utf8.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text;
    try {
        text = padwright::DecodeNameList(bytes);
    } catch (const padwright::Error&) {
        return 0; // a UTF-8 mark before bytes that are not UTF-8
    }
    // Whatever the input, the result is UTF-8, and valid UTF-8 without a mark comes back unchanged.
    if (!padwright::IsValidUtf8(text))
        std::abort();
    if (!bytes.starts_with("\xEF\xBB\xBF") && padwright::IsValidUtf8(bytes) && text != bytes)
        std::abort();
    const std::vector<std::string> lines = padwright::NameListLines(text);
    for (const std::string& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
    if (padwright::NameListLines(padwright::NormalizeLineBreaks(text, "\n")) != lines)
        std::abort();
    // The bytes of the caller's decode in place to the same text.
    if (padwright::DecodeNameList(std::string(bytes)) != text)
        std::abort();
    // A batch holds the same lines, compactly.
    padwright::NameRecords names;
    names.addLines(text);
    if (names.size() != lines.size())
        std::abort();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (names[i].name != lines[i])
            std::abort();
    return 0;
}
