#pragma once

#include "ContentWriter.h"
#include "ConversionContext.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

class LineSource;

// What holds the text: nothing (the text is a compressor's one stream), a POSIX tar (pax) archive
// of one entry, or a 7z archive of one entry.
enum class ArchiveContainer { Stream, Tar, SevenZip };
// The compressor the whole file goes through (a 7z archive compresses its entry itself).
enum class ArchiveCompression { None, Gzip, Bzip2, Xz, Zstd };

// The least padding that a 7z header's dummy property (its id and length), a zstd skippable frame
// (its header) and the padding of an .xz (an empty stream after it) take.
inline constexpr std::uint64_t k7zLeastPadding = 2;
inline constexpr std::uint64_t kZstdLeastPadding = 8;
inline constexpr std::uint64_t kXzLeastPadding = 32;

struct ArchiveKind {
    ArchiveContainer container;
    ArchiveCompression compression;
};

// Replaces the plain file by an archive of that kind that holds the lines, each followed by CR LF,
// in UTF-8: as one entry named as a .zip names it, with ".txt" in place of the type's extension
// (a.tar.gz holds a.txt), or as the one stream of a compressor (a gzip's FNAME holds that name).
// The time stamps are StampTime's. In the exact-size layout a gzip stores its text in stored
// Deflate blocks and a 7z in the Copy method; bzip2, xz and zstd have no such form and compress as
// always. Padding for an exact size: trailing zero blocks of a plain tar, the FCOMMENT field of a
// gzip, xz stream padding ended by an empty stream, a zstd skippable frame, the dummy property of a 7z header; a bzip2
// takes none. Failures while writing read "Error saving <TYPE>: " + the reason.
void ConvertToArchive(LineSource& lines, ConversionContext& context, ArchiveKind kind);

// The headers of a tar entry of size bytes, whole blocks: a pax extended header with the entry's
// UTF-8 path (and its size where it passes the 8 GiB - 1 of a ustar size field), then the ustar header.
std::string TarEntryHeaders(std::string_view name, std::uint64_t size, std::int64_t mtime);

// The plain tar (ArchiveKind Tar, None) that ConvertToArchive makes of the filler text of settings for
// the file at path of that format, read at any offset without making the bytes before it: its
// headers, the stored text, its padding and the end blocks. Nothing for text it does not store so
// (RepeatedFiller::entryOf); not for an exact size, which pads it further.
std::optional<RepeatedFiller> StoredTarOf(const std::filesystem::path& path, const FileFormat& format,
                                          const ContentSettings& settings, const AnsiCodec& codec);

} // namespace padwright
