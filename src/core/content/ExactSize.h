#pragma once

#include "ContentWriter.h"

#include <cstdint>
#include <optional>
#include <string>

namespace padwright {

// How a document type takes padding after its content: 0 bytes, or from `least` to `most` bytes.
struct PaddingRange {
    std::uint64_t least = 0;
    std::uint64_t most = 0; // 0: the type takes no padding
    bool allows(std::uint64_t n) const { return n == 0 || (most > 0 && n >= least && n <= most); }
};

// The padding of the type a file name converts to (the plain text takes none), or nothing for a
// type that cannot be written to an exact size.
std::optional<PaddingRange> ExactSizePadding(const std::filesystem::path& path, const ConversionSwitches& switches);

class BufferedWriter;

// The padding a converter writes before its last `rest` bytes so that its document ends at
// options.exactSize (0 without one). Fails when the document is larger already.
std::uint64_t PaddingBefore(const BufferedWriter& out, std::uint64_t rest, const ConvertOptions& options);
// Writes n spaces.
void WriteSpaces(BufferedWriter& out, std::uint64_t n);

// Writes one generated file of exactly settings.size bytes into a file just created for it: the
// filler text sized so that the finished document comes as close to that size as it can from below,
// and the document padded to it. A size the type cannot take fails with an Error that names the
// smallest document or the nearest sizes it can take; the file is then removed, as it is on every
// failure. Returns the size of the finished file.
std::uint64_t WriteExactSize(platform::File file, const ContentSettings& settings, const ConvertOptions& options,
                             const RunControl& control);

} // namespace padwright
