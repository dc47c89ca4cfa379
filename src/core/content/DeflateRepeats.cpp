#include "DeflateRepeats.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

namespace padwright {
namespace {

// The fixed Huffman codes of Deflate, bit-reversed as the stream holds them, with their lengths:
// literals and lengths (0-287), then the lengths 3 to 258 as symbol, extra bits and their count.
struct FixedCodes {
    std::uint16_t code[288];
    std::uint8_t bits[288];
    std::uint16_t lengthSymbol[259];
    std::uint8_t lengthExtra[259];
    std::uint8_t lengthExtraBits[259];

    static std::uint16_t reversed(unsigned code, int bits) {
        unsigned r = 0;
        for (int i = 0; i < bits; ++i, code >>= 1)
            r = (r << 1) | (code & 1);
        return std::uint16_t(r);
    }

    FixedCodes() {
        for (unsigned s = 0; s < 288; ++s) {
            const auto [first, base, n] = s < 144   ? std::tuple(0u, 0x30u, 8)
                                          : s < 256 ? std::tuple(144u, 0x190u, 9)
                                          : s < 280 ? std::tuple(256u, 0x0u, 7)
                                                    : std::tuple(280u, 0xC0u, 8);
            code[s] = reversed(base + s - first, n);
            bits[s] = std::uint8_t(n);
        }
        static constexpr std::uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr std::uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (unsigned length = 3, i = 0; length <= 258; ++length) {
            while (i + 1 < 29 && kBase[i + 1] <= length)
                ++i;
            lengthSymbol[length] = std::uint16_t(257 + i);
            lengthExtra[length] = std::uint8_t(length - kBase[i]);
            lengthExtraBits[length] = kExtra[i];
        }
    }
};

const FixedCodes& fixedCodes() {
    static const FixedCodes codes;
    return codes;
}

// The distance code of Deflate for a distance of 1 to 32,768: symbol, extra bits and their count.
struct DistanceCode {
    unsigned symbol, extra, extraBits;
};
DistanceCode distanceCode(unsigned distance) {
    if (distance <= 4)
        return {distance - 1, 0, 0};
    const unsigned d = distance - 1;
    const unsigned top = unsigned(std::bit_width(d)) - 1; // d >= 4: top >= 2
    const unsigned extraBits = top - 1;
    const unsigned symbol = 2 * top + ((d >> extraBits) & 1);
    return {symbol, d & ((1u << extraBits) - 1), extraBits};
}

// How many bytes at a and b, up to n, are the same.
std::size_t sameBytes(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return i + std::size_t(std::countr_zero(x ^ y) / 8);
            else
                return i + std::size_t(std::countl_zero(x ^ y) / 8);
        }
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace

void DeflateRepeats::begin() {
    m_bits = 0;
    m_bitCount = 0;
    putBits(0b010, 3); // not the last block; fixed codes
    m_open = true;
}

void DeflateRepeats::row(std::string_view data, std::string_view previous) {
    const std::size_t n = data.size();
    // A stretch that is the same as the bytes n back runs on over the end of data into the next
    // row, which is most often as long: such a stretch is told once for both.
    if (m_sameRun > 0 && m_sameDistance != n)
        emitSameRun();
    m_sameDistance = unsigned(n);
    const FixedCodes& codes = fixedCodes();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t same = sameBytes(data.data() + i, previous.data() + i, n - i);
        m_sameRun += same;
        i += same;
        if (i == n)
            break;
        // A stretch too short for a back-reference lies in data: a longer one is carried over.
        if (m_sameRun < 3) {
            for (std::size_t k = i - m_sameRun; k < i; ++k)
                putBits(codes.code[(unsigned char)data[k]], codes.bits[(unsigned char)data[k]]);
            m_sameRun = 0;
        } else {
            emitSameRun();
        }
        const auto literal = (unsigned char)data[i++];
        putBits(codes.code[literal], codes.bits[literal]);
    }
    if (m_sameRun > 0 && m_sameRun < 3) {
        for (std::size_t k = n - m_sameRun; k < n; ++k)
            putBits(codes.code[(unsigned char)data[k]], codes.bits[(unsigned char)data[k]]);
        m_sameRun = 0;
    }
}

void DeflateRepeats::close() {
    if (m_sameRun > 0)
        emitSameRun();
    const FixedCodes& codes = fixedCodes();
    putBits(codes.code[256], codes.bits[256]);
    putBits(0b000, 3); // not the last block; stored
    while (m_bitCount > 0) {
        m_out += char(m_bits & 0xFF);
        m_bits >>= 8;
        m_bitCount = std::max(m_bitCount - 8, 0);
    }
    m_out.append("\x00\x00\xFF\xFF", 4);
    m_bits = 0;
    m_open = false;
}

void DeflateRepeats::putBits(std::uint32_t bits, int count) {
    m_bits |= std::uint64_t(bits) << m_bitCount;
    m_bitCount += count;
    if (m_bitCount >= 32) {
        const auto word = std::uint32_t(m_bits);
        const char bytes[4] = {char(word), char(word >> 8), char(word >> 16), char(word >> 24)};
        m_out.append(bytes, 4);
        m_bits >>= 32;
        m_bitCount -= 32;
    }
}

// Back-references of 3 to 258 bytes for the stretch of m_sameRun bytes.
void DeflateRepeats::emitSameRun() {
    const FixedCodes& codes = fixedCodes();
    const DistanceCode distance = distanceCode(m_sameDistance);
    const std::uint32_t distanceBits = FixedCodes::reversed(distance.symbol, 5) | (distance.extra << 5);
    const int distanceCount = 5 + int(distance.extraBits);
    std::size_t left = m_sameRun;
    while (left > 0) {
        // Never leave fewer than 3 bytes for the last reference.
        const std::size_t length = left <= 258 ? left : left - 258 < 3 ? left - 3 : 258;
        const unsigned symbol = codes.lengthSymbol[length];
        putBits(codes.code[symbol] | (std::uint32_t(codes.lengthExtra[length]) << codes.bits[symbol]),
                codes.bits[symbol] + codes.lengthExtraBits[length]);
        putBits(distanceBits, distanceCount);
        left -= length;
    }
    m_sameRun = 0;
}

} // namespace padwright
