#pragma once

#include <charconv>
#include <string>

namespace padwright {

// A number as the operators of a PDF page and the attributes of XML hold it, whatever the locale
// (the window's may use a decimal comma): at most four decimals, none to spare.
inline std::string DecimalText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 4).ptr;
    std::string s(text, end);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

} // namespace padwright
