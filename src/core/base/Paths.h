#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace padwright {

// Paths travel through the program as UTF-8 text; these convert at the file-system seam.
namespace paths {

// The conversions for a system whose paths are made of Char: where that is bytes, the text is the
// path as it is.
template <typename Char> std::filesystem::path FromUtf8(std::string_view text) {
    if constexpr (std::is_same_v<Char, char>)
        return std::filesystem::path(text);
    else
        return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

template <typename Char> std::string ToUtf8(const std::filesystem::path& path) {
    if constexpr (std::is_same_v<Char, char>) {
        const std::basic_string<Char>& bytes = path.native();
        return bytes;
    } else {
        const std::u8string s = path.u8string();
        return std::string(s.begin(), s.end());
    }
}

} // namespace paths

inline std::filesystem::path Utf8Path(std::string_view text) {
    return paths::FromUtf8<std::filesystem::path::value_type>(text);
}

inline std::string PathUtf8(const std::filesystem::path& path) {
    return paths::ToUtf8<std::filesystem::path::value_type>(path);
}

} // namespace padwright
