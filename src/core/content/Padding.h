#pragma once

#include "ConvertOptions.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace padwright {

class BufferedWriter;

// How a document type takes padding after its content.
struct PaddingRule {
    std::uint64_t most = 0;    // the most padding it takes; 0: none at all
    std::uint64_t granule = 1; // its documents are whole multiples of this many bytes
    // A type whose last line is cut short at the size (a text of lines): any size from its smallest on.
    bool cutsLastLine = false;
    std::uint64_t least = 0; // the least padding it takes, where it takes any
    // A type whose text is always compressed (filler shrinks a thousandfold): its text is never
    // longer than the size, and padding takes the rest.
    bool boundedText = false;
    constexpr bool allows(std::uint64_t n) const {
        return n == 0 || (most > 0 && n >= least && n <= most && n % granule == 0);
    }
};

// The padding a writer puts in so that its document, of `natural` bytes without padding, ends at
// exactSize; at most `most` bytes of it. Fails with an Error of kind CannotPad, which carries
// `natural`, when the document does not fit.
std::uint64_t PaddingFor(std::uint64_t natural, std::uint64_t exactSize, std::uint64_t most = UINT64_MAX);

// The padding a converter writes before its last `rest` bytes so that its document ends at
// options.exactSize (0 without one). Fails when the document is larger already.
std::uint64_t PaddingBefore(const BufferedWriter& out, std::uint64_t rest, const ConvertOptions& options);
// Writes n spaces.
void WriteSpaces(BufferedWriter& out, std::uint64_t n);
// Writes n bytes of the fill character on a line that stands at column, broken by eol wherever a
// line reaches width bytes and more than eol's bytes are left, so that every line holds fill.
void WritePaddingLines(BufferedWriter& out, std::uint64_t n, std::size_t column, std::size_t width, char fill,
                       std::string_view eol);
// Writes n bytes of XML and HTML comments ("<!--", spaces, "-->"), each at most 64 KiB; fewer than
// the 7 bytes of an empty comment are spaces.
void WriteCommentPadding(BufferedWriter& out, std::uint64_t n);

} // namespace padwright
