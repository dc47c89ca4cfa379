#include "Cipher.h"

#include "Error.h"

#include <openssl/provider.h>

namespace padwright {

std::optional<std::string> EncryptOnce(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv,
                                       std::string_view data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size() + 32, '\0');
    int n = 0, m = 0;
    const bool ok =
        ctx && EVP_EncryptInit_ex2(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())) == 1 &&
        EVP_EncryptInit_ex2(ctx, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                            iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()), nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()), int(data.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    out.resize(std::size_t(n + m));
    return out;
}

std::string Base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    out.resize(std::size_t(n));
    return out;
}

const EVP_CIPHER* Rc4() {
    static EVP_CIPHER* const cipher = [] {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context || !OSSL_PROVIDER_load(context, "legacy") || !OSSL_PROVIDER_load(context, "default"))
            return static_cast<EVP_CIPHER*>(nullptr);
        return EVP_CIPHER_fetch(context, "RC4", nullptr);
    }();
    if (!cipher)
        throw Error("The encryption failed: RC4 is not available (OpenSSL's legacy provider).");
    return cipher;
}

} // namespace padwright
