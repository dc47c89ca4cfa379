#pragma once

#include "ContentWriter.h"

#include <cstdint>
#include <optional>
#include <string>

namespace padwright {

// How a document type takes padding after its content.
struct PaddingRule {
    std::uint64_t most = 0;    // the most padding it takes; 0: none at all
    std::uint64_t granule = 1; // its documents are whole multiples of this many bytes
    bool allows(std::uint64_t n) const { return n == 0 || (most > 0 && n <= most && n % granule == 0); }
};

// The padding of the type a file name converts to (the plain text takes none), or nothing for a
// type that cannot be written to an exact size.
std::optional<PaddingRule> ExactSizePadding(const std::filesystem::path& path, const ConversionSwitches& switches);

// The layout in effect on this thread while a document of an exact size is converted: writers that
// are reached through the office automation layer, which knows nothing of it, read it from here.
// Nothing while no such document is being written.
const ConvertOptions* CurrentExactLayout();
class ExactLayoutScope {
public:
    explicit ExactLayoutScope(const ConvertOptions& options);
    ~ExactLayoutScope();
    ExactLayoutScope(const ExactLayoutScope&) = delete;
    ExactLayoutScope& operator=(const ExactLayoutScope&) = delete;

private:
    const ConvertOptions* m_previous;
};

// The padding a writer puts in so that its document, of `natural` bytes without padding, ends at
// exactSize; at most `most` bytes of it. Fails when the document does not fit, and tells the size
// it has without padding to the caller of WriteExactSize, which then sizes the text again.
std::uint64_t PaddingFor(std::uint64_t natural, std::uint64_t exactSize, std::uint64_t most = UINT64_MAX);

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
// failure. The file stays the caller's, as DosyaKaydet leaves it. Returns the size of the finished file.
std::uint64_t WriteExactSize(platform::File& file, const ContentSettings& settings, const ConvertOptions& options,
                             const RunControl& control);

} // namespace padwright
