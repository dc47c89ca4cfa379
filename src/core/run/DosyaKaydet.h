#pragma once

#include "content/ContentWriter.h"
#include "platform/File.h"

#include <cstdint>

namespace padwright {

// Writes one generated file into a file just created for it ("save file"): the filler text in the
// system's code page, then the conversion its type and switch ask for (for a writer that takes the
// filler as it is made, the document straight away, and the text only if it fails). The file is
// closed on every path and stays the caller's: afterwards it is the finished file, reached through
// the folder it holds, for the caller to remove should it go again. With exactSize set, the finished
// file is exactly size bytes (WriteExactSize). Returns the size of the finished file.
std::uint64_t DosyaKaydet(platform::File& file, const ContentSettings& settings, const ConvertOptions& options,
                          const RunControl& control = {});
// Into a file of platform::File::intoStream, the document goes to its stream as it is made, and
// DosyaKaydet fails at the first thing that cannot be done to a stream (a writer that goes back in
// its file): WritesStraightThrough tells beforehand whether the settings' file can be sent so.
//
// The same for a caller that keeps nothing of the file.
inline std::uint64_t DosyaKaydet(platform::File&& file, const ContentSettings& settings, const ConvertOptions& options,
                                 const RunControl& control = {}) {
    return DosyaKaydet(file, settings, options, control);
}

// Whether the file of these settings for a name of the type format (null: a plain text) is written
// from start to end and nothing else: no exact size, no damage and no encryption of the finished
// file, and a plain text or a type whose writer takes the filler as it is made and only appends.
bool WritesStraightThrough(const FileFormat* format, const ContentSettings& settings);

} // namespace padwright
