#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace padwright {

// Paths travel through the program as UTF-8 text; these convert at the file-system seam.
// Where the system's paths are bytes, the text is the path as it is.
inline constexpr bool kPathsAreUtf8Bytes = std::is_same_v<std::filesystem::path::value_type, char>;

inline std::filesystem::path Utf8Path(std::string_view text) {
    if constexpr (kPathsAreUtf8Bytes)
        return std::filesystem::path(text);
    else
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathUtf8(const std::filesystem::path& path) {
    if constexpr (kPathsAreUtf8Bytes) {
        return path.native();
    } else {
        const std::u8string s = path.u8string();
        return std::string(s.begin(), s.end());
    }
}

} // namespace padwright
