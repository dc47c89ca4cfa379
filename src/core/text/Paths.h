#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace padwright {

// Paths travel through the program as UTF-8 text; these convert at the file-system seam.
inline std::filesystem::path Utf8Path(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathUtf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

} // namespace padwright
