#include "Checksums.h"

#include <zlib.h>

namespace padwright::deflate {

// zlib's: its CRC-32 runs at some 6.5 GB/s on one core here, and the engine checksums each byte
// once, on the thread that deflates it (bench/ccrc32.c compares it with carry-less multiply).
std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
    return std::uint32_t(crc32_z(crc, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    return std::uint32_t(crc32_combine64(first, second, z_off64_t(secondLength)));
}

std::uint32_t Adler32(std::string_view data, std::uint32_t adler) {
    return std::uint32_t(adler32_z(adler, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::uint32_t Adler32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    return std::uint32_t(adler32_combine64(first, second, z_off64_t(secondLength)));
}

} // namespace padwright::deflate
