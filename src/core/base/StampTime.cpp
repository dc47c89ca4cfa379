#include "StampTime.h"

#include "Error.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace padwright {

std::optional<std::int64_t> SourceDateEpoch() {
    const char* value = std::getenv("SOURCE_DATE_EPOCH");
    if (!value || !*value)
        return std::nullopt;
    const std::string_view text(value);
    std::int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 0)
        throw Error("SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, not \"" + std::string(text) +
                    "\".");
    return seconds;
}

QDateTime StampTime() {
    if (const auto seconds = SourceDateEpoch())
        return QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
    return QDateTime::currentDateTime();
}

} // namespace padwright
