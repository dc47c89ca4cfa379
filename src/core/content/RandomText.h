#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace padwright {

class AnsiCodec;

// xoshiro256** seeded through splitmix64: the same seed gives the same numbers everywhere.
class Xoshiro256 {
public:
    explicit Xoshiro256(std::uint64_t seed) noexcept;
    // Moves on by 2^128 numbers: the start of a stream that the others do not reach.
    void jump() noexcept;
    // The four words of the state, for a vector of generators.
    std::uint64_t* state() noexcept { return m_s; }
    std::uint64_t next() noexcept {
        const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }
    std::uint64_t m_s[4];
};

// One step of splitmix64: advances the state and returns the next output.
std::uint64_t SplitMix64(std::uint64_t& state) noexcept;

// The printable characters of Windows-1252 (space to "~", the defined letters and signs of 80 to 9F,
// A1 to FF without the soft hyphen) that the code page keeps as one byte each, in byte order.
std::string RandomAlphabet(const AnsiCodec& codec);

// An endless stream of characters drawn evenly from an alphabet of at most 256 single-byte
// characters. Eight generators side by side, each 2^128 numbers on from the one before, take
// turns: every 64-bit number gives eight characters, two per 16 bits. The 16 bits v are scaled
// onto the n x n pairs of the alphabet, (v x n x n) >> 16, so that either character of a pair is
// each of the alphabet's within n/65536 of evenly. The characters are made a block at a time: with
// AVX-512 the eight generators step at once and the pairs are worked out sixty-four characters at
// once; elsewhere one generator after another, the pairs looked up in a table of all 65536. Both
// give the same characters.
class RandomCharacters {
public:
    enum class Method { Fastest, Table };
    RandomCharacters(std::uint64_t seed, const std::string& alphabet, Method method = Method::Fastest);
    // The next n characters of the stream.
    void fill(char* out, std::size_t n);

private:
    void refill();

    static constexpr std::size_t kLanes = 8;
    static constexpr std::size_t kBlock = 4096; // characters made at once; a multiple of 8 x kLanes
    std::vector<Xoshiro256> m_lanes;
    std::unique_ptr<char[]> m_letters; // the alphabet, padded to 256 with its first character
    std::size_t m_count = 0;           // characters in the alphabet
    std::unique_ptr<char[]> m_pairs;   // without AVX-512: 65536 pairs, by the 16 bits that pick them
    std::unique_ptr<char[]> m_block;   // characters made and not yet handed out, from m_pos
    std::size_t m_pos = kBlock;
};

// The share of lines that hold random characters (the others repeat one character) for text
// of which zlib at level 6 removes about `compressibility` percent, with lines of `lineChars`
// characters and CR LF. A fraction of 2^32.
std::uint64_t RandomLineShare(int compressibility, std::uint64_t lineChars, std::size_t alphabetSize);

} // namespace padwright
