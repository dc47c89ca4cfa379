#pragma once

#include "Conversion.h"

namespace padwright {

// Replaces the plain file by an RTF document with one paragraph per line, in the default format
// of the main window (Tahoma, 8 pt). The text stays literal: braces, backslashes and markup are escaped.
void ConvertToRTF(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options);

} // namespace padwright
