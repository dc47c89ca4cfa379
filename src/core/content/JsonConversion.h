#pragma once

#include "ConversionContext.h"

#include <string>
#include <string_view>

namespace padwright {

// The JSON string body of one line: backslash, double quote and tab escaped in that order, the
// other control characters as \u00XX so that strict readers accept it; other bytes unchanged.
std::string JSONEscape(std::string_view text);

// Replaces the plain file by a JSON array of its lines, one string per line, with CR LF line ends,
// in the plain text's code page.
void ConvertToJSON(LineSource& lines, ConversionContext& context);

} // namespace padwright
