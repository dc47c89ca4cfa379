#pragma once

#include "ConvertOptions.h"
#include "ZipWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// The encryption of an OpenDocument package with a password, as its manifest describes it: each
// entry but the mimetype and the manifest deflated, then in AES-256-CBC with a key of its own
// (PBKDF2 with HMAC-SHA1, 100,000 rounds, over the SHA-256 of the UTF-8 password, and a salt of the
// entry's), its IV its own too; the SHA-256 of its first 1,024 deflated bytes lets a reader check
// the password. The padding of the last block is PKCS #7, one form of the W3C padding the manifest's
// algorithm names. Every primitive is OpenSSL's; the salts and IVs come from SaltBytes.
class OpenDocumentSealer final : public EntrySealer {
public:
    explicit OpenDocumentSealer(const Encryption& encryption);
    ~OpenDocumentSealer() override;
    OpenDocumentSealer(const OpenDocumentSealer&) = delete;
    OpenDocumentSealer& operator=(const OpenDocumentSealer&) = delete;

    void begin(std::string_view name) override;
    std::string update(std::string_view deflated) override;
    std::string finish(std::uint64_t plainSize) override;

    // What the manifest's file entry of a sealed entry holds after its media type: its size and
    // its encryption data, up to the end of the element. Empty for an entry that is not sealed.
    std::string manifestEntry(std::string_view name) const;

private:
    struct Sealed {
        std::string name, salt, iv, checksum;
        std::uint64_t size = 0;
    };
    struct Cipher;
    std::unique_ptr<Cipher> m_cipher;
    std::string m_startKey;
    std::optional<std::uint64_t> m_seed;
    std::vector<Sealed> m_entries;
    std::string m_head; // the first deflated bytes of the entry being sealed, for its checksum
};

} // namespace padwright
