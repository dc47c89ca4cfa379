#include "SizePlan.h"

#include "Error.h"
#include "platform/Platform.h"

#include <charconv>
#include <limits>

namespace padwright {

std::string SizedName(std::string_view name, std::int64_t size) {
    return TaggedName(name, std::to_string(size));
}

std::string TaggedName(std::string_view name, std::string_view tag) {
    const std::size_t sep = name.find_last_of(platform::PathSeparators());
    const std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < start)
        dot = name.size();
    return std::string(name.substr(0, dot)) + "-" + std::string(tag) + std::string(name.substr(dot));
}

std::int64_t ParseByteSize(std::string_view text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr == first || value < 0)
        throw Error("invalid size \"" + std::string(text) +
                    "\" (a whole number of bytes, optionally with KB, MB or GB)");
    std::string unit(ptr, last);
    for (char& c : unit)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    int shift = 0;
    if (unit.empty() || unit == "b")
        shift = 0;
    else if (unit == "kb" || unit == "kib" || unit == "k")
        shift = 10;
    else if (unit == "mb" || unit == "mib" || unit == "m")
        shift = 20;
    else if (unit == "gb" || unit == "gib" || unit == "g")
        shift = 30;
    else
        throw Error("invalid size unit \"" + std::string(ptr, last) + "\" (use KB, MB, GB, KiB, MiB or GiB)");
    if (value > (std::numeric_limits<std::int64_t>::max() >> shift))
        throw Error("size \"" + std::string(text) + "\" is too large");
    return value << shift;
}

} // namespace padwright
