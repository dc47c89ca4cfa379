/*
 * Computes SHA-256 digests with OpenSSL, for data handed over in pieces and for whole files. One
 * OpenSSL context lives as long as the hash object and carries the state between pieces. The file
 * function feeds that object from a read loop and counts the bytes as it goes.
 */
#include "Sha256.h"

#include "Error.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>

namespace padwright {
namespace {

// 1 MiB, or 1048576 bytes, is the most that one read of a file asks for.
constexpr std::size_t kReadSize = 1 << 20;

} // namespace

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
    if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1)
        throw Error("Cannot start the SHA-256 hash.");
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_ctx);
}

void Sha256::add(std::string_view data) {
    if (EVP_DigestUpdate(m_ctx, data.data(), data.size()) != 1)
        throw Error("Cannot compute the SHA-256 hash.");
}

std::string Sha256::hexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalising ends the context's use for that message, so it is initialised again at once and
    // the next add() begins a new digest.
    if (EVP_DigestFinal_ex(m_ctx, digest, &length) != 1 || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1)
        throw Error("Cannot compute the SHA-256 hash.");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    // The high four bits come first: a byte of 0xAF gives "a", then "f". The 32 bytes of a digest
    // thus make 64 digits.
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

// The size is the sum of the bytes read, not the file system's figure, so size and digest describe
// the same data. An empty file ends the loop at the first read and gets size 0 with the digest of
// no data.
FileDigest HashFile(const std::filesystem::path& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error("Cannot open \"" + file.fileName().toStdString() + "\": " + file.errorString().toStdString(), path,
                    file.errorString().toStdString());
    Sha256 hash;
    FileDigest result;
    // On the heap, as a buffer this large could exhaust a thread's stack.
    const std::unique_ptr<char[]> buffer(new char[kReadSize]);
    for (;;) {
        const qint64 n = file.read(buffer.get(), kReadSize);
        if (n < 0)
            throw Error("Cannot read \"" + file.fileName().toStdString() + "\": " + file.errorString().toStdString(),
                        path, file.errorString().toStdString());
        if (n == 0)
            break;
        hash.add(std::string_view(buffer.get(), std::size_t(n)));
        result.size += std::uint64_t(n);
    }
    result.sha256 = hash.hexDigest();
    return result;
}

} // namespace padwright
