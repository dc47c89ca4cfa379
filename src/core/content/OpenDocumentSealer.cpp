/*
 * Encrypts the entries of a package one at a time and keeps what a reader needs to decrypt them.
 * The constructor hashes the password once; then, for each entry, begin() derives a key and starts
 * the cipher, update() turns deflated pieces into ciphertext, and finish() flushes the last block
 * and completes the record. One cipher context and one head buffer serve the entry in progress, so
 * entries cannot overlap. manifestEntry() reads the records, so an entry's size and checksum are
 * there only after its finish().
 */
#include "OpenDocumentSealer.h"

#include "Cipher.h"
#include "Error.h"
#include "ZipAes.h"

#include <array>
#include <openssl/evp.h>

namespace padwright {
namespace {

// manifestEntry() spells out this count and the key size as literal text; change them together, or
// readers derive another key.
constexpr int kRounds = 100000;
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kChecked = 1024; // the deflated bytes the checksum covers

[[noreturn]] void Failed(const char* what) {
    throw Error(std::string("The OpenDocument encryption failed: ") + what + ".");
}

// Returns the 32 raw bytes, not hex: they serve as PBKDF2 input and, in Base64, as the manifest's
// checksum.
std::string Sha256(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha256(), nullptr) != 1)
        Failed("SHA-256");
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

} // namespace

struct OpenDocumentSealer::Cipher {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Cipher() { EVP_CIPHER_CTX_free(ctx); }
};

OpenDocumentSealer::OpenDocumentSealer(const Encryption& encryption)
    : m_cipher(std::make_unique<Cipher>()), m_startKey(Sha256(encryption.password)), m_seed(encryption.saltSeed) {
    if (!m_cipher->ctx)
        Failed("AES");
}

OpenDocumentSealer::~OpenDocumentSealer() {
    OPENSSL_cleanse(m_startKey.data(), m_startKey.size());
}

void OpenDocumentSealer::begin(std::string_view name) {
    Sealed& e = m_entries.emplace_back();
    e.name = name;
    e.salt = SaltBytes(16, m_seed, "odf salt " + e.name);
    e.iv = SaltBytes(16, m_seed, "odf iv " + e.name);
    std::array<unsigned char, kKeySize> key{};
    // The password input here is its SHA-256, the start key the manifest declares, not the
    // password itself.
    if (PKCS5_PBKDF2_HMAC_SHA1(m_startKey.data(), int(m_startKey.size()),
                               reinterpret_cast<const unsigned char*>(e.salt.data()), int(e.salt.size()), kRounds,
                               int(key.size()), key.data()) != 1 ||
        EVP_EncryptInit_ex2(m_cipher->ctx, EVP_aes_256_cbc(), key.data(),
                            reinterpret_cast<const unsigned char*>(e.iv.data()), nullptr) != 1)
        Failed("AES");
    // The context holds its own key schedule by now, so the local copy can go.
    OPENSSL_cleanse(key.data(), key.size());
    m_head.clear();
}

std::string OpenDocumentSealer::update(std::string_view deflated) {
    // With 1,000 bytes held, a piece of 100 adds only its first 24; later pieces add nothing.
    if (m_head.size() < kChecked)
        m_head.append(deflated.substr(0, kChecked - m_head.size()));
    // CBC puts out whole blocks and holds back up to 15 bytes, so a call can return more or less
    // than it was given: 20 bytes first give 16 and leave 4, and a further 12 then give 16.
    std::string out(deflated.size() + 16, '\0');
    int n = 0;
    if (EVP_EncryptUpdate(m_cipher->ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(deflated.data()), int(deflated.size())) != 1)
        Failed("AES");
    out.resize(std::size_t(n));
    return out;
}

std::string OpenDocumentSealer::finish(std::uint64_t plainSize) {
    // Padding adds 1 to 16 bytes, so one block comes out: 4 held bytes get 12 more, and an entry
    // of whole blocks gets a block of padding.
    std::string out(16, '\0');
    int n = 0;
    if (EVP_EncryptFinal_ex(m_cipher->ctx, reinterpret_cast<unsigned char*>(out.data()), &n) != 1)
        Failed("AES");
    out.resize(std::size_t(n));
    Sealed& e = m_entries.back();
    e.size = plainSize;
    e.checksum = Sha256(m_head);
    return out;
}

std::string OpenDocumentSealer::manifestEntry(std::string_view name) const {
    // The text starts inside the open file-entry tag, with a space before its first attribute.
    for (const Sealed& e : m_entries)
        if (e.name == name)
            return R"( manifest:size=")" + std::to_string(e.size) +
                   R"("><manifest:encryption-data manifest:checksum-type=")"
                   R"(urn:oasis:names:tc:opendocument:xmlns:manifest:1.0#sha256-1k" manifest:checksum=")" +
                   Base64(e.checksum) +
                   R"("><manifest:algorithm manifest:algorithm-name="http://www.w3.org/2001/04/xmlenc#aes256-cbc" )"
                   R"(manifest:initialisation-vector=")" +
                   Base64(e.iv) +
                   R"("/><manifest:start-key-generation )"
                   R"(manifest:start-key-generation-name="http://www.w3.org/2000/09/xmldsig#sha256" )"
                   R"(manifest:key-size="32"/><manifest:key-derivation manifest:key-derivation-name="PBKDF2" )"
                   R"(manifest:key-size="32" manifest:iteration-count="100000" manifest:salt=")" +
                   Base64(e.salt) + R"("/></manifest:encryption-data></manifest:file-entry>)";
    return {};
}

} // namespace padwright
