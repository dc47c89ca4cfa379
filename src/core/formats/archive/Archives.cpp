#include "content/ArchivePackaging.h"
#include "content/Damage.h"
#include "content/FileFormat.h"

#include <cstdint>

// The tar archives and the single-file compressors, and 7z: one row each, one writer for all.
namespace padwright {

namespace {

using C = ArchiveContainer;
using Z = ArchiveCompression;

template <C container, Z compression> void Write(LineSource& lines, ConversionContext& context) {
    ConvertToArchive(lines, context, {container, compression});
}

constexpr std::uint64_t kAny = UINT64_MAX;
// A plain tar is made of 512-byte blocks and padded by more zero blocks after its end.
constexpr PaddingRule kTarPadding{.most = kAny, .granule = 512};
// The comment field of a gzip header, and the dummy property of a 7z header (at least its two bytes).
constexpr PaddingRule kGzipPadding{.most = kAny};
constexpr PaddingRule k7zPadding{.most = kAny, .least = k7zLeastPadding};
// bzip2, xz and zstd always compress: a text as long as the size at most, then bzip2 takes no
// padding, xz stream padding and an empty stream of 32 bytes (xz files are whole multiples of 4
// bytes), zstd a skippable frame.
constexpr PaddingRule kBzip2Padding{.boundedText = true};
constexpr PaddingRule kXzPadding{.most = kAny, .granule = 4, .least = kXzLeastPadding, .boundedText = true};
constexpr PaddingRule kZstdPadding{.most = kAny, .least = kZstdLeastPadding, .boundedText = true};

constexpr std::string_view kTar[] = {".tar"};
constexpr std::string_view kTarGz[] = {".tar.gz", ".tgz"};
constexpr std::string_view kTarBz2[] = {".tar.bz2", ".tbz2"};
constexpr std::string_view kTarXz[] = {".tar.xz", ".txz"};
constexpr std::string_view kTarZst[] = {".tar.zst", ".tzst"};
constexpr std::string_view kGz[] = {".gz"};
constexpr std::string_view kBz2[] = {".bz2"};
constexpr std::string_view kXz[] = {".xz"};
constexpr std::string_view kZst[] = {".zst"};
constexpr std::string_view k7z[] = {".7z"};

} // namespace

extern const FileFormat kTarFormat = AppendingOnly(
    FileFormat{"TAR", kTar, "application/x-tar", Family::Archive, Write<C::Tar, Z::None>, true, kTarPadding, {}});
extern const FileFormat kTarGzFormat = AppendingOnly(FileFormat{"TAR.GZ",
                                                                kTarGz,
                                                                "application/gzip",
                                                                Family::Archive,
                                                                Write<C::Tar, Z::Gzip>,
                                                                true,
                                                                kGzipPadding,
                                                                {},
                                                                -1,
                                                                BreakGzipCrc});
extern const FileFormat kTarBz2Format = AppendingOnly(FileFormat{
    "TAR.BZ2", kTarBz2, "application/x-bzip2", Family::Archive, Write<C::Tar, Z::Bzip2>, true, kBzip2Padding, {}});
extern const FileFormat kTarXzFormat = AppendingOnly(
    FileFormat{"TAR.XZ", kTarXz, "application/x-xz", Family::Archive, Write<C::Tar, Z::Xz>, true, kXzPadding, {}});
extern const FileFormat kTarZstFormat = AppendingOnly(FileFormat{
    "TAR.ZST", kTarZst, "application/zstd", Family::Archive, Write<C::Tar, Z::Zstd>, true, kZstdPadding, {}});
extern const FileFormat kGzFormat = AppendingOnly(FileFormat{"GZ",
                                                             kGz,
                                                             "application/gzip",
                                                             Family::Archive,
                                                             Write<C::Stream, Z::Gzip>,
                                                             true,
                                                             kGzipPadding,
                                                             {},
                                                             -1,
                                                             BreakGzipCrc});
extern const FileFormat kBz2Format = AppendingOnly(FileFormat{
    "BZ2", kBz2, "application/x-bzip2", Family::Archive, Write<C::Stream, Z::Bzip2>, true, kBzip2Padding, {}});
extern const FileFormat kXzFormat = AppendingOnly(
    FileFormat{"XZ", kXz, "application/x-xz", Family::Archive, Write<C::Stream, Z::Xz>, true, kXzPadding, {}});
extern const FileFormat kZstFormat = AppendingOnly(
    FileFormat{"ZST", kZst, "application/zstd", Family::Archive, Write<C::Stream, Z::Zstd>, true, kZstdPadding, {}});
extern const FileFormat k7zFormat{
    "7Z", k7z, "application/x-7z-compressed", Family::Archive, Write<C::SevenZip, Z::None>, true, k7zPadding, {}};

} // namespace padwright
