#pragma once

#include "DeflateCodes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace padwright {

// A Deflate block of fixed codes for rows that repeat the row before them with a few changes: each
// stretch equal to the bytes one row back becomes a back-reference without a search, and the rest
// stays as literals. It goes between the blocks of a compressor, which must not refer to data it
// has not seen: the stream before begin() ends on a byte, and close() brings it to a byte again.
class DeflateRepeats {
public:
    bool open() const noexcept { return m_open; }
    // Begins a block.
    void begin();
    // The codes of data, as long as previous (the bytes just before it) and at most 32 KiB.
    void row(std::string_view data, std::string_view previous);
    // Ends the block, and an empty stored block after it brings the stream to a byte.
    void close();
    // The bytes of the stream made so far, for the caller to write and clear.
    std::string& output() noexcept { return m_bits.bytes(); }

private:
    void putLiterals(std::string_view bytes);
    void emitSameRun();

    bool m_open = false;
    deflate::BitWriter m_bits;
    std::size_t m_sameRun = 0; // bytes the same as those m_sameDistance back, not yet written
    unsigned m_sameDistance = 0;
};

} // namespace padwright
