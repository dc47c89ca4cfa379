#pragma once

#include <cstdint>
#include <string_view>

namespace padwright::deflate {

// The checksums of Deflate's wrappers: CRC-32 (ZIP, gzip) and Adler-32 (zlib), each continued
// from an earlier value, and the checksum of two stretches joined, from the checksum of each and
// the length of the second, for stretches checksummed apart or repeated.
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);
std::uint32_t Adler32(std::string_view data, std::uint32_t adler = 1);
std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength);

// The checksum of `times` repeats of a stretch of `length` bytes whose checksum is `check`, by
// doubling: some 2 log2(times) combinations, whatever the number of bytes.
template <class Combine>
std::uint32_t Repeated(Combine combine, std::uint32_t empty, std::uint32_t check, std::uint64_t length,
                       std::uint64_t times) {
    std::uint32_t result = empty;
    for (; times > 0; times >>= 1) {
        if (times & 1)
            result = combine(result, check, length);
        if (times > 1) {
            check = combine(check, check, length);
            length *= 2;
        }
    }
    return result;
}

} // namespace padwright::deflate
