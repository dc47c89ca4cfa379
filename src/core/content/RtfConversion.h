#pragma once

#include "ConversionContext.h"

#include <cstdint>

namespace padwright {

// Replaces the plain file by an RTF document with one paragraph per line, each ended by its mark,
// in the default format of the main window (Tahoma, 8 pt). The text stays literal: braces,
// backslashes and markup are escaped; a tab stays a tab, characters 11 and 12 become line and page
// breaks and the other control characters their symbols U+2400 + code.
// With options.exactSize the document is padded before its closing brace: by line feeds, or from
// kRtfPaddingGroup bytes on by an ignorable group "{\*\padding ...}".
inline constexpr std::uint64_t kRtfPaddingGroup = 12;
void ConvertToRTF(LineSource& lines, ConversionContext& context);

} // namespace padwright
