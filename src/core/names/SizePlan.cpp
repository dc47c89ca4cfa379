#include "SizePlan.h"

#include "NameList.h"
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

std::vector<std::string> ExpandSizePlan(const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
                                        std::vector<std::int64_t>& sizesOut) {
    std::vector<std::string> out;
    sizesOut.clear();
    for (const std::string& name : names) {
        if (IsBlankLine(name))
            continue;
        for (const std::int64_t size : sizes) {
            out.push_back(SizedName(name, size));
            sizesOut.push_back(size);
        }
    }
    return out;
}

} // namespace padwright
