// The answer of the update service: its tags, the version and the scrambled address.
#include "online/Check.h"

#include <cstdint>
#include <cstdlib>

using namespace padwright::online;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString response = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const CheckResponse parsed = ParseCheckResponse(response);
    if (parsed.ok && (parsed.version.size() > 64 || parsed.url.size() > 2048))
        std::abort();
    if (parsed.ok)
        IsNumericVersion(parsed.version);
    ExtractTag(response, QStringLiteral("version"));
    // A stored address is read back unscrambled; anything scrambled reads back as it was.
    UnscrambleText(response);
    if (UnscrambleText(ScrambleText(response)) != QString::fromUtf8(response.toUtf8()))
        std::abort();
    return 0;
}
