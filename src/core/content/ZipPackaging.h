#pragma once

#include "Conversion.h"

#include <string>

namespace padwright {

// The name of the one entry: the file name with its last extension replaced by ".txt".
std::string ZipEntryName(const std::filesystem::path& path);

// Replaces the plain file by a ZIP archive with one Deflate entry that holds the lines, each
// followed by CR LF, in UTF-8. Failures while writing read "Error saving ZIP: " + the reason.
void ConvertToZIP(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options);

} // namespace padwright
