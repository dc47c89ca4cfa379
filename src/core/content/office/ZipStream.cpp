#include "ZipStream.h"

#include "Error.h"
#include "content/BufferedWriter.h"

#include <QDateTime>
#include <algorithm>

namespace padwright::office {
namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kVersionZip64 = 45;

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

} // namespace

ZipStream::ZipStream(BufferedWriter& out, int level) : m_out(out) {
    // Raw deflate: the ZIP headers take the place of the zlib wrapper.
    if (deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Error("Cannot start the Deflate compressor.");
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    m_dosDate = std::uint16_t(((std::max(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    m_dosTime = std::uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

ZipStream::~ZipStream() {
    deflateEnd(&m_z);
}

void ZipStream::output(std::string_view bytes) {
    m_out.write(bytes);
    m_offset += bytes.size();
}

void ZipStream::addEntry(std::string_view name, std::string_view data) {
    beginEntry(name, false);
    write(data);
    endEntry();
}

void ZipStream::beginEntry(std::string_view name, bool mayPass4GiB) {
    Entry& e = m_entries.emplace_back();
    e.name = name;
    e.offset = m_offset;
    e.zip64 = mayPass4GiB;
    std::string h;
    put32(h, 0x04034b50);
    put16(h, e.zip64 ? kVersionZip64 : kVersion);
    put16(h, kDataDescriptorFlag);
    put16(h, kDeflated);
    put16(h, m_dosTime);
    put16(h, m_dosDate);
    put32(h, 0); // CRC and sizes follow in the data descriptor
    put32(h, e.zip64 ? kMax32 : 0);
    put32(h, e.zip64 ? kMax32 : 0);
    put16(h, std::uint16_t(name.size()));
    put16(h, e.zip64 ? 20 : 0);
    h += name;
    if (e.zip64) {
        // Announces 8-byte sizes in the data descriptor.
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, 0);
        put64(h, 0);
    }
    output(h);
    deflateReset(&m_z);
}

void ZipStream::deflateInto(int flush) {
    do {
        m_z.next_out = reinterpret_cast<Bytef*>(m_buffer);
        m_z.avail_out = sizeof m_buffer;
        const int rc = deflate(&m_z, flush);
        if (rc == Z_STREAM_ERROR)
            throw Error("Deflate compression failed.");
        const std::size_t n = sizeof m_buffer - m_z.avail_out;
        output(std::string_view(m_buffer, n));
        m_entries.back().compressed += n;
        if (flush == Z_FINISH && rc == Z_STREAM_END)
            return;
    } while (m_z.avail_out == 0 || flush == Z_FINISH);
}

void ZipStream::write(std::string_view data) {
    Entry& e = m_entries.back();
    while (!data.empty()) {
        const std::size_t n = std::min<std::size_t>(data.size(), 1u << 30);
        e.crc = std::uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(data.data()), uInt(n)));
        e.size += n;
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        m_z.avail_in = uInt(n);
        deflateInto(Z_NO_FLUSH);
        data.remove_prefix(n);
    }
}

void ZipStream::endEntry() {
    m_z.next_in = nullptr;
    m_z.avail_in = 0;
    deflateInto(Z_FINISH);
    const Entry& e = m_entries.back();
    if (!e.zip64 && (e.size > kMax32 || e.compressed > kMax32))
        throw Error("The entry \"" + e.name + "\" is too large for a ZIP archive without Zip64.");
    std::string d;
    put32(d, 0x08074b50);
    put32(d, e.crc);
    if (e.zip64) {
        put64(d, e.compressed);
        put64(d, e.size);
    } else {
        put32(d, std::uint32_t(e.compressed));
        put32(d, std::uint32_t(e.size));
    }
    output(d);
}

void ZipStream::finish() {
    const std::uint64_t directoryStart = m_offset;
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
        std::string h;
        put32(h, 0x02014b50);
        put16(h, kVersionZip64); // made by: MS-DOS attributes, this version of the format
        put16(h, e.zip64 || farOffset ? kVersionZip64 : kVersion);
        put16(h, kDataDescriptorFlag);
        put16(h, kDeflated);
        put16(h, m_dosTime);
        put16(h, m_dosDate);
        put32(h, e.crc);
        put32(h, e.zip64 ? kMax32 : std::uint32_t(e.compressed));
        put32(h, e.zip64 ? kMax32 : std::uint32_t(e.size));
        put16(h, std::uint16_t(e.name.size()));
        put16(h, std::uint16_t(extra.size()));
        put16(h, 0); // comment
        put16(h, 0); // disk
        put16(h, 0); // internal attributes
        put32(h, 0); // external attributes
        put32(h, farOffset ? kMax32 : std::uint32_t(e.offset));
        h += e.name;
        h += extra;
        output(h);
    }
    const std::uint64_t directorySize = m_offset - directoryStart;
    const std::uint64_t count = m_entries.size();
    const bool zip64End = count >= 0xFFFF || directoryStart >= kMax32 || directorySize >= kMax32;
    std::string end;
    if (zip64End) {
        const std::uint64_t recordOffset = m_offset;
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
        put32(end, 0x07064b50);
        put32(end, 0);
        put64(end, recordOffset);
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, std::uint16_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put16(end, std::uint16_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put32(end, std::uint32_t(std::min<std::uint64_t>(directorySize, kMax32)));
    put32(end, std::uint32_t(std::min<std::uint64_t>(directoryStart, kMax32)));
    put16(end, 0);
    output(end);
}

} // namespace padwright::office
