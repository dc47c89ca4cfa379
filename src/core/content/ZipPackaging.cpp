#include "ZipPackaging.h"

#include "Error.h"
#include "LineSource.h"
#include "ReplacementFile.h"
#include "TextStreaming.h"
#include "ZipWriter.h"
#include "text/Paths.h"

#include <algorithm>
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
        : m_zip(zip), m_passThrough(codec.isUtf8()), m_stage(new char[kStageSize + 4 * LineSource::kPieceSize]) {
        for (int b = 0; b < 256; ++b)
            codec.appendUtf8(m_utf8[b], static_cast<unsigned char>(b));
        m_asciiKept = true;
        for (int b = 0; b < 0x80; ++b)
            m_asciiKept = m_asciiKept && m_utf8[b] == std::string(1, char(b));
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
                std::uint64_t word;
                if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), (word & kHighBits) == 0)) {
                    std::memcpy(p, &word, 8);
                    p += 8;
                    i += 8;
                    continue;
                }
                const auto byte = static_cast<unsigned char>(text[i++]);
                if (byte < 0x80) {
                    *p++ = char(byte);
                } else {
                    const std::string& u = m_utf8[byte];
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

    void flush() {
        m_zip.write(std::string_view(m_stage.get(), m_used));
        m_used = 0;
    }

private:
    static constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    ZipWriter& m_zip;
    bool m_passThrough;
    bool m_asciiKept;
    std::string m_utf8[256];
    std::unique_ptr<char[]> m_stage;
    std::size_t m_used = 0;
};

} // namespace

std::string ZipEntryName(const std::filesystem::path& path) {
    std::string name = PathUtf8(path.filename());
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name + ".txt";
}

void ConvertToZIP(LineSource& lines, const std::filesystem::path& path, const ConvertOptions&) {
    const std::string name = ZipEntryName(path);
    try {
        ReplacementFile::Replace(path, [&](BufferedWriter& out) {
            ZipWriter zip(out);
            zip.beginEntry(name);
            EntryData data(zip, lines.codec());
            // Stretches that need no change go whole; lines around text that does go one by one.
            ForEachStretchOrLine(
                lines, data.verbatim(), data.asciiOnly(), [&](std::string_view text) { data.addVerbatim(text); },
                [&](std::string_view piece, bool endsLine) { data.add(piece, endsLine); });
            data.flush();
            zip.endEntry();
            zip.finish();
        });
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw Error("Error saving ZIP: " + std::string(e.what()), e.path(), e.reason());
    }
}

} // namespace padwright
