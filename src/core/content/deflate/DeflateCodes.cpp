/*
 * Builds the fixed Huffman tables once and writes long repeats from them as back-references. The
 * tables hold codes already bit-reversed, so a caller passes them straight to BitWriter.
 */
#include "DeflateCodes.h"

#include <tuple>

namespace padwright::deflate {

FixedCodes::FixedCodes() {
    for (unsigned s = 0; s < 288; ++s) {
        // Codes run on within each range: symbol 285 is 0xC0 + 5 in 8 bits, reversed before
        // storing.
        const auto [first, base, n] = s < 144   ? std::tuple(0u, 0x30u, 8)
                                      : s < 256 ? std::tuple(144u, 0x190u, 9)
                                      : s < 280 ? std::tuple(256u, 0x0u, 7)
                                                : std::tuple(280u, 0xC0u, 8);
        code[s] = std::uint16_t(Reversed(base + s - first, n));
        bits[s] = std::uint8_t(n);
    }
    static constexpr std::uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    // Lengths rise, so i only moves forward: 14 stays at base 13, giving symbol 266 and extra 1 in
    // one bit. Entries 0 to 2 stay unfilled.
    for (unsigned length = 3, i = 0; length <= 258; ++length) {
        while (i + 1 < 29 && kBase[i + 1] <= length)
            ++i;
        lengthSymbol[length] = std::uint16_t(257 + i);
        lengthExtra[length] = std::uint8_t(length - kBase[i]);
        lengthExtraBits[length] = kExtra[i];
    }
}

const FixedCodes& FixedCodes::get() {
    static const FixedCodes codes;
    return codes;
}

void PutFixedMatches(BitWriter& out, std::uint64_t length, unsigned distance) {
    const FixedCodes& codes = FixedCodes::get();
    const DistanceCode d = DistanceCodeOf(distance);
    // Only the Huffman code is reversed; extra bits follow it lowest bit first. Distance 6 is
    // symbol 4, extra 1, six bits in all.
    const std::uint32_t distanceBits = Reversed(d.symbol, 5) | (d.extra << 5);
    const int distanceCount = 5 + int(d.extraBits);
    while (length > 0) {
        // Never leave fewer than 3 bytes for the last reference.
        const unsigned n = length <= 258 ? unsigned(length) : length - 258 < 3 ? unsigned(length - 3) : 258;
        const unsigned symbol = codes.lengthSymbol[n];
        out.put(codes.code[symbol] | (std::uint32_t(codes.lengthExtra[n]) << codes.bits[symbol]),
                codes.bits[symbol] + codes.lengthExtraBits[n]);
        out.put(distanceBits, distanceCount);
        // A length of 260 goes out as 257 and then 3, since 258 would strand 2.
        length -= n;
    }
}

} // namespace padwright::deflate
