/*
 * Encrypts one ZIP entry's data as a stream and authenticates the ciphertext. The constructor
 * stretches password and salt into an AES key, an HMAC key and two check bytes. encrypt() then
 * XORs the data with key stream that State makes in batches, and feeds the result to the HMAC.
 * Stream position and HMAC carry on from call to call, so data must come in file order, and mac()
 * once, after the last of it.
 */
#include "ZipAes.h"

#include "Error.h"

#include <array>
#include <cstring>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace padwright {
namespace {

constexpr std::size_t kKeySize = 32;
constexpr int kRounds = 1000;
constexpr std::size_t kBlock = 16;
constexpr std::size_t kBlocksAtOnce = 1024; // key stream made 16 KiB at a time

[[noreturn]] void Failed(const char* what) {
    throw Error(std::string("The encryption failed: ") + what + ".");
}

} // namespace

struct ZipAes::State {
    EVP_CIPHER_CTX* cipher = nullptr;
    EVP_MAC* macAlgorithm = nullptr;
    EVP_MAC_CTX* mac = nullptr;
    // The counter of the last block made; refill adds 1 before using it, so 0 here makes the first
    // block's 1.
    std::array<unsigned char, kBlock> counter{};
    std::string stream; // key stream not used yet
    // Equal to the size of the empty stream at first, so the first encrypt of any data refills.
    std::size_t streamUsed = 0;

    // Also runs when the ZipAes constructor throws halfway, as m_state is complete by then;
    // OpenSSL's free functions accept null.
    ~State() {
        EVP_CIPHER_CTX_free(cipher);
        EVP_MAC_CTX_free(mac);
        EVP_MAC_free(macAlgorithm);
    }

    void refill() {
        std::string blocks(kBlock * kBlocksAtOnce, '\0');
        // Adding 1 carries into the next byte while a byte wraps to 0: FF 00 becomes 00 01.
        for (std::size_t b = 0; b < kBlocksAtOnce; ++b) {
            // The counter is little-endian, and the first block's is 1.
            for (unsigned char& byte : counter)
                if (++byte != 0)
                    break;
            std::memcpy(blocks.data() + b * kBlock, counter.data(), kBlock);
        }
        stream.resize(blocks.size());
        int produced = 0;
        if (EVP_EncryptUpdate(cipher, reinterpret_cast<unsigned char*>(stream.data()), &produced,
                              reinterpret_cast<const unsigned char*>(blocks.data()), int(blocks.size())) != 1 ||
            std::size_t(produced) != blocks.size())
            Failed("AES");
        streamUsed = 0;
    }
};

ZipAes::ZipAes(std::string_view password, std::string_view salt) : m_state(std::make_unique<State>()) {
    // Bytes 0 to 31 are the AES key, 32 to 63 the HMAC key, 64 and 65 the password check.
    std::array<unsigned char, 2 * kKeySize + 2> keys{};
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), int(password.size()),
                               reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), kRounds,
                               int(keys.size()), keys.data()) != 1)
        Failed("PBKDF2");
    State& s = *m_state;
    s.cipher = EVP_CIPHER_CTX_new();
    // The counter mode is WinZip's own (little-endian): the blocks of counters are encrypted as they are.
    if (!s.cipher || EVP_EncryptInit_ex(s.cipher, EVP_aes_256_ecb(), nullptr, keys.data(), nullptr) != 1)
        Failed("AES");
    EVP_CIPHER_CTX_set_padding(s.cipher, 0);
    s.macAlgorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    s.mac = s.macAlgorithm ? EVP_MAC_CTX_new(s.macAlgorithm) : nullptr;
    char digest[] = "SHA1";
    // A size of 0 lets OpenSSL take the length of the string itself.
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (!s.mac || EVP_MAC_init(s.mac, keys.data() + kKeySize, kKeySize, params) != 1)
        Failed("HMAC");
    m_header.assign(salt);
    m_header.append(reinterpret_cast<const char*>(keys.data() + 2 * kKeySize), 2);
    // The cipher and the MAC hold their keys by now, so this copy can be wiped.
    OPENSSL_cleanse(keys.data(), keys.size());
}

ZipAes::~ZipAes() = default;

void ZipAes::encrypt(std::string_view data, std::string& out) {
    State& s = *m_state;
    out.resize(data.size());
    for (std::size_t i = 0; i < data.size();) {
        if (s.streamUsed == s.stream.size())
            s.refill();
        // With 384 bytes of stream left, 1,000 bytes of data take those 384, then 616 of a new
        // batch.
        const std::size_t n = std::min(data.size() - i, s.stream.size() - s.streamUsed);
        for (std::size_t k = 0; k < n; ++k)
            out[i + k] = char(data[i + k] ^ s.stream[s.streamUsed + k]);
        s.streamUsed += n;
        i += n;
    }
    if (EVP_MAC_update(s.mac, reinterpret_cast<const unsigned char*>(out.data()), out.size()) != 1)
        Failed("HMAC");
}

// Ends the HMAC and keeps the first 10 of its 20 bytes.
std::string ZipAes::mac() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> full{};
    std::size_t length = 0;
    if (EVP_MAC_final(m_state->mac, full.data(), &length, full.size()) != 1 || length < kMacSize)
        Failed("HMAC");
    return std::string(reinterpret_cast<const char*>(full.data()), kMacSize);
}

// With a seed, equal labels give equal bytes, so a caller must use a new label for each salt.
std::string SaltBytes(std::size_t size, const std::optional<std::uint64_t>& seed, std::string_view label) {
    std::string bytes(size, '\0');
    if (!seed) {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(size)) != 1)
            Failed("no random bytes");
        return bytes;
    }
    // SHA-256 of the seed, the label and a block number, as many blocks as it takes.
    for (std::size_t block = 0; block * 32 < size; ++block) {
        // The zero bytes keep the parts apart: without them label "e1" with block 0 and label "e"
        // with block 10 would both end in "e10".
        std::string input = std::to_string(*seed) + '\0' + std::string(label) + '\0' + std::to_string(block);
        std::array<unsigned char, 32> digest{};
        unsigned int length = 0;
        if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
            Failed("SHA-256");
        // The last digest is cut: 40 bytes take 32 of the first and 8 of the second.
        std::memcpy(bytes.data() + block * 32, digest.data(), std::min<std::size_t>(32, size - block * 32));
    }
    return bytes;
}

} // namespace padwright
