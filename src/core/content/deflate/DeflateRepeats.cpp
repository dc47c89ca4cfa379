#include "DeflateRepeats.h"

#include <bit>
#include <cstring>

namespace padwright {
namespace {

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
    m_bits.put(0b010, 3); // not the last block; fixed codes
    m_open = true;
}

void DeflateRepeats::putLiterals(std::string_view bytes) {
    const deflate::FixedCodes& codes = deflate::FixedCodes::get();
    for (const char c : bytes)
        m_bits.put(codes.code[(unsigned char)c], codes.bits[(unsigned char)c]);
}

void DeflateRepeats::row(std::string_view data, std::string_view previous) {
    const std::size_t n = data.size();
    // A stretch that is the same as the bytes n back runs on over the end of data into the next
    // row, which is most often as long: such a stretch is told once for both.
    if (m_sameRun > 0 && m_sameDistance != n)
        emitSameRun();
    m_sameDistance = unsigned(n);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t same = sameBytes(data.data() + i, previous.data() + i, n - i);
        m_sameRun += same;
        i += same;
        if (i == n)
            break;
        // A stretch too short for a back-reference lies in data: a longer one is carried over.
        if (m_sameRun < 3) {
            putLiterals(data.substr(i - m_sameRun, m_sameRun));
            m_sameRun = 0;
        } else {
            emitSameRun();
        }
        putLiterals(data.substr(i++, 1));
    }
    if (m_sameRun > 0 && m_sameRun < 3) {
        putLiterals(data.substr(n - m_sameRun));
        m_sameRun = 0;
    }
}

void DeflateRepeats::close() {
    if (m_sameRun > 0)
        emitSameRun();
    const deflate::FixedCodes& codes = deflate::FixedCodes::get();
    m_bits.put(codes.code[256], codes.bits[256]);
    m_bits.syncFlush();
    m_open = false;
}

void DeflateRepeats::emitSameRun() {
    deflate::PutFixedMatches(m_bits, m_sameRun, m_sameDistance);
    m_sameRun = 0;
}

} // namespace padwright
