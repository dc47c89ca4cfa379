#pragma once

#include "ConversionContext.h"

#include <cstdint>
#include <string>

namespace padwright {

// The name of the one entry, in UTF-8: the file name with its last extension replaced by ".txt"
// and each backslash by "_".
// A file name that is not UTF-8 is read in the system's 8-bit code page (Windows-1252 off Windows).
std::string ZipEntryName(const std::filesystem::path& path);
// The same with the last extensionBytes bytes of the file name (its extension: ".tar.gz") replaced.
std::string ArchiveEntryName(const std::filesystem::path& path, std::size_t extensionBytes);

// The size of that entry's data for the text of lines, counted in one walk; lines starts again
// from its first line afterwards.
std::uint64_t ZipEntryDataSize(LineSource& lines);

// Replaces the plain file by a ZIP archive with one Deflate entry that holds the lines, each
// followed by CR LF, in UTF-8. Failures while writing read "Error saving ZIP: " + the reason.
void ConvertToZIP(LineSource& lines, ConversionContext& context);

} // namespace padwright
