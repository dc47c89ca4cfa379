#pragma once

#include <openssl/evp.h>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

// One pass of a cipher of libcrypto over data, without padding: the key's length is the cipher's
// (set for one of variable length, as RC4), the IV empty where the cipher takes none. Nothing when
// libcrypto refuses.
std::optional<std::string> EncryptOnce(const EVP_CIPHER* cipher, std::string_view key, std::string_view iv,
                                       std::string_view data);

// bytes in Base64, as the XML of an encrypted package holds its salts and keys.
std::string Base64(std::string_view bytes);

// RC4, from OpenSSL's legacy provider, loaded into a library context of its own so that the rest of
// the program keeps the default algorithms alone. Throws an Error when the provider is missing.
const EVP_CIPHER* Rc4();

} // namespace padwright
