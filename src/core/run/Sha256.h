#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace padwright {

// SHA-256 in pieces, on the system's cryptography library.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::string_view data);
    // The digest as 64 lower-case hexadecimal digits; the object starts afresh afterwards.
    std::string hexDigest();

private:
    evp_md_ctx_st* m_ctx;
};

struct FileDigest {
    std::uint64_t size = 0;
    std::string sha256; // 64 lower-case hexadecimal digits
};

// Reads the file once, front to back. Throws Error when it cannot be opened or read.
FileDigest HashFile(const std::filesystem::path& path);

} // namespace padwright
