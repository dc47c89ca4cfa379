#pragma once

#include "ContentWriter.h"

#include <cstdint>

namespace padwright {

// Writes one generated file of exactly settings.size bytes into a file just created for it: the
// filler text sized so that the finished document comes as close to that size as it can from below,
// and the document padded to it. A size the type cannot take fails with an Error that names the
// smallest document or the nearest sizes it can take; the file is then removed, as it is on every
// failure. The file stays the caller's, as DosyaKaydet leaves it. Returns the size of the finished
// file. format is the type the file becomes, null for a plain text.
std::uint64_t WriteExactSize(platform::File& file, const FileFormat* format, const ContentSettings& settings,
                             const ConvertOptions& options, const RunControl& control);

} // namespace padwright
