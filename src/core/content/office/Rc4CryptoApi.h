#pragma once

#include "content/ConvertOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace padwright::office {

// The methods of --encryption the Word and Excel 97-2003 types take.
inline constexpr std::string_view kRc4CryptoApiEncryptions[] = {"rc4-cryptoapi"};

// RC4 CryptoAPI encryption, as Office 97-2003 documents carry it: a 128-bit RC4 key for each block
// of a stream (its number after the SHA-1 of the salt and the UTF-16 password, through SHA-1 again),
// so a reader can start anywhere; a random verifier and its SHA-1, encrypted with the key of block
// 0, check the password. SHA-1 and RC4 are OpenSSL's; the salt and verifier come from SaltBytes.
class Rc4CryptoApi {
public:
    // blockSize: 512 for a Word document's streams, 1024 for a workbook's.
    Rc4CryptoApi(const Encryption& encryption, std::size_t blockSize);
    ~Rc4CryptoApi();
    Rc4CryptoApi(const Rc4CryptoApi&) = delete;
    Rc4CryptoApi& operator=(const Rc4CryptoApi&) = delete;

    // The version, the encryption header and the verifier, as they open a Word document's table
    // stream and follow the type of an Excel workbook's FILEPASS record.
    const std::string& header() const noexcept { return m_header; }

    // Encrypts size bytes at data in place, as the bytes at offset at of a stream. Fastest when each
    // call goes on where the one before ended.
    void encrypt(std::uint64_t at, char* data, std::size_t size);

private:
    void rekey(std::uint64_t block);

    struct Cipher;
    std::unique_ptr<Cipher> m_cipher;
    std::string m_base; // SHA-1 of the salt and the password
    std::string m_header;
    std::size_t m_blockSize;
    std::uint64_t m_block = UINT64_MAX; // whose key the cipher holds
    std::uint64_t m_position = 0;       // the offset in the stream the key stream has reached
};

} // namespace padwright::office
