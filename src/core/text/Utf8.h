#pragma once

#include <cstddef>
#include <string_view>

// Reading UTF-8 text a character at a time: the one place for the rules that the window, the
// command-line tool and the writers count characters by.
namespace padwright {

// Whether a byte continues a sequence (10xxxxxx) rather than starting one.
constexpr bool IsUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The bytes of the sequence that lead starts: 1 for ASCII and for a byte that starts none.
constexpr std::size_t Utf8SequenceLength(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// The characters of a text as a person counts them: its code points.
constexpr std::size_t Utf8CodePoints(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        n += !IsUtf8Continuation(c);
    return n;
}

// The length of a text in UTF-16 code units, as a spreadsheet counts the characters of a cell and
// the window the length of a text box: a character above U+FFFF is two.
constexpr std::size_t Utf16Units(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        n += IsUtf8Continuation(c) ? 0 : Utf8SequenceLength(c) == 4 ? 2 : 1;
    return n;
}

// The first character of a text: its first byte and the bytes that continue it; empty for an empty text.
constexpr std::string_view FirstUtf8Character(std::string_view utf8) {
    if (utf8.empty())
        return {};
    std::size_t n = 1;
    while (n < utf8.size() && IsUtf8Continuation(utf8[n]))
        ++n;
    return utf8.substr(0, n);
}

// The length of a text without a character cut short at its end: all of it when it ends with a
// whole one.
constexpr std::size_t WholeUtf8CharactersEnd(std::string_view utf8) {
    for (std::size_t back = 1; back <= 3 && back <= utf8.size(); ++back) {
        const char byte = utf8[utf8.size() - back];
        if (IsUtf8Continuation(byte))
            continue;
        return Utf8SequenceLength(byte) > back ? utf8.size() - back : utf8.size();
    }
    return utf8.size();
}

// Whether bytes are well-formed UTF-8: every sequence complete, no overlong form, no surrogate,
// nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

} // namespace padwright
