/*
 * Builds a PDF's encryption dictionary and encrypts its streams, with AES-256 (revision 6) or
 * 128-bit RC4 (revision 3). The constructor settles the file key, derives the password entries
 * from it or for it, and leaves the finished trailer text in m_trailer. Each Stream then sets up
 * its own cipher context from the file key, which AES uses as it is and RC4 mixes with the object
 * number. Its update() takes the data in pieces and finish() ends it; under AES the IV goes out
 * ahead of the first ciphertext.
 */
#include "PdfSecurity.h"

#include "Cipher.h"
#include "Error.h"
#include "ZipAes.h"

#include <array>
#include <cstring>
#include <openssl/evp.h>

namespace padwright {
namespace {

// The padding of a revision-3 password (ISO 32000-1, 7.6.3.3).
constexpr unsigned char kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                        0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                        0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
// Every permission: a reader may print, copy and change the document once it is opened.
constexpr std::int32_t kPermissions = -4;

[[noreturn]] void Failed(const char* what) {
    throw Error(std::string("The PDF encryption failed: ") + what + ".");
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "<";
    for (const char c : bytes) {
        // Without the cast, a byte from 0x80 up could be negative and index outside the digits.
        text += kDigits[std::uint8_t(c) >> 4];
        text += kDigits[std::uint8_t(c) & 15];
    }
    return text + ">";
}

std::string Digest(const EVP_MD* md, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1)
        Failed("digest");
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// One pass of a cipher over data, without padding.
std::string Crypt(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv, std::string_view data) {
    std::optional<std::string> out = EncryptOnce(cipher, key, iv, data);
    if (!out)
        Failed("cipher");
    return std::move(*out);
}

// The hash of a revision-6 password (ISO 32000-2, algorithm 2.B).
std::string Hash2B(std::string_view password, std::string_view salt, std::string_view userKey) {
    // userKey is empty for the user password's hashes and the whole 48-byte U for the owner's.
    std::string k = Digest(EVP_sha256(), std::string(password) + std::string(salt) + std::string(userKey));
    for (int round = 0;; ++round) {
        std::string k1;
        const std::string unit = std::string(password) + k + std::string(userKey);
        // 64 copies always make whole 16-byte blocks, which the unpadded cipher needs: a 5-byte
        // password and a 32-byte k give 37 * 64 = 2,368 bytes, or 148 blocks.
        for (int i = 0; i < 64; ++i)
            k1 += unit;
        const std::string e = Crypt(EVP_aes_128_cbc(), k.substr(0, 16), k.substr(16, 16), k1);
        unsigned sum = 0;
        // The sum stands in for the 16 bytes read as one big number: 256 leaves 1 when divided by
        // 3, so both have the same remainder.
        for (int i = 0; i < 16; ++i)
            sum += std::uint8_t(e[std::size_t(i)]);
        const EVP_MD* const md[] = {EVP_sha256(), EVP_sha384(), EVP_sha512()};
        k = Digest(md[sum % 3], e);
        // At least 64 rounds run. The last byte must be at most 32 after the 64th, 33 after the
        // 65th and so on, so the loop ends by round 287, when the limit reaches 255.
        if (round >= 63 && std::uint8_t(e.back()) <= unsigned(round + 1 - 32))
            break;
    }
    // k may be 48 or 64 bytes long here, depending on the last digest chosen.
    return k.substr(0, 32);
}

// Lowest byte first, whatever the machine's byte order: -4 gives FC FF FF FF.
std::string Le32(std::uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

} // namespace

PdfSecurity::PdfSecurity(const Encryption& encryption) : m_seed(encryption.saltSeed) {
    const auto random = [this](std::size_t n, const char* label) { return SaltBytes(n, m_seed, label); };
    if (encryption.method == kAes256) {
        m_aes = true;
        // A revision-6 password is UTF-8, at most 127 bytes of it.
        const std::string password = encryption.password.substr(0, 127);
        // The file key does not come from the password; UE and OE below each carry it encrypted
        // under a key that does.
        m_key = random(32, "pdf file key");
        const std::string salts = random(32, "pdf salts");
        const std::string uValidation = salts.substr(0, 8), uKey = salts.substr(8, 8);
        const std::string oValidation = salts.substr(16, 8), oKey = salts.substr(24, 8);
        const std::string zeroIv(16, '\0');
        // 32 bytes of hash, then the two 8-byte salts in the clear, 48 in all. U must be complete
        // before O and OE, whose hashes take it in.
        const std::string u = Hash2B(password, uValidation, {}) + uValidation + uKey;
        const std::string ue = Crypt(EVP_aes_256_cbc(), Hash2B(password, uKey, {}), zeroIv, m_key);
        const std::string o = Hash2B(password, oValidation, u) + oValidation + oKey;
        const std::string oe = Crypt(EVP_aes_256_cbc(), Hash2B(password, oKey, u), zeroIv, m_key);
        // The parts add up to 16 bytes, one block, so ECB needs neither IV nor padding. A reader
        // decrypts it with the file key to check /P against it.
        const std::string perms =
            Crypt(EVP_aes_256_ecb(), m_key, {},
                  Le32(std::uint32_t(kPermissions)) + "\xFF\xFF\xFF\xFF" + "Tadb" + random(4, "pdf perms"));
        m_trailer = "/Encrypt<</Filter/Standard/V 5/R 6/Length 256/CF<</StdCF<</AuthEvent/DocOpen/CFM/AESV3/Length "
                    "32>>>>/StmF/StdCF/StrF/StdCF/O" +
                    Hex(o) + "/U" + Hex(u) + "/OE" + Hex(oe) + "/UE" + Hex(ue) + "/P " + std::to_string(kPermissions) +
                    "/Perms" + Hex(perms) + ">>";
        const std::string id = random(16, "pdf id");
        m_trailer += "/ID[" + Hex(id) + Hex(id) + "]";
        return;
    }
    if (encryption.method != kRc4)
        Failed("unknown method");
    // Revision 3: the password in PDFDocEncoding, taken as its bytes, padded to 32.
    const auto padded = [](std::string_view password) {
        // A 6-byte password gets the first 26 padding bytes, a 40-byte one is cut to 32, and an
        // empty one becomes the padding alone.
        std::string p(password.substr(0, 32));
        p.append(reinterpret_cast<const char*>(kPadding), 32 - p.size());
        return p;
    };
    const std::string password = padded(encryption.password);
    const std::string id = random(16, "pdf id");
    // O (algorithm 3), the owner password being the user password.
    std::string ownerKey = Digest(EVP_md5(), password);
    for (int i = 0; i < 50; ++i)
        ownerKey = Digest(EVP_md5(), ownerKey);
    std::string o = password;
    // Pass 0 uses the key unchanged, and passes 1 to 19 XOR each of its bytes with the pass
    // number. RC4 keeps the length, so O stays 32 bytes.
    for (int i = 0; i < 20; ++i) {
        std::string key = ownerKey;
        for (char& c : key)
            c = char(c ^ i);
        o = Crypt(Rc4(), key, {}, o);
    }
    // The file key (algorithm 2), then U (algorithm 5).
    m_key = Digest(EVP_md5(), password + o + Le32(std::uint32_t(kPermissions)) + id);
    // The first digest took in O, /P and the ID, so the trailer must show exactly those values or
    // a reader arrives at another key.
    for (int i = 0; i < 50; ++i)
        m_key = Digest(EVP_md5(), m_key);
    std::string u = Digest(EVP_md5(), std::string(reinterpret_cast<const char*>(kPadding), 32) + id);
    for (int i = 0; i < 20; ++i) {
        std::string key = m_key;
        for (char& c : key)
            c = char(c ^ i);
        u = Crypt(Rc4(), key, {}, u);
    }
    // The digest fills only 16 of U's 32 bytes; the rest is filler that readers do not compare.
    u += std::string(16, '\0');
    m_trailer = "/Encrypt<</Filter/Standard/V 2/R 3/Length 128/O" + Hex(o) + "/U" + Hex(u) + "/P " +
                std::to_string(kPermissions) + ">>/ID[" + Hex(id) + Hex(id) + "]";
}

PdfSecurity::~PdfSecurity() = default;

struct PdfSecurity::Stream::Cipher {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~Cipher() { EVP_CIPHER_CTX_free(ctx); }
};

PdfSecurity::Stream::Stream(const PdfSecurity& security, std::uint32_t object) : m_cipher(std::make_unique<Cipher>()) {
    EVP_CIPHER_CTX* ctx = m_cipher->ctx;
    bool ok = ctx != nullptr;
    if (security.m_aes) {
        // The counter is shared by the streams of one PdfSecurity, so each gets a label of its
        // own, in the order they are created. The IV waits in m_pending for the first output.
        m_pending = SaltBytes(16, security.m_seed, "pdf iv " + std::to_string(security.m_streams++));
        ok = ok &&
             EVP_EncryptInit_ex2(ctx, EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(security.m_key.data()),
                                 reinterpret_cast<const unsigned char*>(m_pending.data()), nullptr) == 1;
    } else {
        // The object's own key: the file key with its number and generation 0, through MD5.
        const std::string key = Digest(EVP_md5(), security.m_key + Le32(object).substr(0, 3) + std::string(2, '\0'));
        // The cipher comes first, then the key length, then the key, as the key setup reads the
        // length already set.
        ok = ok && EVP_EncryptInit_ex2(ctx, Rc4(), nullptr, nullptr, nullptr) == 1 &&
             EVP_CIPHER_CTX_set_key_length(ctx, 16) == 1 &&
             EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr, nullptr) ==
                 1;
    }
    if (!ok)
        Failed("cipher");
}

PdfSecurity::Stream::~Stream() = default;

std::string PdfSecurity::Stream::update(std::string_view data) {
    std::string out = std::move(m_pending);
    // A moved-from string has no promised content; clearing it keeps the IV from going out twice.
    m_pending.clear();
    const std::size_t at = out.size();
    // AES can add up to 15 bytes held from earlier calls; RC4 gives back as many bytes as it
    // takes.
    out.resize(at + data.size() + 16);
    int n = 0;
    if (EVP_EncryptUpdate(m_cipher->ctx, reinterpret_cast<unsigned char*>(out.data() + at), &n,
                          reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) != 1)
        Failed("cipher");
    out.resize(at + std::size_t(n));
    return out;
}

std::string PdfSecurity::Stream::finish() {
    // Still holds the IV if update() was never called, so an empty AES stream comes out as IV plus
    // one block of padding. RC4 adds nothing here.
    std::string out = std::move(m_pending);
    const std::size_t at = out.size();
    out.resize(at + 32);
    int n = 0;
    if (EVP_EncryptFinal_ex(m_cipher->ctx, reinterpret_cast<unsigned char*>(out.data() + at), &n) != 1)
        Failed("cipher");
    out.resize(at + std::size_t(n));
    return out;
}

} // namespace padwright
