/*
 * Encrypts an Office package with the Agile scheme of MS-OFFCRYPTO and puts the result, a compound
 * file, in place of the original. A 32-byte secret key encrypts the package segment by segment;
 * the password, salted and spun, only yields the keys that wrap this secret key and a verifier.
 * Each encrypted segment goes both to the compound file and into a running HMAC. The XML
 * description carries that HMAC, so its stream can be built only after the last segment, and the
 * commit comes after every write.
 */
#include "AgileEncryption.h"

#include "CompoundFile.h"
#include "Error.h"
#include "content/Cipher.h"
#include "content/ZipAes.h"
#include "files/ReplacementFile.h"

#include <QString>
#include <array>
#include <cerrno>
#include <fstream>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/evp.h>

namespace padwright::office {
namespace {

// A multiple of the 16-byte AES block, so that cutting the package here leaves whole blocks for
// AesCbc. It is also the least size the package is padded to.
constexpr std::size_t kSegment = 4096;
// The XML below repeats this number as literal text in spinCount; the two must change together, or
// the password no longer leads to the same keys.
constexpr int kSpinCount = 100000;
constexpr std::size_t kInfoSize = 4096; // a stream of a compound file here takes at least this much

// The block keys of MS-OFFCRYPTO 2.3.4.11 and 2.3.4.14.
constexpr char kVerifierInputBlock[] = "\xfe\xa7\xd2\x76\x3b\x4b\x9e\x79";
constexpr char kVerifierValueBlock[] = "\xd7\xaa\x0f\x6d\x30\x61\x34\x4e";
constexpr char kKeyValueBlock[] = "\x14\x6e\x0b\xe7\xab\xac\xd0\xd6";
constexpr char kHmacKeyBlock[] = "\x5f\xb2\xad\x01\x0c\xb9\xe1\xf6";
constexpr char kHmacValueBlock[] = "\xa0\x67\x7f\x02\xb2\x2c\x84\x33";

[[noreturn]] void Failed(const char* what) {
    throw Error(std::string("The Office encryption failed: ") + what + ".");
}

std::string Sha512(std::string_view data) {
    std::array<unsigned char, 64> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_sha512(), nullptr) != 1)
        Failed("SHA-512");
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

// Low byte first, whatever the machine's own order: 4096 gives 00 10 00 00.
std::string Le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

std::string Le64(std::uint64_t v) {
    return Le32(std::uint32_t(v)) + Le32(std::uint32_t(v >> 32));
}

// AES-256 in CBC mode over whole blocks, without padding.
std::string AesCbc(std::string_view key, std::string_view iv, std::string_view data) {
    std::optional<std::string> out = EncryptOnce(EVP_aes_256_cbc(), key, iv, data);
    if (!out)
        Failed("AES");
    return std::move(*out);
}

// HMAC-SHA512 of the encrypted package as it is written.
class Hmac {
public:
    explicit Hmac(std::string_view key) {
        m_algorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        // A failed fetch leaves m_ctx null as well, so the one test below covers both steps.
        m_ctx = m_algorithm ? EVP_MAC_CTX_new(m_algorithm) : nullptr;
        // The parameter only points at this array, which must therefore live until EVP_MAC_init
        // has read it; length 0 lets OpenSSL measure the string.
        char digest[] = "SHA512";
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     OSSL_PARAM_construct_end()};
        if (!m_ctx || EVP_MAC_init(m_ctx, reinterpret_cast<const unsigned char*>(key.data()), key.size(), params) != 1)
            Failed("HMAC");
    }
    ~Hmac() {
        EVP_MAC_CTX_free(m_ctx);
        EVP_MAC_free(m_algorithm);
    }
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;
    void update(std::string_view data) {
        if (EVP_MAC_update(m_ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
            Failed("HMAC");
    }
    // Ends the computation, so it is called once, after the last update. The 64 bytes of SHA-512
    // are four AES blocks and can go through AesCbc unpadded.
    std::string final() {
        std::array<unsigned char, 64> out{};
        std::size_t length = 0;
        if (EVP_MAC_final(m_ctx, out.data(), &length, out.size()) != 1)
            Failed("HMAC");
        return std::string(reinterpret_cast<const char*>(out.data()), length);
    }

private:
    EVP_MAC* m_algorithm = nullptr;
    EVP_MAC_CTX* m_ctx = nullptr;
};

// Leaves the element open: the caller adds further attributes or the closing "/>". The fixed
// saltSize holds only for 16-byte salts.
std::string KeyData(const char* attributes, std::string_view salt) {
    return std::string(attributes) +
           " saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
           "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
           "hashAlgorithm=\"SHA512\" saltValue=\"" +
           Base64(salt) + "\"";
}

} // namespace

void EncryptOfficePackage(const std::filesystem::path& path, const Encryption& encryption) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Error::fromErrno(Error::Kind::CannotOpen, path, errno ? errno : EIO);
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw Error(Error::Kind::CannotOpen, path, ec.message());

    // Three of the values below have the same length and all share the seed, so the label is what
    // tells the requests apart.
    const auto random = [&encryption](std::size_t n, const char* label) {
        return SaltBytes(n, encryption.saltSeed, label);
    };
    const std::string secretKey = random(32, "office secret key");
    const std::string keySalt = random(16, "office key salt");
    const std::string passwordSalt = random(16, "office password salt");
    const std::string hmacKey = random(64, "office hmac key");
    const std::string verifierInput = random(16, "office verifier");

    // The key of the password: SHA-512 of the salt and the UTF-16 password, then spun.
    const QString password = QString::fromStdString(encryption.password);
    // size() counts UTF-16 units, not characters, hence twice as many bytes: a character outside
    // the basic plane takes 2 units, 4 bytes.
    std::string h = Sha512(
        passwordSalt + std::string(reinterpret_cast<const char*>(password.utf16()), std::size_t(password.size()) * 2));
    // Each round hashes 68 bytes, the counter first and then the previous hash. The rounds build
    // on each other, so neither their order nor the counter's place can change.
    for (int i = 0; i < kSpinCount; ++i)
        h = Sha512(Le32(std::uint32_t(i)) + h);
    // One spun hash gives a different key for each block; the 64-byte digest is cut to the 32
    // bytes of an AES-256 key.
    const auto passwordKey = [&h](const char* block) { return Sha512(h + std::string(block, 8)).substr(0, 32); };
    const auto integrityIv = [&keySalt](const char* block) {
        return Sha512(keySalt + std::string(block, 8)).substr(0, 16);
    };

    // The package, padded to whole blocks and to the least a stream of the compound file takes.
    const std::uint64_t data = (std::max<std::uint64_t>(size, kSegment) + 15) / 16 * 16;
    ReplacementFile file(path);
    // The stream sizes are stated before anything is written, and the writes below come to exactly
    // these, in this order. The 8 is the length field ahead of the data.
    CompoundFileWriter cfb(file.writer(), {{"EncryptedPackage", 8 + data}, {"EncryptionInfo", kInfoSize}}, {});
    Hmac hmac(hmacKey);
    // The true size, not the padded one, so that a reader can drop the padding after decrypting.
    const std::string length = Le64(size);
    cfb.write(length);
    hmac.update(length);
    std::string segment(kSegment, '\0');
    // A package of 5000 bytes is padded to 5008: the first pass takes 4096 bytes, the second 912,
    // which is 57 whole blocks.
    for (std::uint64_t done = 0, index = 0; done < data; done += kSegment, ++index) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kSegment, data - done));
        // Zeroed anew each time, so that a short read leaves zeros behind it and not bytes of the
        // previous segment.
        segment.assign(n, '\0');
        in.read(segment.data(), std::streamsize(n));
        if (in.bad())
            throw Error::fromErrno(Error::Kind::CannotRead, path, errno ? errno : EIO);
        in.clear(); // past the end of the package: the padding stays zero
        // The IV comes from the salt and the segment's number, so each segment can be decrypted
        // without the ones before it.
        const std::string encrypted =
            AesCbc(secretKey, Sha512(keySalt + Le32(std::uint32_t(index))).substr(0, 16), segment);
        cfb.write(encrypted);
        hmac.update(encrypted);
    }
    cfb.endStream();

    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
        "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
        "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">" +
        KeyData("<keyData", keySalt) + "/><dataIntegrity encryptedHmacKey=\"" +
        Base64(AesCbc(secretKey, integrityIv(kHmacKeyBlock), hmacKey)) + "\" encryptedHmacValue=\"" +
        Base64(AesCbc(secretKey, integrityIv(kHmacValueBlock), hmac.final())) +
        "\"/><keyEncryptors><keyEncryptor uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">" +
        KeyData("<p:encryptedKey spinCount=\"100000\"", passwordSalt) + " encryptedVerifierHashInput=\"" +
        Base64(AesCbc(passwordKey(kVerifierInputBlock), passwordSalt, verifierInput)) +
        "\" encryptedVerifierHashValue=\"" +
        Base64(AesCbc(passwordKey(kVerifierValueBlock), passwordSalt, Sha512(verifierInput))) +
        "\" encryptedKeyValue=\"" + Base64(AesCbc(passwordKey(kKeyValueBlock), passwordSalt, secretKey)) +
        "\"/></keyEncryptor></keyEncryptors></encryption>";
    // Version 4.4 and the flag of Agile encryption, then the description, padded with white space.
    std::string info = std::string("\x04\x00\x04\x00\x40\x00\x00\x00", 8) + xml;
    // Must come before the padding: the subtraction below is unsigned and would wrap for a longer
    // description.
    if (info.size() > kInfoSize)
        Failed("the description is too long");
    info.append(kInfoSize - info.size(), ' ');
    cfb.write(info);
    cfb.endStream();
    cfb.finish();
    // This stream still holds the file that is about to be replaced, and Windows can refuse to
    // replace an open file.
    in.close();
    file.commit();
}

} // namespace padwright::office
