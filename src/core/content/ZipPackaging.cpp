#include "ZipPackaging.h"

#include "Conversion.h"
#include "EntryText.h"
#include "Error.h"
#include "LineSource.h"
#include "Paths.h"
#include "TextStreaming.h"
#include "ZipWriter.h"
#include "files/ReplacementFile.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>

// The archive is written by our own ZipWriter rather than a ZIP library: the fields are fixed down
// to the internal attributes, and a library that marks text entries would not leave them at 0.
namespace padwright {
namespace {

// How many bytes of the entry's data each byte of the text becomes (line breaks aside).
std::array<std::uint8_t, 256> Utf8Lengths(const AnsiCodec& codec) {
    std::array<std::uint8_t, 256> length;
    length.fill(1);
    if (!codec.isUtf8()) {
        for (int b = 0; b < 256; ++b)
            length[b] = std::uint8_t(codec.utf8Of(static_cast<unsigned char>(b)).size());
    }
    return length;
}

std::uint64_t CountEntryData(LineSource& lines, const std::array<std::uint8_t, 256>& length) {
    const bool passThrough = lines.codec().isUtf8();
    // Stretches of ASCII and CR LF breaks are counted by their size where ASCII stays one byte.
    const bool asciiOneByte = std::all_of(length.begin(), length.begin() + 0x80, [](std::uint8_t n) { return n == 1; });
    std::uint64_t size = 0;
    lines.rewind();
    ForEachStretchOrRun(
        lines, passThrough || asciiOneByte, !passThrough, [&](std::string_view text) { size += text.size(); },
        [&](const LineRun& run) {
            std::uint64_t bytes = run.endsLine ? 2 : 0;
            if (passThrough) {
                bytes += run.piece.size();
            } else {
                for (const char c : run.piece)
                    bytes += length[static_cast<unsigned char>(c)];
            }
            size += bytes * run.times;
        });
    lines.rewind();
    return size;
}

// Refuses, before anything is compressed, an entry that the archive cannot hold. The size of the
// text settles it where it can: every byte gives at least one byte of the entry, and at most its
// longest UTF-8 form or, for a lone CR or LF, two. Only in between are the bytes counted.
void CheckEntryDataSize(LineSource& lines, std::string_view name) {
    const std::array<std::uint8_t, 256> length = Utf8Lengths(lines.codec());
    const std::uint64_t text = lines.textSize();
    const std::uint64_t longest = std::max<std::uint64_t>(2, *std::max_element(length.begin(), length.end()));
    if (text * longest + 2 <= ZipWriter::kMaxEntrySize)
        return;
    ZipWriter::checkEntrySize(name, text > ZipWriter::kMaxEntrySize ? text : CountEntryData(lines, length));
}

} // namespace

std::uint64_t ZipEntryDataSize(LineSource& lines) {
    return CountEntryData(lines, Utf8Lengths(lines.codec()));
}

std::string ArchiveEntryName(const std::filesystem::path& path, std::size_t extensionBytes) {
    // The extension is ASCII: its bytes end the name in UTF-8 as they do on the disk.
    std::string name = FileNameUtf8(path);
    name.erase(name.size() - std::min(extensionBytes, name.size()));
    // A backslash is a legal character of a name here, but readers take it for a separator and
    // extract a folder: the entry has none of either kind.
    std::replace(name.begin(), name.end(), '\\', '_');
    return name + ".txt";
}

std::string ZipEntryName(const std::filesystem::path& path) {
    const std::string name = PathUtf8(path.filename());
    const std::size_t dot = name.rfind('.');
    return ArchiveEntryName(path, dot == std::string::npos ? 0 : name.size() - dot);
}

void ConvertToZIP(LineSource& lines, ConversionContext& context) {
    const std::filesystem::path& path = context.path;
    const ConvertOptions& options = context.options;
    const std::string name = ZipEntryName(path);
    try {
        CheckEntryDataSize(lines, name);
        ReplacementFile::Replace(path, context.outputFor(path), [&](BufferedWriter& out) {
            // An archive of an exact size stores its entry: its size then follows the text's.
            ZipWriter zip(out, ZipWriter::kDefaultLevel, options.exact());
            zip.encryptWith(options.encryption);
            zip.beginEntry(name);
            EntryText<ZipWriter>(zip, lines.codec()).writeAll(lines);
            zip.endEntry();
            zip.finish(options.exactSize);
        });
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw e.under("Error saving ZIP");
    }
}

} // namespace padwright
