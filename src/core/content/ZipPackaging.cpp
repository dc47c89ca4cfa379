#include "ZipPackaging.h"

#include "Conversion.h"
#include "Error.h"
#include "LineSource.h"
#include "Paths.h"
#include "TextStreaming.h"
#include "ZipWriter.h"
#include "files/ReplacementFile.h"
#include "text/ByteScan.h"
#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

// The archive is written by our own ZipWriter rather than a ZIP library: the fields are fixed down
// to the internal attributes, and a library that marks text entries would not leave them at 0.
namespace padwright {
namespace {

constexpr std::size_t kStageSize = 256 * 1024;
// Stretches of the plain text that equal the entry's data go to the archive straight from the file;
// one shorter than this is staged with the text around it.
constexpr std::size_t kShortStretch = 4 * 1024;

// The entry's data, the text in UTF-8, gathered in a bounded stage and handed to the archive in
// large slices: one call per short line costs less here than in the compressor.
class EntryData {
public:
    EntryData(ZipWriter& zip, const AnsiCodec& codec)
        : m_zip(zip), m_codec(codec), m_passThrough(codec.isUtf8()),
          m_stage(new char[kStageSize + 4 * LineSource::kPieceSize]) {
        m_asciiKept = true;
        for (int b = 0; b < 0x80; ++b)
            m_asciiKept = m_asciiKept && codec.utf8Of(static_cast<unsigned char>(b)) == std::string(1, char(b));
    }

    // Whether text can go verbatim at all, and whether only its ASCII bytes can.
    bool verbatim() const { return m_passThrough || m_asciiKept; }
    bool asciiOnly() const { return !m_passThrough; }

    // Text whose UTF-8 form is the text itself: a large stretch is handed over where it stands.
    void addVerbatim(std::string_view text) {
        if (text.size() < kShortStretch)
            return add(text, false);
        flush();
        m_zip.write(text);
    }

    // The text, followed by CR LF when it ends a line. The stage leaves room for the UTF-8 form
    // of a whole piece of a line beyond its nominal size.
    void add(std::string_view text, bool endsLine) {
        if (m_used + text.size() * 3 + 2 > kStageSize)
            flush();
        char* p = m_stage.get() + m_used;
        if (m_passThrough) {
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        } else {
            std::size_t i = 0;
            while (i < text.size()) {
                // ASCII, the common case, goes across eight bytes at a time.
                if (i + 8 <= text.size() && IsAsciiWord(text.data() + i)) {
                    std::memcpy(p, text.data() + i, 8);
                    p += 8;
                    i += 8;
                    continue;
                }
                const auto byte = static_cast<unsigned char>(text[i++]);
                if (byte < 0x80) {
                    *p++ = char(byte);
                } else {
                    const std::string_view u = m_codec.utf8Of(byte);
                    std::memcpy(p, u.data(), u.size());
                    p += u.size();
                }
            }
        }
        if (endsLine) {
            *p++ = '\r';
            *p++ = '\n';
        }
        m_used = std::size_t(p - m_stage.get());
    }

    // The text, with CR LF when it ends a line, times over.
    void addRepeated(std::string_view text, bool endsLine, std::uint64_t times) {
        if (times == 1)
            return add(text, endsLine);
        flush();
        add(text, endsLine);
        const std::string unit(m_stage.get(), m_used);
        m_used = 0;
        m_zip.writeRepeated(unit, times);
    }

    void flush() {
        m_zip.write(std::string_view(m_stage.get(), m_used));
        m_used = 0;
    }

private:
    ZipWriter& m_zip;
    const AnsiCodec& m_codec;
    bool m_passThrough;
    bool m_asciiKept;
    std::unique_ptr<char[]> m_stage;
    std::size_t m_used = 0;
};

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

std::string ZipEntryName(const std::filesystem::path& path) {
    std::string name = FileStemUtf8(path);
    // A backslash is a legal character of a name here, but readers take it for a separator and
    // extract a folder: the entry has none of either kind.
    std::replace(name.begin(), name.end(), '\\', '_');
    return name + ".txt";
}

void ConvertToZIP(LineSource& lines, ConversionContext& context) {
    const std::filesystem::path& path = context.path;
    const ConvertOptions& options = context.options;
    const std::string name = ZipEntryName(path);
    try {
        CheckEntryDataSize(lines, name);
        ReplacementFile::Replace(path, context.outputFor(path), [&](BufferedWriter& out) {
            // An archive of an exact size stores its entry: its size then follows the text's.
            ZipWriter zip(out, Z_DEFAULT_COMPRESSION, options.exact());
            zip.beginEntry(name);
            EntryData data(zip, lines.codec());
            // Stretches that need no change go whole; lines around text that does go one by one.
            ForEachStretchOrRun(
                lines, data.verbatim(), data.asciiOnly(), [&](std::string_view text) { data.addVerbatim(text); },
                [&](const LineRun& run) { data.addRepeated(run.piece, run.endsLine, run.times); });
            data.flush();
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
