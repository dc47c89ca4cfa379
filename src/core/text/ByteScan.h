#pragma once

#include <cstdint>
#include <cstring>

// The scans over plain text that look at several bytes at once, each where a benchmark showed the
// byte-by-byte loop to be the cost; each names its benchmark.
namespace padwright {

inline std::uint64_t LoadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

// Whether the eight bytes at p are all ASCII: the ZIP entry's data copies them to UTF-8 as they are
// (bench/convert-throughput.sh, .zip in a single-byte code page).
inline bool IsAsciiWord(const char* p) {
    return (LoadWord(p) & 0x8080808080808080u) == 0;
}

// Whether the eight bytes at p are all printable ASCII (0x20 to 0x7F): the Word 97 text needs no
// look at its table for them (bench/office-binary.sh).
inline bool IsPrintableAsciiWord(const char* p) {
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    constexpr std::uint64_t kSpaces = 0x2020202020202020u;
    const std::uint64_t word = LoadWord(p);
    // No byte above 0x7F, and none below 0x20: subtracting 0x20 from each borrows only there.
    return (word & kHigh) == 0 && ((word - kSpaces) & ~word & kHigh) == 0;
}

// Whether one of the eight bytes at p is a CR or an LF: the end of a short line is found in a few
// steps (bench/convert-throughput.sh, Lines mode, where lines are a few dozen bytes).
inline bool HasLineBreak(const char* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    const std::uint64_t word = LoadWord(p);
    const std::uint64_t cr = word ^ (kOnes * '\r');
    const std::uint64_t lf = word ^ (kOnes * '\n');
    return (((cr - kOnes) & ~cr) | ((lf - kOnes) & ~lf)) & kHigh;
}

// Whether the 64 bytes at p hold one that a verbatim stretch cannot take: a byte with a bit of high
// set, or a CR and an LF that do not pair up. Reads p[64] too. Written so that the compiler checks
// the whole block in a few vector instructions (bench/convert-throughput.sh, the verbatim stretches
// of .zip, .json and .rtf).
inline bool BlockStopsVerbatim(const unsigned char* p, unsigned char high) {
    unsigned char bad = 0;
    for (int i = 0; i < 64; ++i)
        bad |= (p[i] & high) | ((p[i] == '\r') ^ (p[i + 1] == '\n'));
    return bad != 0;
}

} // namespace padwright
