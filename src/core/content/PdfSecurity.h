#pragma once

#include "ConvertOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace padwright {

// The standard security handler of a PDF, for a document opened with a password: revision 6
// (AES-256, "aes256") or revision 3 (RC4 with a 128-bit key, "rc4-128"). The owner password is the
// user password. Every primitive (SHA-2, MD5, AES, RC4) is OpenSSL's; the keys, salts and IVs come
// from SaltBytes, drawn from the seed where the file must be reproducible.
class PdfSecurity {
public:
    static constexpr std::string_view kAes256 = "aes256";
    static constexpr std::string_view kRc4 = "rc4-128";

    explicit PdfSecurity(const Encryption& encryption);
    ~PdfSecurity();
    PdfSecurity(const PdfSecurity&) = delete;
    PdfSecurity& operator=(const PdfSecurity&) = delete;

    // What the trailer gains: "/Encrypt<<...>>/ID[<...><...>]".
    const std::string& trailerEntries() const noexcept { return m_trailer; }

    // Encrypts the data of one stream, object by object, as it is written.
    class Stream {
    public:
        Stream(const PdfSecurity& security, std::uint32_t object);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        // The encrypted bytes of data (an AES stream starts with its IV).
        std::string update(std::string_view data);
        // The last bytes: the padding of an AES stream; nothing for RC4.
        std::string finish();

    private:
        struct Cipher;
        std::unique_ptr<Cipher> m_cipher;
        std::string m_pending; // the IV, before the first encrypted bytes
    };

private:
    bool m_aes = false;
    std::string m_key; // the file's key
    std::string m_trailer;
    std::optional<std::uint64_t> m_seed;
    mutable std::uint64_t m_streams = 0; // streams begun, for the IVs drawn from the seed
};

} // namespace padwright
