#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

struct FileFormat;

// A change made to a finished file, so that a reader should refuse it.
struct Damage {
    enum class Kind {
        None,
        Truncate, // cut: at half, after count bytes, or after count percent
        ZeroHead, // the first count bytes (default 512) set to zero
        Junk,     // count seeded random bytes (default 4096) appended
        Flip,     // count bits (default 8) flipped at seeded places past the first 512 bytes
        Checksum, // the type's own checksum made wrong, the size unchanged (FileFormat::breakChecksum)
    };
    Kind kind = Kind::None;
    std::optional<std::uint64_t> count; // as given; none for the kind's default
    bool percent = false;               // Truncate: count is a percentage of the file

    explicit operator bool() const noexcept { return kind != Kind::None; }
    // As a manifest records it, with the default filled in: "truncate", "truncate:100", "truncate:50%",
    // "zero-head:512", "junk:4096", "flip:8", "checksum".
    std::string text() const;
};

// The kinds as a user gives them, for help and messages.
inline constexpr std::string_view kDamageKinds = "truncate[:N|:P%], zero-head[:N], junk[:N], flip[:N] or checksum";

// Reads "truncate:100" and the other forms of Damage::text(); nullopt for a text that is none of them
// (a count of 0 for flip or junk, a percentage of 100 or more).
std::optional<Damage> ParseDamage(std::string_view text);

// Damages the finished file at path, of the type format (null for plain text), seeded by seed. Returns
// the file's size after it. An Error where the file cannot take the damage (a cut or a head past its
// end, bits to flip past the first 512 bytes that it lacks, a type without a checksum) or cannot be
// read or written.
std::uint64_t ApplyDamage(const std::filesystem::path& path, const FileFormat* format, const Damage& damage,
                          std::uint64_t seed);

// The checksums a row can name as its breakChecksum: each makes one stored checksum of the file wrong,
// in place.
// The first entry's CRC-32, in both its headers; of an AES entry, which has none, its authentication code.
void BreakZipCrc(const std::filesystem::path& path);
void BreakPdfXref(const std::filesystem::path& path); // the offset after the last startxref
void BreakGzipCrc(const std::filesystem::path& path); // the CRC-32 of the trailer

} // namespace padwright
