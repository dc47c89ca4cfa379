#pragma once

#include "ConversionContext.h"

namespace padwright {

// Replaces the plain file by a JSON array of its lines, one string per line, with CR LF line ends,
// in the plain text's code page. In each string backslash, double quote and tab are escaped, the
// other control characters written as \u00XX so that strict readers accept them; other bytes unchanged.
void ConvertToJSON(LineSource& lines, ConversionContext& context);

} // namespace padwright
