#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace padwright::deflate {

// Deflate's codes and bits, for the writers that put back-references into a stream themselves.

// A Huffman code as the stream holds it: its bits reversed, the first bit of the code lowest.
inline std::uint32_t Reversed(unsigned code, int bits) {
    unsigned r = 0;
    for (int i = 0; i < bits; ++i, code >>= 1)
        r = (r << 1) | (code & 1);
    return r;
}

// The fixed Huffman codes, reversed, with their lengths: literals and lengths (0-287), then the
// lengths 3 to 258 as symbol, extra bits and their count.
struct FixedCodes {
    std::uint16_t code[288];
    std::uint8_t bits[288];
    std::uint16_t lengthSymbol[259];
    std::uint8_t lengthExtra[259];
    std::uint8_t lengthExtraBits[259];

    static const FixedCodes& get();

private:
    FixedCodes();
};

// The distance code for a distance of 1 to 32,768: symbol, extra bits and their count.
struct DistanceCode {
    unsigned symbol, extra, extraBits;
};
inline DistanceCode DistanceCodeOf(unsigned distance) {
    if (distance <= 4)
        return {distance - 1, 0, 0};
    const unsigned d = distance - 1;
    const unsigned top = unsigned(std::bit_width(d)) - 1; // d >= 4: top >= 2
    const unsigned extraBits = top - 1;
    const unsigned symbol = 2 * top + ((d >> extraBits) & 1);
    return {symbol, d & ((1u << extraBits) - 1), extraBits};
}

// Bits gathered into bytes, first bit lowest, as Deflate packs them.
class BitWriter {
public:
    void put(std::uint32_t bits, int count) {
        m_bits |= std::uint64_t(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            const auto word = std::uint32_t(m_bits);
            const char bytes[4] = {char(word), char(word >> 8), char(word >> 16), char(word >> 24)};
            m_out.append(bytes, 4);
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    // Ends the current block and brings the stream to a byte with an empty stored block, as a sync
    // flush of zlib does: a compressor may go on from there.
    void syncFlush() {
        put(0b000, 3); // not the last block; stored
        while (m_count > 0) {
            m_out += char(m_bits & 0xFF);
            m_bits >>= 8;
            m_count = m_count > 8 ? m_count - 8 : 0;
        }
        m_bits = 0;
        m_out.append("\x00\x00\xFF\xFF", 4);
    }
    // The whole bytes so far; they are the caller's to write and are gone from here.
    std::string& bytes() noexcept { return m_out; }
    bool aligned() const noexcept { return m_count == 0; }

private:
    std::string m_out;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// Back-references of 3 to 258 bytes for a stretch of length bytes at one distance, in a block of
// fixed codes the caller opened. length is at least 3.
void PutFixedMatches(BitWriter& out, std::uint64_t length, unsigned distance);

} // namespace padwright::deflate
