#pragma once

#include "content/ContentWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// One file on a side of a limit of its document type: the text it is written with, and whether
// its conversion is meant to fail at the limit (the file then keeps its plain text).
struct LimitFile {
    std::string name;       // "book-65536-lines.xls"
    ContentMode mode;       // Lines: count lines of the line text; Char: one line of count characters
    std::int64_t count = 0; // lines or characters
    bool pastLimit = false; // one line or one character past the limit
};

// The limits of the type a name's extension (in any letter case) names, or null when the type has none.
const FormatLimits* FormatLimitsOf(std::string_view name);

// The files on both sides of the limits of the name's type, in this order: the rows limit - 1, the
// limit and the limit + 1 lines ("book-65535-lines.xls" ...), then a cell of the limit and the limit + 1
// characters ("book-32767-chars.xls" ...). Nothing for a name whose type has no limits.
std::vector<LimitFile> LimitFiles(std::string_view name);

} // namespace padwright
