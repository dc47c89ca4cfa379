#include "RandomText.h"

#include "text/Ansi.h"

#include <algorithm>
#include <cstring>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#define PADWRIGHT_VECTOR_PAIRS 1
#endif

namespace padwright {

std::uint64_t SplitMix64(std::uint64_t& state) noexcept {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

Xoshiro256::Xoshiro256(std::uint64_t seed) noexcept {
    for (std::uint64_t& word : m_s)
        word = SplitMix64(seed);
}

void Xoshiro256::jump() noexcept {
    static constexpr std::uint64_t kJump[4] = {0x180ec6d33cfd0abaULL, 0xd5a61266f0c9392cULL, 0xa9582618e03fc9aaULL,
                                               0x39abdc4529b1661cULL};
    std::uint64_t s[4] = {};
    for (const std::uint64_t bits : kJump)
        for (int b = 0; b < 64; ++b) {
            if (bits & (std::uint64_t{1} << b))
                for (int w = 0; w < 4; ++w)
                    s[w] ^= m_s[w];
            next();
        }
    std::memcpy(m_s, s, sizeof(m_s));
}

std::string RandomAlphabet(const AnsiCodec& codec) {
    // Windows-1252 bytes 80 to 9F as code points; 0 where the code page defines none.
    static constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string alphabet;
    auto add = [&](char32_t cp) {
        std::string utf8;
        if (cp < 0x80) {
            utf8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | (cp >> 6));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        }
        const std::string bytes = codec.fromUtf8(utf8);
        // Only characters the code page keeps, as one byte: file length stays the character count.
        if (bytes.size() == 1 &&
            (codec.isUtf8() ? cp < 0x80 : codec.codePoint(static_cast<unsigned char>(bytes[0])) == cp))
            alphabet += bytes[0];
    };
    for (char32_t cp = 0x20; cp < 0x7F; ++cp)
        add(cp);
    for (const char32_t cp : kHigh)
        if (cp != 0)
            add(cp);
    for (char32_t cp = 0xA1; cp <= 0xFF; ++cp)
        if (cp != 0xAD)
            add(cp);
    return alphabet;
}

namespace {

// The next eight characters: a character pair for each 16 bits of a draw.
inline void DrawEight(Xoshiro256& rng, const char* pairs, char* out) noexcept {
    const std::uint64_t x = rng.next();
    std::memcpy(out, pairs + 2 * (x & 0xFFFF), 2);
    std::memcpy(out + 2, pairs + 2 * ((x >> 16) & 0xFFFF), 2);
    std::memcpy(out + 4, pairs + 2 * ((x >> 32) & 0xFFFF), 2);
    std::memcpy(out + 6, pairs + 2 * (x >> 48), 2);
}

#ifdef PADWRIGHT_VECTOR_PAIRS

bool HasVectorPairs() {
    static const bool has = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
    return has;
}

// The eight generators step at once; each 16 bits v of their numbers become a pair: the first
// character is (v x n) >> 16, the second ((v x n) mod 65536 x n) >> 16, which is the pair
// (v x n x n) >> 16 split into its two digits; both are looked up in the 256 letters.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
VectorBlock(Xoshiro256* lanes, const char* letters, std::size_t count, char* out, std::size_t size) {
    // The zero-masked forms of the 64-bit shifts: the plain ones start from an undefined vector,
    // which GCC 12 reports as used uninitialized.
    constexpr __mmask8 kAll = 0xFF;
    alignas(64) std::uint64_t words[4][8];
    for (int lane = 0; lane < 8; ++lane)
        for (int w = 0; w < 4; ++w)
            words[w][lane] = lanes[lane].state()[w];
    __m512i s0 = _mm512_load_si512(words[0]);
    __m512i s1 = _mm512_load_si512(words[1]);
    __m512i s2 = _mm512_load_si512(words[2]);
    __m512i s3 = _mm512_load_si512(words[3]);
    const __m512i low = _mm512_loadu_si512(letters);
    const __m512i lowHigh = _mm512_loadu_si512(letters + 64);
    const __m512i high = _mm512_loadu_si512(letters + 128);
    const __m512i highHigh = _mm512_loadu_si512(letters + 192);
    const __m512i n = _mm512_set1_epi16(static_cast<short>(count));
    for (std::size_t i = 0; i < size; i += 64) {
        const __m512i times5 = _mm512_add_epi64(s1, _mm512_maskz_slli_epi64(kAll, s1, 2));
        const __m512i rotated = _mm512_maskz_rol_epi64(kAll, times5, 7);
        const __m512i v = _mm512_add_epi64(rotated, _mm512_maskz_slli_epi64(kAll, rotated, 3));
        const __m512i t = _mm512_maskz_slli_epi64(kAll, s1, 17);
        s2 = _mm512_xor_si512(s2, s0);
        s3 = _mm512_xor_si512(s3, s1);
        s1 = _mm512_xor_si512(s1, s2);
        s0 = _mm512_xor_si512(s0, s3);
        s2 = _mm512_xor_si512(s2, t);
        s3 = _mm512_maskz_rol_epi64(kAll, s3, 45);

        const __m512i first = _mm512_mulhi_epu16(v, n);
        const __m512i second = _mm512_mulhi_epu16(_mm512_mullo_epi16(v, n), n);
        const __m512i index = _mm512_or_si512(first, _mm512_slli_epi16(second, 8));
        const __m512i below128 = _mm512_permutex2var_epi8(low, index, lowHigh);
        const __m512i above128 = _mm512_permutex2var_epi8(high, index, highHigh);
        _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), below128, above128));
    }
    _mm512_store_si512(words[0], s0);
    _mm512_store_si512(words[1], s1);
    _mm512_store_si512(words[2], s2);
    _mm512_store_si512(words[3], s3);
    for (int lane = 0; lane < 8; ++lane)
        for (int w = 0; w < 4; ++w)
            lanes[lane].state()[w] = words[w][lane];
}
#endif

} // namespace

RandomCharacters::RandomCharacters(std::uint64_t seed, const std::string& alphabet, Method method)
    : m_lanes(kLanes, Xoshiro256(seed)), m_letters(new char[256]), m_block(new char[kBlock]) {
    for (std::size_t lane = 1; lane < kLanes; ++lane) {
        m_lanes[lane] = m_lanes[lane - 1];
        m_lanes[lane].jump();
    }
    const std::string letters = alphabet.empty() ? std::string("0") : alphabet.substr(0, 256);
    m_count = letters.size();
    std::memset(m_letters.get(), letters[0], 256);
    std::memcpy(m_letters.get(), letters.data(), m_count);
#ifdef PADWRIGHT_VECTOR_PAIRS
    if (method == Method::Fastest && HasVectorPairs())
        return;
#else
    (void)method;
#endif
    const std::uint64_t n = m_count;
    m_pairs.reset(new char[2 * 65536]);
    for (std::uint64_t v = 0; v < 65536; ++v) {
        const std::uint64_t pair = (v * n * n) >> 16; // below n x n, as n <= 256
        m_pairs[2 * v] = letters[pair / n];
        m_pairs[2 * v + 1] = letters[pair % n];
    }
}

void RandomCharacters::refill() {
    char* const block = m_block.get();
    m_pos = 0;
#ifdef PADWRIGHT_VECTOR_PAIRS
    if (!m_pairs) {
        VectorBlock(m_lanes.data(), m_letters.get(), m_count, block, kBlock);
        return;
    }
#endif
    // A generator at a time, in locals: the compiler keeps it in registers, as the characters
    // written cannot alias it.
    const char* pairs = m_pairs.get();
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        Xoshiro256 rng = m_lanes[lane];
        for (std::size_t i = 8 * lane; i < kBlock; i += 8 * kLanes)
            DrawEight(rng, pairs, block + i);
        m_lanes[lane] = rng;
    }
}

void RandomCharacters::fill(char* out, std::size_t n) {
    while (n > 0) {
        if (m_pos == kBlock)
            refill();
        const std::size_t k = std::min(n, kBlock - m_pos);
        std::memcpy(out, m_block.get() + m_pos, k);
        m_pos += k;
        out += k;
        n -= k;
    }
}

namespace {

// log2(x) for a whole x >= 1, with 16 fractional bits, in integer arithmetic only: the share of
// random lines, and with it every byte, is then the same on every machine and compiler.
std::uint64_t Log2Q16(std::uint64_t x) {
    int whole = 63;
    while ((x >> whole) == 0)
        --whole;
    std::uint64_t y = whole >= 30 ? x >> (whole - 30) : x << (30 - whole); // [1, 2) with 30 bits
    std::uint64_t result = static_cast<std::uint64_t>(whole) << 16;
    for (int bit = 15; bit >= 0; --bit) {
        y = (y * y) >> 30;
        if (y >= (std::uint64_t{2} << 30)) {
            y >>= 1;
            result |= std::uint64_t{1} << bit;
        }
    }
    return result;
}

} // namespace

std::uint64_t RandomLineShare(int compressibility, std::uint64_t lineChars, std::size_t alphabetSize) {
    // A model of zlib level 6 on this text, all in bits with 16 fractional bits. Deflate codes
    // the random characters with Huffman codes close to their entropy, log2 of (alphabet size x
    // line unit / line characters) each, plus about 0.05 bit lost to whole-bit code lengths;
    // CR and LF cost log2 of the line unit each. A line of the repeated character is one match
    // of earlier text: about 4 bits. Calibrated with zlib 1.2 and 1.3 at level 6 on 1 MiB texts.
    const std::uint64_t m = std::max<std::uint64_t>(lineChars, 1);
    const std::uint64_t unit = m + 2;
    const std::uint64_t n = std::max<std::size_t>(alphabetSize, 2);
    const std::uint64_t perChar = Log2Q16(n * unit) - Log2Q16(m) + 3277;
    const std::uint64_t randomLine = m * perChar + 2 * Log2Q16(unit);
    const std::uint64_t repeatedLine = std::uint64_t{4} << 16;
    const auto r = static_cast<std::uint64_t>(std::clamp(compressibility, 0, 100));
    const std::uint64_t target = (100 - r) * 8 * unit * 65536 / 100; // bits a line may cost
    if (target <= repeatedLine)
        return 0;
    std::uint64_t num = target - repeatedLine;
    std::uint64_t den = randomLine - repeatedLine;
    if (num >= den)
        return std::uint64_t{1} << 32;
    while (den >= (std::uint64_t{1} << 31)) {
        num >>= 1;
        den >>= 1;
    }
    return (num << 32) / den;
}

} // namespace padwright
