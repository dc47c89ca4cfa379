#include "ZipPackaging.h"

#include "Error.h"
#include "LineSource.h"
#include "ReplacementFile.h"
#include "text/Paths.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <memory>
#include <zlib.h>

// The archive is written here rather than through a ZIP library: the fields are fixed down to the
// internal attributes, and a library that marks text entries would not leave them at 0.
namespace padwright {
namespace {

constexpr std::uint16_t kVersion = 20;        // version made by (host 0, MS-DOS) and needed to extract
constexpr std::uint16_t kUtf8Name = 1u << 11; // general-purpose flag: the name is UTF-8
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint64_t kZipLimit = 0xFFFFFFFFu; // sizes and offsets without ZIP64 records
constexpr std::size_t kStageSize = 256 * 1024;

void put16(std::string& out, std::uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct DosStamp {
    std::uint16_t time;
    std::uint16_t date;
};

DosStamp dosNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    const int year = std::clamp(d.year(), 1980, 2107);
    return {std::uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2)),
            std::uint16_t(((year - 1980) << 9) | (d.month() << 5) | d.day())};
}

struct Entry {
    std::string name;
    DosStamp stamp{};
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
};

// The fields a local header and a central record share, from "version needed" to the name length.
void putCommon(std::string& out, const Entry& e) {
    put16(out, kVersion);
    put16(out, kUtf8Name);
    put16(out, kDeflate);
    put16(out, e.stamp.time);
    put16(out, e.stamp.date);
    put32(out, e.crc);
    put32(out, std::uint32_t(e.compressed));
    put32(out, std::uint32_t(e.size));
    put16(out, std::uint32_t(e.name.size()));
    put16(out, 0); // extra field length
}

std::string localHeader(const Entry& e) {
    std::string out;
    put32(out, 0x04034b50);
    putCommon(out, e);
    return out + e.name;
}

std::string centralDirectoryAndEnd(const Entry& e, std::uint64_t directoryOffset) {
    std::string out;
    put32(out, 0x02014b50);
    put16(out, kVersion); // made by: version 2.0 on host 0
    putCommon(out, e);
    put16(out, 0); // comment length
    put16(out, 0); // disk number
    put16(out, 0); // internal attributes
    put32(out, 0); // external attributes
    put32(out, 0); // offset of the local header
    out += e.name;
    const auto directorySize = std::uint32_t(out.size());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, directorySize);
    put32(out, std::uint32_t(directoryOffset));
    put16(out, 0); // comment length
    return out;
}

// Compresses the entry's data as it comes, in bounded buffers, keeping its CRC and sizes.
class EntryDeflater {
public:
    EntryDeflater(BufferedWriter& out, Entry& entry) : m_out(out), m_entry(entry) {
        if (deflateInit2(&m_z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw Error("Cannot start compression");
        m_entry.crc = std::uint32_t(crc32(0, nullptr, 0));
    }
    EntryDeflater(const EntryDeflater&) = delete;
    EntryDeflater& operator=(const EntryDeflater&) = delete;
    ~EntryDeflater() { deflateEnd(&m_z); }

    // Room for at least `bytes` more bytes of data.
    char* reserve(std::size_t bytes) {
        if (m_used + bytes > kStageSize)
            compress(Z_NO_FLUSH);
        return m_stage.get() + m_used;
    }
    void commit(char* end) { m_used = std::size_t(end - m_stage.get()); }
    void finish() { compress(Z_FINISH); }

private:
    void compress(int flush) {
        m_entry.crc = std::uint32_t(crc32(m_entry.crc, reinterpret_cast<const Bytef*>(m_stage.get()), uInt(m_used)));
        m_entry.size += m_used;
        if (m_entry.size > kZipLimit)
            throw Error("The text is too large for a ZIP archive: its UTF-8 form exceeds 4 GiB");
        m_z.next_in = reinterpret_cast<Bytef*>(m_stage.get());
        m_z.avail_in = uInt(m_used);
        int status;
        do {
            m_z.next_out = reinterpret_cast<Bytef*>(m_packed.get());
            m_z.avail_out = uInt(kStageSize);
            status = deflate(&m_z, flush);
            if (status == Z_STREAM_ERROR)
                throw Error("Compression failed");
            const std::size_t produced = kStageSize - m_z.avail_out;
            m_out.write(std::string_view(m_packed.get(), produced));
            m_entry.compressed += produced;
        } while (m_z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        m_used = 0;
    }

    BufferedWriter& m_out;
    Entry& m_entry;
    z_stream m_z{};
    // The stage leaves room for the UTF-8 form of a whole piece of input beyond its nominal size.
    std::unique_ptr<char[]> m_stage{new char[kStageSize + 4 * LineSource::kPieceSize]};
    std::unique_ptr<char[]> m_packed{new char[kStageSize]};
    std::size_t m_used = 0;
};

// Writes the UTF-8 form of text in the code page of codec into the deflater.
class Utf8Feed {
public:
    explicit Utf8Feed(const AnsiCodec& codec) : m_passThrough(codec.isUtf8()) {
        for (int b = 0; b < 256; ++b)
            codec.appendUtf8(m_utf8[b], static_cast<unsigned char>(b));
    }

    // The text, followed by CR LF when it ends a line: one call per short line.
    void operator()(EntryDeflater& deflater, std::string_view text, bool endsLine) const {
        char* p = deflater.reserve((m_passThrough ? text.size() : text.size() * 3) + 2);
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
        deflater.commit(p);
    }

private:
    static constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    bool m_passThrough;
    std::string m_utf8[256];
};

} // namespace

std::string ZipEntryName(const std::filesystem::path& path) {
    std::string name = PathUtf8(path.filename());
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name + ".txt";
}

void ConvertToZIP(LineSource& lines, const std::filesystem::path& path, const ConvertOptions&) {
    Entry entry;
    entry.name = ZipEntryName(path);
    const Utf8Feed feed(lines.codec());
    try {
        ReplacementFile::Replace(path, [&](BufferedWriter& out) {
            entry.stamp = dosNow();
            out << localHeader(entry);
            {
                EntryDeflater deflater(out, entry);
                std::string_view line;
                while (lines.next(line)) {
                    if (line.size() <= LineSource::kPieceSize) {
                        feed(deflater, line, true);
                        continue;
                    }
                    lines.forEachPiece(line, LineSource::kPieceSize,
                                       [&](std::string_view piece) { feed(deflater, piece, false); });
                    feed(deflater, {}, true);
                }
                deflater.finish();
            }
            const std::uint64_t directoryOffset = out.bytesWritten();
            if (directoryOffset > kZipLimit)
                throw Error("The compressed text is too large for a ZIP archive: it exceeds 4 GiB");
            out.overwrite(0, localHeader(entry));
            out << centralDirectoryAndEnd(entry, directoryOffset);
        });
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw Error("Error saving ZIP: " + std::string(e.what()), e.path(), e.reason());
    }
}

} // namespace padwright
