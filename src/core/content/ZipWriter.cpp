#include "ZipWriter.h"

#include "Error.h"
#include "Padding.h"
#include "StampTime.h"
#include "ZipAes.h"
#include "files/BufferedWriter.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace padwright {
namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kUtf8Name = 1u << 11;
constexpr std::uint16_t kEncrypted = 1u << 0;
constexpr std::uint16_t kAesMethod = 99;
constexpr std::uint16_t kAesExtraSize = 11;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kVersion = 20;      // made by (host 0, MS-DOS) and needed to extract
constexpr std::uint16_t kVersionZip64 = 45; // the same, for records with Zip64 fields
constexpr std::size_t kPackedSize = 256 * 1024;
// The data is checksummed and compressed in slices that stay in the cache between the two passes.
constexpr std::size_t kSlice = 64 * 1024;

void put16(std::string& s, std::uint16_t v) {
    s += char(v & 0xFF);
    s += char(v >> 8);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, std::uint16_t(v & 0xFFFF));
    put16(s, std::uint16_t(v >> 16));
}
void put64(std::string& s, std::uint64_t v) {
    put32(s, std::uint32_t(v & kMax32));
    put32(s, std::uint32_t(v >> 32));
}

[[noreturn]] void tooLarge(const std::string& what) {
    throw Error(what + " is too large for a ZIP archive: it exceeds 4 GiB.");
}

} // namespace

// The compressor of the entries.
struct ZipWriter::Compressor {
    z_stream z{};
};

ZipWriter::ZipWriter(BufferedWriter& out, int level, bool stored)
    : m_out(out), m_compressor(std::make_unique<Compressor>()), m_stored(stored), m_packed(new char[kPackedSize]) {
    // Raw deflate: the ZIP headers take the place of the zlib wrapper.
    if (deflateInit2(&m_compressor->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error("Cannot start the Deflate compressor.");
    const QDateTime now = StampTime();
    QDate d = now.date();
    QTime t = now.time();
    // A DOS time holds 1980-01-01 00:00:00 to 2107-12-31 23:59:58: a time outside takes the nearer end.
    if (d.year() < 1980) {
        d = QDate(1980, 1, 1);
        t = QTime(0, 0);
    } else if (d.year() > 2107) {
        d = QDate(2107, 12, 31);
        t = QTime(23, 59, 58);
    }
    m_dosDate = std::uint16_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    m_dosTime = std::uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

void ZipWriter::encryptWith(const Encryption& encryption) {
    if (!encryption)
        return;
    m_password = encryption.password;
    m_saltSeed = encryption.saltSeed;
}

ZipWriter::~ZipWriter() {
    deflateEnd(&m_compressor->z);
}

void ZipWriter::checkEntrySize(std::string_view name, std::uint64_t size) {
    if (size > kMaxEntrySize)
        tooLarge("The entry \"" + std::string(name) + "\"");
}

// The fields a local header and a central directory record share, from the flags to the sizes.
void ZipWriter::putSharedFields(std::string& h, const Entry& e) const {
    put16(h, std::uint16_t(kUtf8Name | (e.encrypted ? kEncrypted : 0)));
    put16(h, e.encrypted ? kAesMethod : m_stored ? kStored : kDeflated);
    put16(h, m_dosTime);
    put16(h, m_dosDate);
    put32(h, e.encrypted ? 0 : e.crc); // AE-2: the MAC checks the data instead
    put32(h, e.zip64 ? kMax32 : std::uint32_t(e.compressed));
    put32(h, e.zip64 ? kMax32 : std::uint32_t(e.size));
}

std::string ZipWriter::localHeader(const Entry& e) const {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, e.zip64 ? kVersionZip64 : kVersion);
    putSharedFields(h, e);
    put16(h, std::uint16_t(e.name.size()));
    put16(h, std::uint16_t((e.zip64 ? 20 : 0) + (e.encrypted ? kAesExtraSize : 0)));
    h += e.name;
    h += aesExtraField(e);
    if (e.zip64) {
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, e.size);
        put64(h, e.compressed);
    }
    return h;
}

// The AES extra field: AE-2, vendor "AE", AES-256, and the method of the data inside.
std::string ZipWriter::aesExtraField(const Entry& e) const {
    std::string f;
    if (!e.encrypted)
        return f;
    put16(f, 0x9901);
    put16(f, kAesExtraSize - 4);
    put16(f, 2);
    f += "AE";
    f += char(3);
    put16(f, m_stored ? kStored : kDeflated);
    return f;
}

void ZipWriter::putEntryData(std::string_view data) {
    if (m_aes) {
        m_aes->encrypt(data, m_encrypted);
        data = m_encrypted;
    }
    m_out.write(data);
    countCompressed(data.size());
}

void ZipWriter::addEntry(std::string_view name, std::string_view data) {
    beginEntry(name);
    write(data);
    endEntry();
}

void ZipWriter::beginEntry(std::string_view name, bool mayPass4GiB) {
    Entry& e = m_entries.emplace_back();
    e.name = name;
    e.offset = m_out.bytesWritten();
    e.zip64 = mayPass4GiB;
    m_zip64 = m_zip64 || mayPass4GiB;
    if (e.offset >= kMax32 && !m_zip64)
        tooLarge("The archive");
    e.crc = std::uint32_t(crc32(0, nullptr, 0));
    e.encrypted = !m_password.empty();
    // Written with the CRC and sizes still 0, and again with their values when the entry ends.
    m_out.write(localHeader(e));
    deflateReset(&m_compressor->z);
    m_aes.reset();
    if (e.encrypted) {
        const std::string salt =
            SaltBytes(ZipAes::kSaltSize, m_saltSeed, "zip entry " + std::to_string(m_entries.size()));
        auto aes = std::make_unique<ZipAes>(m_password, salt);
        m_out.write(aes->header());
        countCompressed(aes->header().size());
        m_aes = std::move(aes);
    }
}

void ZipWriter::countCompressed(std::size_t n) {
    Entry& e = m_entries.back();
    e.compressed += n;
    if (!e.zip64 && e.compressed > kMax32)
        tooLarge("The entry \"" + e.name + "\"");
}

void ZipWriter::deflateInto(int flush) {
    int status;
    do {
        m_compressor->z.next_out = reinterpret_cast<Bytef*>(m_packed.get());
        m_compressor->z.avail_out = uInt(kPackedSize);
        status = deflate(&m_compressor->z, flush);
        if (status == Z_STREAM_ERROR)
            throw Error("Deflate compression failed.");
        const std::size_t produced = kPackedSize - m_compressor->z.avail_out;
        putEntryData(std::string_view(m_packed.get(), produced));
    } while (m_compressor->z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void ZipWriter::write(std::string_view data) {
    if (m_repeats.open())
        closeRepeatBlock();
    m_compressorFed = m_compressorFed || !data.empty();
    Entry& e = m_entries.back();
    if (!e.zip64)
        checkEntrySize(e.name, e.size + data.size());
    e.size += data.size();
    while (!data.empty()) {
        const std::size_t n = std::min(data.size(), kSlice);
        const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
        e.crc = std::uint32_t(crc32(e.crc, bytes, uInt(n)));
        if (m_stored) {
            putEntryData(data.substr(0, n));
            data.remove_prefix(n);
            continue;
        }
        m_compressor->z.next_in = const_cast<Bytef*>(bytes);
        m_compressor->z.avail_in = uInt(n);
        deflateInto(Z_NO_FLUSH);
        data.remove_prefix(n);
    }
}

void ZipWriter::writeRepeated(std::string_view data, std::uint64_t times) {
    // Blocks of at least this many bytes go to the file as they are, past the writer's buffer.
    constexpr std::size_t kBlockSize = 512 * 1024;
    if (!m_stored || data.empty() || times * data.size() < 2 * kBlockSize) {
        for (std::uint64_t i = 0; i < times; ++i)
            write(data);
        return;
    }
    if (m_repeats.open())
        closeRepeatBlock();
    m_compressorFed = true;
    const std::string_view block = m_repeated.of(data, kBlockSize);
    const std::uint64_t perBlock = m_repeated.units();
    Entry& e = m_entries.back();
    const std::uint64_t blocks = times / perBlock;
    if (!e.zip64)
        checkEntrySize(e.name, e.size + blocks * block.size());
    const auto blockCrc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), uInt(block.size()));
    for (std::uint64_t i = 0; i < blocks; ++i) {
        putEntryData(block);
        e.size += block.size();
        e.crc = std::uint32_t(crc32_combine(e.crc, blockCrc, z_off_t(block.size())));
    }
    if (const std::uint64_t rest = times - blocks * perBlock; rest > 0)
        write(block.substr(0, std::size_t(rest * data.size())));
}

void ZipWriter::emitPacked() {
    std::string& packed = m_repeats.output();
    putEntryData(packed);
    packed.clear();
}

void ZipWriter::writeRepeating(std::string_view data, std::string_view previous) {
    const std::size_t n = data.size();
    if (m_stored || n != previous.size() || n == 0 || n > 32768) {
        write(data);
        return;
    }
    Entry& e = m_entries.back();
    if (!e.zip64)
        checkEntrySize(e.name, e.size + n);
    e.size += n;
    // Short rows are checksummed together: one call per row would cost more than packing it.
    m_repeatCrc.append(data);
    if (m_repeatCrc.size() >= kSlice)
        checksumRepeated();
    if (!m_repeats.open()) {
        // The compressor's output ends on a byte, and it forgets what it has seen.
        if (m_compressorFed)
            deflateInto(Z_FULL_FLUSH);
        m_compressorFed = false;
        m_repeats.begin();
    }
    m_repeats.row(data, previous);
    if (m_repeats.output().size() >= kPackedSize)
        emitPacked();
}

void ZipWriter::checksumRepeated() {
    Entry& e = m_entries.back();
    e.crc = std::uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(m_repeatCrc.data()), uInt(m_repeatCrc.size())));
    m_repeatCrc.clear();
}

// Ends the block of writeRepeating.
void ZipWriter::closeRepeatBlock() {
    checksumRepeated();
    m_repeats.close();
    emitPacked();
}

void ZipWriter::endEntry() {
    if (m_repeats.open())
        closeRepeatBlock();
    m_compressorFed = false;
    if (!m_stored) {
        m_compressor->z.next_in = nullptr;
        m_compressor->z.avail_in = 0;
        deflateInto(Z_FINISH);
    }
    if (m_aes) {
        const std::string mac = m_aes->mac();
        m_out.write(mac);
        countCompressed(mac.size());
        m_aes.reset();
    }
    const Entry& e = m_entries.back();
    m_out.overwrite(e.offset, localHeader(e));
}

void ZipWriter::finish(std::optional<std::uint64_t> paddedTo) {
    const std::uint64_t directoryStart = m_out.bytesWritten();
    for (const Entry& e : m_entries) {
        const bool farOffset = e.offset >= kMax32;
        std::string extra;
        if (e.zip64 || farOffset) {
            put16(extra, 0x0001);
            put16(extra, std::uint16_t((e.zip64 ? 16 : 0) + (farOffset ? 8 : 0)));
            if (e.zip64) {
                put64(extra, e.size);
                put64(extra, e.compressed);
            }
            if (farOffset)
                put64(extra, e.offset);
        }
        const std::uint16_t version = extra.empty() ? kVersion : kVersionZip64;
        std::string h;
        put32(h, 0x02014b50);
        put16(h, version); // made by
        put16(h, version); // needed to extract
        putSharedFields(h, e);
        put16(h, std::uint16_t(e.name.size()));
        put16(h, std::uint16_t(extra.size() + (e.encrypted ? kAesExtraSize : 0)));
        put16(h, 0); // comment
        put16(h, 0); // disk
        put16(h, 0); // internal attributes
        put32(h, 0); // external attributes
        put32(h, farOffset ? kMax32 : std::uint32_t(e.offset));
        h += e.name;
        h += extra;
        h += aesExtraField(e);
        m_out.write(h);
    }
    const std::uint64_t directoryEnd = m_out.bytesWritten();
    const std::uint64_t directorySize = directoryEnd - directoryStart;
    const std::uint64_t count = m_entries.size();
    std::string end;
    if (count >= 0xFFFF || directoryStart >= kMax32 || directorySize >= kMax32) {
        if (!m_zip64)
            tooLarge("The archive");
        put32(end, 0x06064b50);
        put64(end, 44); // size of the rest of the record
        put16(end, kVersionZip64);
        put16(end, kVersionZip64);
        put32(end, 0);
        put32(end, 0);
        put64(end, count);
        put64(end, count);
        put64(end, directorySize);
        put64(end, directoryStart);
        put32(end, 0x07064b50); // locator of the record above
        put32(end, 0);
        put64(end, directoryEnd);
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, std::uint16_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put16(end, std::uint16_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put32(end, std::uint32_t(std::min<std::uint64_t>(directorySize, kMax32)));
    put32(end, std::uint32_t(std::min<std::uint64_t>(directoryStart, kMax32)));
    std::uint64_t comment = 0;
    if (paddedTo)
        comment = PaddingFor(m_out.bytesWritten() + end.size() + 2, *paddedTo, 0xFFFF);
    put16(end, std::uint16_t(comment));
    end.append(comment, ' ');
    m_out.write(end);
}

} // namespace padwright
