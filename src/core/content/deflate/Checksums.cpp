#include "Checksums.h"

#include <zlib.h>

namespace padwright::deflate {

// zlib's: its CRC-32 runs at some 6.5 GB/s on one core here, and the engine checksums each byte
// once, on the thread that deflates it (bench/ccrc32.c compares it with carry-less multiply).
std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
    return std::uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

// zlib's combinations take the length as a z_off_t, 32 bits wide on Windows. A CRC-32 is shifted by
// the length of what follows it, which goes in steps; an Adler-32 needs the length modulo 65,521 alone.
std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    constexpr std::uint64_t kStep = 1u << 30;
    for (; secondLength > kStep; secondLength -= kStep)
        first = std::uint32_t(crc32_combine(first, 0, z_off_t(kStep)));
    return std::uint32_t(crc32_combine(first, second, z_off_t(secondLength)));
}

std::uint32_t Adler32(std::string_view data, std::uint32_t adler) {
    return std::uint32_t(adler32_z(adler, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    return std::uint32_t(adler32_combine(first, second, z_off_t(secondLength % 65521)));
}

} // namespace padwright::deflate
