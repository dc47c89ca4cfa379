/*
 * Encrypts the bytes of a document in place with RC4 under a password and builds the header a
 * reader needs to check that password. The constructor hashes salt and password into a base that
 * every block key is derived from, then encrypts the verifier and stores the finished header.
 * Afterwards encrypt takes data by absolute offset and calls rekey at block changes; both share
 * the current block and the key stream's position.
 */
#include "Rc4CryptoApi.h"

#include "Bytes.h"
#include "Error.h"
#include "content/Cipher.h"
#include "content/ZipAes.h"

#include <QString>
#include <array>
#include <openssl/evp.h>

namespace padwright::office {
namespace {

constexpr std::size_t kKeyBytes = 16; // 128 bits
// fCryptoAPI, and fDocProps: the document's properties are not encrypted (it has none).
constexpr std::uint32_t kFlags = 0x04 | 0x08;
constexpr std::uint32_t kRc4 = 0x6801;
constexpr std::uint32_t kSha1 = 0x8004;
constexpr std::uint32_t kRsaFullProvider = 0x01;
// The provider whose RC4 takes 128-bit keys, which the readers of these documents expect by name.
constexpr std::string_view kProvider = "Microsoft Enhanced Cryptographic Provider v1.0";

[[noreturn]] void Failed(const char* what) {
    throw Error(std::string("The encryption failed: ") + what + ".");
}

std::string Sha1(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha1(), nullptr) != 1)
        Failed("SHA-1");
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string Le32(std::uint32_t v) {
    return Bytes().u32(v).str();
}

} // namespace

struct Rc4CryptoApi::Cipher {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Cipher() { EVP_CIPHER_CTX_free(ctx); }
};

Rc4CryptoApi::Rc4CryptoApi(const Encryption& encryption, std::size_t blockSize)
    : m_cipher(std::make_unique<Cipher>()), m_blockSize(blockSize) {
    if (!m_cipher->ctx)
        Failed("RC4");
    const std::string salt = SaltBytes(16, encryption.saltSeed, "office rc4 salt");
    const QString password = QString::fromStdString(encryption.password);
    // The password enters the hash as UTF-16 code units, two bytes each and without a terminating
    // zero.
    m_base =
        Sha1(salt + std::string(reinterpret_cast<const char*>(password.utf16()), std::size_t(password.size()) * 2));

    // The verifier and its SHA-1 go through one run of the key stream of block 0.
    std::string verifier = SaltBytes(16, encryption.saltSeed, "office rc4 verifier");
    std::string check = verifier + Sha1(verifier);
    // These 36 bytes, 16 of verifier and 20 of hash, stay under one key only while a block holds
    // at least that many.
    encrypt(0, check.data(), check.size());
    m_block = UINT64_MAX;

    Bytes header;
    header.u32(kFlags).u32(0).u32(kRc4).u32(kSha1).u32(kKeyBytes * 8).u32(kRsaFullProvider).u32(0).u32(0);
    header.utf16(kProvider).u16(0);
    Bytes all;
    all.u16(4).u16(2).u32(kFlags).u32(std::uint32_t(header.size())).raw(header);
    all.u32(std::uint32_t(salt.size())).raw(salt).raw(std::string_view(check).substr(0, 16));
    all.u32(20).raw(std::string_view(check).substr(16));
    m_header = all.str();
    OPENSSL_cleanse(verifier.data(), verifier.size());
}

Rc4CryptoApi::~Rc4CryptoApi() {
    OPENSSL_cleanse(m_base.data(), m_base.size());
}

void Rc4CryptoApi::rekey(std::uint64_t block) {
    // The block number is hashed after the base, so each block's key is computed directly, without
    // those before it.
    const std::string key = Sha1(m_base + Le32(std::uint32_t(block))).substr(0, kKeyBytes);
    EVP_CIPHER_CTX* ctx = m_cipher->ctx;
    // The cipher is chosen first and the key given last, since the key is read at the length set
    // in between.
    if (EVP_EncryptInit_ex2(ctx, Rc4(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx, int(kKeyBytes)) != 1 ||
        EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr, nullptr) != 1)
        Failed("RC4");
    m_block = block;
    m_position = block * m_blockSize;
}

void Rc4CryptoApi::encrypt(std::uint64_t at, char* data, std::size_t size) {
    std::array<unsigned char, 1024> skipped{};
    while (size > 0) {
        const std::uint64_t block = at / m_blockSize;
        // The key stream only runs forward: an offset behind the position needs the block's key
        // set again.
        if (block != m_block || at < m_position)
            rekey(block);
        // The key stream up to at, where this call starts inside the block.
        while (m_position < at) {
            // The output is thrown away; only the cipher's advance counts.
            int n = int(std::min<std::uint64_t>(at - m_position, skipped.size()));
            if (EVP_EncryptUpdate(m_cipher->ctx, skipped.data(), &n, skipped.data(), n) != 1)
                Failed("RC4");
            m_position += std::uint64_t(n);
        }
        // Stops at the block's end. With blocks of 512, 100 bytes at 1000 skip 488 bytes of block
        // 1's stream, encrypt 24, then rekey for the other 76.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size, (block + 1) * m_blockSize - at));
        int produced = 0;
        auto* bytes = reinterpret_cast<unsigned char*>(data);
        if (EVP_EncryptUpdate(m_cipher->ctx, bytes, &produced, bytes, int(n)) != 1 || std::size_t(produced) != n)
            Failed("RC4");
        m_position += n;
        at += n;
        data += n;
        size -= n;
    }
}

} // namespace padwright::office
