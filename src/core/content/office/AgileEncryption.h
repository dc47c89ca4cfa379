#pragma once

#include "content/ConvertOptions.h"

#include <filesystem>
#include <string_view>

namespace padwright::office {

// Replaces the finished Office Open XML package at path (.docx, .xlsx, .pptx) by its ECMA-376 Agile
// encryption in a compound file: the package in AES-256 (CBC, in segments of 4,096 bytes), its key
// sealed with a key from the password (SHA-512, 100,000 rounds) and the whole checked by an
// HMAC-SHA512, as MS-OFFCRYPTO describes. Every primitive is OpenSSL's; salts and keys come from
// SaltBytes. The package is read 4,096 bytes at a time.
// The methods of the rows that take it: AES-256.
inline constexpr std::string_view kAgileEncryptions[] = {"aes256"};

void EncryptOfficePackage(const std::filesystem::path& path, const Encryption& encryption);

} // namespace padwright::office
