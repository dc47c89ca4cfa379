#include "ArchivePackaging.h"

#include "EntryText.h"
#include "Error.h"
#include "FileFormat.h"
#include "LineSource.h"
#include "Padding.h"
#include "Paths.h"
#include "StampTime.h"
#include "ZipPackaging.h"
#include "content/deflate/Checksums.h"
#include "content/deflate/ParallelDeflate.h"
#include "files/RepeatedBlock.h"
#include "files/ReplacementFile.h"

#include <QString>
#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <lzma.h>
#include <memory>
#include <string>
#include <zstd.h>

// The compressors are the formats' own libraries, driven directly rather than through an archive
// library: the gzip header's comment, xz stream padding, zstd skippable frames and a 7z header's
// dummy property are what an exact size is padded with, and the 7z archive streams into its file
// instead of being staged in a temporary file first.
namespace padwright {
namespace {

constexpr std::size_t kOutSize = 256 * 1024;
constexpr std::size_t kRepeatBlock = 256 * 1024;
// The largest piece handed to a library at once: their counts are 32 bits wide.
constexpr std::size_t kLibraryPiece = 1 << 30;

// Where the bytes go, stage by stage: a compressor hands its output on to the next stream, and the
// last one is the file.
class Stream {
public:
    virtual ~Stream() = default;
    virtual void write(std::string_view data) = 0;
    // The unit times over, in large blocks.
    virtual void writeRepeated(std::string_view unit, std::uint64_t times) {
        if (times == 0 || unit.empty())
            return;
        const std::string_view block = m_repeated.of(unit, kRepeatBlock);
        const std::uint64_t per = m_repeated.units();
        for (; times >= per; times -= per)
            write(block);
        write(block.substr(0, std::size_t(times * unit.size())));
    }
    // The compressor's last bytes: its stream is complete.
    virtual void finish() {}

private:
    RepeatedBlock m_repeated;
};

// The file, or, without a writer, only the count of the bytes that would go into it.
class FileStream final : public Stream {
public:
    explicit FileStream(BufferedWriter* out) : m_out(out) {}
    void write(std::string_view data) override {
        if (m_out)
            m_out->write(data);
        m_size += data.size();
    }
    void writeRepeated(std::string_view unit, std::uint64_t times) override {
        if (m_out)
            m_out->writeRepeated(unit, times);
        m_size += unit.size() * times;
    }
    void overwrite(std::uint64_t offset, std::string_view data) {
        if (m_out)
            m_out->overwrite(offset, data);
    }
    std::uint64_t size() const noexcept { return m_size; }

private:
    BufferedWriter* m_out;
    std::uint64_t m_size = 0;
};

// The CRC-32 and the size of what passes on to the next stream.
class Crc32Stream final : public Stream {
public:
    explicit Crc32Stream(Stream& next) : m_next(next) {}
    void write(std::string_view data) override {
        m_crc = deflate::Crc32(data, m_crc);
        m_size += data.size();
        m_next.write(data);
    }
    std::uint32_t crc() const noexcept { return m_crc; }
    std::uint64_t size() const noexcept { return m_size; }

private:
    Stream& m_next;
    std::uint32_t m_crc = 0;
    std::uint64_t m_size = 0;
};

void PutLe(std::string& s, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s += char((value >> (8 * i)) & 0xFF);
}

[[noreturn]] void LibraryFailed(std::string_view library, std::string_view reason) {
    throw Error(std::string(library) + " failed: " + std::string(reason));
}

// Raw Deflate in a gzip member whose header and trailer are written here, so that the compressed
// bytes do not depend on the header: an exact size measures them first and pads the header's comment.
// The data is deflated on every core (ParallelDeflate), which also reckons its CRC-32.
class GzipStream final : public Stream {
public:
    GzipStream(Stream& next, int level, std::string_view name, std::uint32_t mtime, std::uint64_t commentBytes)
        : m_next(next), m_deflate({level, 8, ParallelDeflate::Wrapper::Raw},
                                  [this](std::string_view packed) { m_next.write(packed); }) {
        std::string header("\x1f\x8b\x08", 3);
        header += char((name.empty() ? 0 : 0x08) | (commentBytes > 0 ? 0x10 : 0));
        PutLe(header, mtime, 4);
        header += char(level == 9 ? 2 : level == 1 ? 4 : 0);
        header += char(3); // Unix, whichever system writes it: the same settings give the same bytes
        if (!name.empty()) {
            header += name;
            header += '\0';
        }
        m_next.write(header);
        // The comment: spaces ended by its NUL.
        if (commentBytes > 0) {
            m_next.writeRepeated(" ", commentBytes - 1);
            m_next.write(std::string_view("\0", 1));
        }
    }

    void write(std::string_view data) override { m_deflate.write(data); }
    void writeRepeated(std::string_view unit, std::uint64_t times) override { m_deflate.writeRepeated(unit, times); }
    void finish() override {
        const std::uint64_t size = m_deflate.size();
        const std::uint32_t crc = m_deflate.finish();
        std::string trailer;
        PutLe(trailer, crc, 4);
        PutLe(trailer, size & 0xFFFFFFFFu, 4); // ISIZE is the size modulo 4 GiB
        m_next.write(trailer);
    }

private:
    Stream& m_next;
    ParallelDeflate m_deflate;
};

class Bzip2Stream final : public Stream {
public:
    explicit Bzip2Stream(Stream& next) : m_next(next) {
        // Blocks of 900 kB, bzip2's default, and its default work factor.
        if (const int rc = BZ2_bzCompressInit(&m_s, 9, 0, 0); rc != BZ_OK)
            LibraryFailed("bzip2", rc == BZ_MEM_ERROR ? "out of memory" : "cannot start the compressor");
    }
    ~Bzip2Stream() override { BZ2_bzCompressEnd(&m_s); }

    void write(std::string_view data) override {
        while (!data.empty()) {
            const std::size_t n = std::min(data.size(), kLibraryPiece);
            m_s.next_in = const_cast<char*>(data.data());
            m_s.avail_in = unsigned(n);
            while (m_s.avail_in > 0)
                compress(BZ_RUN);
            data.remove_prefix(n);
        }
    }
    void finish() override {
        while (compress(BZ_FINISH) != BZ_STREAM_END) {
        }
    }

private:
    int compress(int action) {
        m_s.next_out = m_out;
        m_s.avail_out = kOutSize;
        const int rc = BZ2_bzCompress(&m_s, action);
        if (rc < 0)
            LibraryFailed("bzip2", "error " + std::to_string(rc));
        m_next.write(std::string_view(m_out, kOutSize - m_s.avail_out));
        return rc;
    }

    Stream& m_next;
    bz_stream m_s{};
    char m_out[kOutSize];
};

// An .xz stream (xz's default preset 6 and CRC-64 check), or raw LZMA2 for a 7z archive.
class XzStream final : public Stream {
public:
    enum class Form { Xz, RawLzma2 };
    XzStream(Stream& next, Form form) : m_next(next) {
        lzma_ret rc;
        if (form == Form::Xz) {
            rc = lzma_easy_encoder(&m_s, 6, LZMA_CHECK_CRC64);
        } else {
            lzma_lzma_preset(&m_options, 6);
            const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &m_options}, {LZMA_VLI_UNKNOWN, nullptr}};
            rc = lzma_raw_encoder(&m_s, filters);
        }
        if (rc != LZMA_OK)
            LibraryFailed("liblzma", Reason(rc));
    }
    ~XzStream() override { lzma_end(&m_s); }

    // The one property byte of the LZMA2 coder: its dictionary size.
    std::string properties() const {
        lzma_filter filter{LZMA_FILTER_LZMA2, const_cast<lzma_options_lzma*>(&m_options)};
        std::uint8_t props[1];
        lzma_properties_encode(&filter, props);
        return std::string(1, char(props[0]));
    }

    void write(std::string_view data) override {
        m_s.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
        m_s.avail_in = data.size();
        while (m_s.avail_in > 0)
            code(LZMA_RUN);
    }
    void finish() override {
        while (code(LZMA_FINISH) != LZMA_STREAM_END) {
        }
    }

private:
    static std::string Reason(lzma_ret rc) {
        return rc == LZMA_MEM_ERROR ? "out of memory" : "error " + std::to_string(int(rc));
    }
    lzma_ret code(lzma_action action) {
        m_s.next_out = m_out;
        m_s.avail_out = kOutSize;
        const lzma_ret rc = lzma_code(&m_s, action);
        if (rc != LZMA_OK && rc != LZMA_STREAM_END)
            LibraryFailed("liblzma", Reason(rc));
        m_next.write(std::string_view(reinterpret_cast<char*>(m_out), kOutSize - m_s.avail_out));
        return rc;
    }

    Stream& m_next;
    lzma_stream m_s = LZMA_STREAM_INIT;
    lzma_options_lzma m_options{};
    std::uint8_t m_out[kOutSize];
};

// A zstd frame at zstd's default level 3, with the content checksum zstd writes by default.
class ZstdStream final : public Stream {
public:
    explicit ZstdStream(Stream& next) : m_next(next), m_cctx(ZSTD_createCCtx()) {
        if (!m_cctx)
            LibraryFailed("zstd", "out of memory");
        check(ZSTD_CCtx_setParameter(m_cctx, ZSTD_c_compressionLevel, ZSTD_CLEVEL_DEFAULT));
        check(ZSTD_CCtx_setParameter(m_cctx, ZSTD_c_checksumFlag, 1));
    }
    ~ZstdStream() override { ZSTD_freeCCtx(m_cctx); }

    void write(std::string_view data) override {
        ZSTD_inBuffer in{data.data(), data.size(), 0};
        while (in.pos < in.size)
            compress(in, ZSTD_e_continue);
    }
    void finish() override {
        ZSTD_inBuffer in{nullptr, 0, 0};
        while (compress(in, ZSTD_e_end) != 0) {
        }
    }

private:
    static std::size_t check(std::size_t rc) {
        if (ZSTD_isError(rc))
            LibraryFailed("zstd", ZSTD_getErrorName(rc));
        return rc;
    }
    std::size_t compress(ZSTD_inBuffer& in, ZSTD_EndDirective end) {
        ZSTD_outBuffer out{m_out, kOutSize, 0};
        const std::size_t left = check(ZSTD_compressStream2(m_cctx, &out, &in, end));
        m_next.write(std::string_view(m_out, out.pos));
        return left;
    }

    Stream& m_next;
    ZSTD_CCtx* m_cctx;
    char m_out[kOutSize];
};

// ---- tar ----

constexpr std::size_t kBlock = 512;
// The largest size the 11 octal digits of a ustar header hold; a larger one goes into the pax header.
constexpr std::uint64_t kUstarMaxSize = 077777777777ull;

void PutOctal(std::string& h, std::size_t at, std::size_t width, std::uint64_t value) {
    // width - 1 digits and a NUL.
    for (std::size_t i = width - 1; i-- > 0; value >>= 3)
        h[at + i] = char('0' + (value & 7));
}

// The ustar form of a name: bytes above 0x7F become "_", cut at the field's 100 bytes. Readers of
// pax take the name from its path record.
std::string UstarName(std::string_view name) {
    std::string s(name.substr(0, 100));
    for (char& c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '_';
    return s;
}

std::string UstarHeader(std::string_view name, char type, std::uint64_t size, std::int64_t mtime) {
    std::string h(kBlock, '\0');
    const std::string ustarName = UstarName(name);
    std::memcpy(h.data(), ustarName.data(), ustarName.size());
    PutOctal(h, 100, 8, 0644);
    PutOctal(h, 108, 8, 0); // uid
    PutOctal(h, 116, 8, 0); // gid
    PutOctal(h, 124, 12, size > kUstarMaxSize ? 0 : size);
    PutOctal(h, 136, 12, std::uint64_t(std::clamp<std::int64_t>(mtime, 0, 077777777777ll)));
    std::memset(h.data() + 148, ' ', 8);
    h[156] = type;
    std::memcpy(h.data() + 257,
                "ustar\0"
                "00",
                8);
    // Owner and group names stay empty.
    PutOctal(h, 329, 8, 0); // device major
    PutOctal(h, 337, 8, 0); // device minor
    unsigned sum = 0;
    for (const char c : h)
        sum += static_cast<unsigned char>(c);
    PutOctal(h, 148, 7, sum);
    h[155] = ' ';
    return h;
}

// One pax record, "<length> <key>=<value>\n", its length counting its own digits.
std::string PaxRecord(std::string_view key, std::string_view value) {
    const std::size_t rest = key.size() + value.size() + 3;
    std::size_t length = rest + 1;
    while (std::to_string(length).size() + rest != length)
        ++length;
    return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

std::string ZeroPadding(std::uint64_t size) {
    return std::string(std::size_t((kBlock - size % kBlock) % kBlock), '\0');
}

} // namespace

std::string TarEntryHeaders(std::string_view name, std::uint64_t size, std::int64_t mtime) {
    std::string records = PaxRecord("path", name);
    if (size > kUstarMaxSize)
        records += PaxRecord("size", std::to_string(size));
    return UstarHeader("PaxHeaders/" + std::string(name), 'x', records.size(), mtime) + records +
           ZeroPadding(records.size()) + UstarHeader(name, '0', size, mtime);
}

namespace {

// A tar archive of one entry: its headers, the data in whole blocks, and the two zero blocks of the end.
class TarWriter {
public:
    TarWriter(Stream& out, std::string_view name, std::uint64_t size, std::int64_t mtime) : m_out(out), m_size(size) {
        m_out.write(TarEntryHeaders(name, size, mtime));
    }

    void write(std::string_view data) {
        m_out.write(data);
        m_written += data.size();
    }
    void writeRepeated(std::string_view unit, std::uint64_t times) {
        m_out.writeRepeated(unit, times);
        m_written += unit.size() * times;
    }
    void finish() {
        if (m_written != m_size)
            throw Error("The entry came to " + std::to_string(m_written) + " bytes instead of the " +
                        std::to_string(m_size) + " its header gives.");
        m_out.write(ZeroPadding(m_size));
        m_out.write(std::string(2 * kBlock, '\0'));
    }

private:
    Stream& m_out;
    std::uint64_t m_size;
    std::uint64_t m_written = 0;
};

// ---- 7z ----

// A 7z number: the count of bytes after the first in its leading one bits, at least `bytes` in all
// (a longer form than needed reads the same).
void Put7zNumber(std::string& s, std::uint64_t value, int bytes = 1) {
    int extra = 0;
    while (extra < 8 && (value >= (std::uint64_t(1) << (7 * (extra + 1))) || extra + 1 < bytes))
        ++extra;
    const unsigned mask = (0xFF00u >> extra) & 0xFFu;
    const unsigned high = extra < 8 ? unsigned(value >> (8 * extra)) : 0;
    s += char(mask | high);
    PutLe(s, value, extra);
}

std::size_t Size7zNumber(std::uint64_t value) {
    std::string s;
    Put7zNumber(s, value);
    return s.size();
}

std::string Utf16LeName(std::string_view utf8) {
    std::string out;
    const QString name = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (const QChar c : name)
        PutLe(out, c.unicode(), 2);
    return out + std::string(2, '\0');
}

// The header of a 7z archive of one file, its dummy property padBytes long in all (0, or at least 2).
std::string SevenZipHeader(std::string_view name, std::int64_t mtime, std::uint64_t packSize, std::uint64_t size,
                           std::uint32_t crc, std::string_view coder, std::uint64_t padBytes) {
    std::string h;
    h += '\x01'; // Header
    if (size > 0) {
        h += '\x04';       // MainStreamsInfo
        h += '\x06';       // PackInfo
        Put7zNumber(h, 0); // where the packed streams start, after the signature header
        Put7zNumber(h, 1); // one packed stream
        h += '\x09';       // its Size
        Put7zNumber(h, packSize);
        h += '\x00';
        h += '\x07';       // UnpackInfo
        h += '\x0B';       // Folder
        Put7zNumber(h, 1); // one folder
        h += '\x00';       // not external
        Put7zNumber(h, 1); // of one coder
        h += coder;
        h += '\x0C'; // CodersUnpackSize
        Put7zNumber(h, size);
        h += '\x00';
        h += '\x08'; // SubStreamsInfo: one stream, its CRC
        h += '\x0A';
        h += '\x01';
        PutLe(h, crc, 4);
        h += '\x00';
        h += '\x00';
    }
    const auto property = [&](char id, std::string_view data) {
        h += id;
        Put7zNumber(h, data.size());
        h += data;
    };
    h += '\x05';       // FilesInfo
    Put7zNumber(h, 1); // one file
    if (size == 0) {
        property('\x0E', "\x80"); // EmptyStream: it has no data
        property('\x0F', "\x80"); // EmptyFile: and is a file, not a folder
    }
    property('\x11', std::string(1, '\0') + Utf16LeName(name)); // Name
    std::string time("\x01\x00", 2);                            // MTime, defined, not external
    PutLe(time, std::uint64_t(mtime + 11644473600ll) * 10000000u, 8);
    property('\x14', time);
    // Attributes: an archive file, with the Unix mode 0644 in the high half.
    std::string attributes("\x01\x00", 2);
    PutLe(attributes, 0x20u | 0x8000u | (0100644u << 16), 4);
    property('\x15', attributes);
    if (padBytes > 0) {
        // Dummy: its id, its length and its zeros are padBytes bytes.
        std::uint64_t length = padBytes - 2;
        int lengthBytes = 1;
        while (1 + std::uint64_t(lengthBytes) + length != padBytes || Size7zNumber(length) > std::size_t(lengthBytes)) {
            ++lengthBytes;
            length = padBytes - 1 - std::uint64_t(lengthBytes);
        }
        h += '\x19';
        Put7zNumber(h, length, lengthBytes);
        h += std::string(std::size_t(length), '\0');
    }
    h += '\x00';
    h += '\x00';
    return h;
}

// Where a stream goes into a string.
class StringStream final : public Stream {
public:
    void write(std::string_view data) override { text += data; }
    std::string text;
};

std::string EmptyXzStream() {
    StringStream out;
    XzStream xz(out, XzStream::Form::Xz);
    xz.finish();
    return out.text;
}

// ---- the job ----

// The name of the entry: the file's name with .txt in place of the extension of its type that it
// ends in.
std::string EntryName(const std::filesystem::path& path, const FileFormat* format) {
    const std::string fileName = PathUtf8(path.filename());
    std::size_t strip = 0;
    if (format)
        for (const std::string_view ext : format->extensions)
            if (ext.size() > strip && fileName.size() >= ext.size() &&
                std::equal(ext.begin(), ext.end(), fileName.end() - std::ptrdiff_t(ext.size()),
                           [](char e, char c) { return e == (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c); }))
                strip = ext.size();
    return strip ? ArchiveEntryName(path, strip) : ZipEntryName(path);
}

class ArchiveJob {
public:
    ArchiveJob(LineSource& lines, const ConversionContext& context, ArchiveKind kind)
        : m_lines(lines), m_options(context.options), m_kind(kind), m_name(EntryName(context.path, context.format)),
          m_mtime(StampTime().toSecsSinceEpoch()) {
        if (m_kind.container == ArchiveContainer::Tar)
            m_entrySize = ZipEntryDataSize(lines);
    }

    void write(BufferedWriter& out) {
        std::uint64_t comment = 0;
        if (m_kind.compression == ArchiveCompression::Gzip && m_options.exactSize) {
            // The comment of the header pads it: the size without it is measured first.
            FileStream counted(nullptr);
            writeInto(counted, 0);
            m_lines.rewind();
            comment = PaddingFor(counted.size(), *m_options.exactSize);
        }
        FileStream file(&out);
        writeInto(file, comment);
    }

private:
    void writeInto(FileStream& file, std::uint64_t gzipComment) {
        if (m_kind.container == ArchiveContainer::SevenZip)
            return writeSevenZip(file);
        std::unique_ptr<Stream> compressor;
        switch (m_kind.compression) {
        case ArchiveCompression::None:
            break;
        case ArchiveCompression::Gzip:
            // The exact-size layout stores the text in Deflate's stored blocks.
            compressor =
                std::make_unique<GzipStream>(file, m_options.exact() ? 0 : 6, gzipName(), gzipTime(), gzipComment);
            break;
        case ArchiveCompression::Bzip2:
            compressor = std::make_unique<Bzip2Stream>(file);
            break;
        case ArchiveCompression::Xz:
            compressor = std::make_unique<XzStream>(file, XzStream::Form::Xz);
            break;
        case ArchiveCompression::Zstd:
            compressor = std::make_unique<ZstdStream>(file);
            break;
        }
        Stream& into = compressor ? *compressor : file;
        if (m_kind.container == ArchiveContainer::Tar) {
            TarWriter tar(into, m_name, m_entrySize, m_mtime);
            EntryText<TarWriter>(tar, m_lines.codec()).writeAll(m_lines);
            tar.finish();
        } else {
            EntryText<Stream>(into, m_lines.codec()).writeAll(m_lines);
        }
        if (compressor)
            compressor->finish();
        padEnd(file);
    }

    // The gzip of a tar names no file: it is the archive itself.
    std::string gzipName() const { return m_kind.container == ArchiveContainer::Stream ? m_name : std::string(); }
    std::uint32_t gzipTime() const { return std::uint32_t(std::clamp<std::int64_t>(m_mtime, 0, 0xFFFFFFFFll)); }

    // Pads the end of the file to the exact size, where its type pads there.
    void padEnd(FileStream& file) const {
        if (!m_options.exactSize || m_kind.compression == ArchiveCompression::Gzip)
            return;
        const std::uint64_t natural = file.size();
        const std::uint64_t gap = PaddingFor(natural, *m_options.exactSize);
        if (gap == 0)
            return;
        switch (m_kind.compression) {
        case ArchiveCompression::None: // more zero blocks after the end of the archive
            if (gap % kBlock)
                throw Error::cannotPad(natural, *m_options.exactSize);
            file.writeRepeated(std::string_view("\0", 1), gap);
            return;
        case ArchiveCompression::Xz: {
            // Stream padding, zero bytes by fours, and an empty stream after it: a reader that takes
            // one stream at a time (Python's lzma) reads the padding as the start of the next.
            const std::string last = EmptyXzStream();
            static_assert(kXzLeastPadding == 32); // the size of an empty stream with a CRC-64 check
            if (gap < last.size() || (gap - last.size()) % 4)
                throw Error::cannotPad(natural, *m_options.exactSize);
            file.writeRepeated(std::string_view("\0", 1), gap - last.size());
            file.write(last);
            return;
        }
        case ArchiveCompression::Zstd:
            if (gap < kZstdLeastPadding)
                throw Error::cannotPad(natural, *m_options.exactSize);
            padZstd(file, gap);
            return;
        default:
            throw Error::cannotPad(natural, *m_options.exactSize);
        }
    }

    // Skippable frames of zeros, each at most 4 GiB, the last at least a header.
    static void padZstd(FileStream& file, std::uint64_t gap) {
        while (gap > 0) {
            std::uint64_t frame = std::min<std::uint64_t>(gap - 8, 0xFFFFFFFFu);
            if (gap - 8 - frame > 0 && gap - 8 - frame < 8)
                frame -= 8; // leaves room for the last frame's header
            std::string header;
            PutLe(header, 0x184D2A50u, 4);
            PutLe(header, frame, 4);
            file.write(header);
            file.writeRepeated(std::string_view("\0", 1), frame);
            gap -= 8 + frame;
        }
    }

    void writeSevenZip(FileStream& file) {
        file.write(std::string(32, '\0')); // the signature header, written once the rest is known
        const bool empty = m_lines.textSize() == 0;
        std::string coder;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
        if (!empty) {
            // The exact-size layout keeps the text as it is (the Copy method).
            std::unique_ptr<XzStream> lzma;
            if (!m_options.exact())
                lzma = std::make_unique<XzStream>(file, XzStream::Form::RawLzma2);
            Crc32Stream data(lzma ? static_cast<Stream&>(*lzma) : file);
            EntryText<Stream>(data, m_lines.codec()).writeAll(m_lines);
            if (lzma) {
                lzma->finish();
                const std::string props = lzma->properties();
                coder = std::string("\x21\x21", 2) + char(props.size()) + props; // LZMA2 with its property
            } else {
                coder = std::string("\x01\x00", 2); // Copy
            }
            crc = data.crc();
            size = data.size();
        }
        const std::uint64_t packSize = file.size() - 32;
        std::string header = SevenZipHeader(m_name, m_mtime, packSize, size, crc, coder, 0);
        if (m_options.exactSize) {
            const std::uint64_t natural = file.size() + header.size();
            const std::uint64_t gap = PaddingFor(natural, *m_options.exactSize);
            if (gap > 0 && gap < k7zLeastPadding)
                throw Error::cannotPad(natural, *m_options.exactSize);
            if (gap > 0)
                header = SevenZipHeader(m_name, m_mtime, packSize, size, crc, coder, gap);
        }
        const std::uint32_t headerCrc = deflate::Crc32(header);
        file.write(header);
        std::string start;
        PutLe(start, packSize, 8);
        PutLe(start, header.size(), 8);
        PutLe(start, headerCrc, 4);
        std::string signature("7z\xBC\xAF\x27\x1C\x00\x04", 8);
        PutLe(signature, deflate::Crc32(start), 4);
        file.overwrite(0, signature + start);
    }

    LineSource& m_lines;
    const ConvertOptions& m_options;
    ArchiveKind m_kind;
    std::string m_name;
    std::int64_t m_mtime;
    std::uint64_t m_entrySize = 0;
};

// "Error saving TAR.GZ", and the file's name where the error does not name a file of its own (a
// library's failure, a size it cannot be padded to).
std::string Heading(const ConversionContext& context, const Error& e) {
    std::string type = context.format ? std::string(context.format->manifestType()) : std::string("archive");
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return "Error saving " + type + (e.path().empty() ? " \"" + PathUtf8(context.path.filename()) + "\"" : "");
}

} // namespace

void ConvertToArchive(LineSource& lines, ConversionContext& context, ArchiveKind kind) {
    try {
        ArchiveJob job(lines, context, kind);
        ReplacementFile::Replace(context.path, context.outputFor(context.path),
                                 [&](BufferedWriter& out) { job.write(out); });
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw e.under(Heading(context, e));
    }
}

std::optional<RepeatedFiller> StoredTarOf(const std::filesystem::path& path, const FileFormat& format,
                                          const ContentSettings& settings, const AnsiCodec& codec) {
    std::optional<RepeatedFiller> text = RepeatedFiller::entryOf(settings, codec);
    if (!text)
        return std::nullopt;
    const std::uint64_t size = text->size();
    return std::move(*text).framed(TarEntryHeaders(EntryName(path, &format), size, StampTime().toSecsSinceEpoch()),
                                   ZeroPadding(size) + std::string(2 * kBlock, '\0'));
}

} // namespace padwright
