#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

// The AES-256 encryption of one ZIP entry as WinZip's AE-2 has it: keys derived from the password
// and a 16-byte salt (PBKDF2 with HMAC-SHA1, 1,000 rounds), the data in AES counter mode with a
// little-endian counter from 1, and an HMAC-SHA1 of the encrypted data, cut to 10 bytes, after it.
// Every primitive is OpenSSL's.
class ZipAes {
public:
    static constexpr std::size_t kSaltSize = 16;
    static constexpr std::size_t kMacSize = 10;
    // What the entry's data gains: the salt and the password check before it, the MAC after it.
    static constexpr std::size_t kOverhead = kSaltSize + 2 + kMacSize;

    ZipAes(std::string_view password, std::string_view salt);
    ~ZipAes();
    ZipAes(const ZipAes&) = delete;
    ZipAes& operator=(const ZipAes&) = delete;

    // The salt and the two bytes that check the password: what comes before the data.
    const std::string& header() const noexcept { return m_header; }
    // Encrypts data into out (resized to its length) and adds it to the MAC.
    void encrypt(std::string_view data, std::string& out);
    // The MAC of everything encrypted: what comes after the data.
    std::string mac();

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::string m_header;
};

// size random bytes from OpenSSL's generator, or, with a seed (SOURCE_DATE_EPOCH set), bytes drawn
// from the seed and the label, the same on every run: a salt or IV of a reproducible file.
std::string SaltBytes(std::size_t size, const std::optional<std::uint64_t>& seed, std::string_view label);

} // namespace padwright
