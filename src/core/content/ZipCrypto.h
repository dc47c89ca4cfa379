#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// The traditional PKWARE encryption of one ZIP entry ("zipcrypto"): three keys made from the
// password's bytes (UTF-8) and run over the 12-byte header and then the data, as minizip's crypt.h
// has the cipher. The header's first ten bytes are given (random, or drawn from the seed); its last
// two are the check bytes a reader compares after decrypting it: the entry's DOS time, as for an
// entry whose CRC-32 follows its data.
class ZipCrypto {
public:
    static constexpr std::size_t kRandomSize = 10;
    static constexpr std::size_t kHeaderSize = 12;

    ZipCrypto(std::string_view password, std::string_view random, std::uint16_t dosTime);

    // The encrypted header: what comes before the data.
    const std::string& header() const noexcept { return m_header; }
    // Encrypts data into out (resized to its length).
    void encrypt(std::string_view data, std::string& out);

private:
    std::array<unsigned long, 3> m_keys{};
    std::string m_header;
};

} // namespace padwright
