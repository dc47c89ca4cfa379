#include "SizePlan.h"

#include "platform/Platform.h"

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

} // namespace padwright
