#include "ZipWriter.h"

#include "Error.h"
#include "Padding.h"
#include "StampTime.h"
#include "files/BufferedWriter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>

namespace padwright {
namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kUtf8Name = 1u << 11;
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

// The fixed Huffman codes of Deflate, bit-reversed as the stream holds them, with their lengths:
// literals and lengths (0-287), then the lengths 3 to 258 as symbol, extra bits and their count.
struct FixedCodes {
    std::uint16_t code[288];
    std::uint8_t bits[288];
    std::uint16_t lengthSymbol[259];
    std::uint8_t lengthExtra[259];
    std::uint8_t lengthExtraBits[259];

    static std::uint16_t reversed(unsigned code, int bits) {
        unsigned r = 0;
        for (int i = 0; i < bits; ++i, code >>= 1)
            r = (r << 1) | (code & 1);
        return std::uint16_t(r);
    }

    FixedCodes() {
        for (unsigned s = 0; s < 288; ++s) {
            const auto [first, base, n] = s < 144   ? std::tuple(0u, 0x30u, 8)
                                          : s < 256 ? std::tuple(144u, 0x190u, 9)
                                          : s < 280 ? std::tuple(256u, 0x0u, 7)
                                                    : std::tuple(280u, 0xC0u, 8);
            code[s] = reversed(base + s - first, n);
            bits[s] = std::uint8_t(n);
        }
        static constexpr std::uint16_t kBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr std::uint8_t kExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        for (unsigned length = 3, i = 0; length <= 258; ++length) {
            while (i + 1 < 29 && kBase[i + 1] <= length)
                ++i;
            lengthSymbol[length] = std::uint16_t(257 + i);
            lengthExtra[length] = std::uint8_t(length - kBase[i]);
            lengthExtraBits[length] = kExtra[i];
        }
    }
};

const FixedCodes& fixedCodes() {
    static const FixedCodes codes;
    return codes;
}

// The distance code of Deflate for a distance of 1 to 32,768: symbol, extra bits and their count.
struct DistanceCode {
    unsigned symbol, extra, extraBits;
};
DistanceCode distanceCode(unsigned distance) {
    if (distance <= 4)
        return {distance - 1, 0, 0};
    const unsigned d = distance - 1;
    const unsigned top = unsigned(std::bit_width(d)) - 1; // d >= 4: top >= 2
    const unsigned extraBits = top - 1;
    const unsigned symbol = 2 * top + ((d >> extraBits) & 1);
    return {symbol, d & ((1u << extraBits) - 1), extraBits};
}

// How many bytes at a and b, up to n, are the same.
std::size_t sameBytes(const char* a, const char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little)
                return i + std::size_t(std::countr_zero(x ^ y) / 8);
            else
                return i + std::size_t(std::countl_zero(x ^ y) / 8);
        }
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

[[noreturn]] void tooLarge(const std::string& what) {
    throw Error(what + " is too large for a ZIP archive: it exceeds 4 GiB.");
}

} // namespace

ZipWriter::ZipWriter(BufferedWriter& out, int level, bool stored)
    : m_out(out), m_stored(stored), m_packed(new char[kPackedSize]) {
    // Raw deflate: the ZIP headers take the place of the zlib wrapper.
    if (deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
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

ZipWriter::~ZipWriter() {
    deflateEnd(&m_z);
}

void ZipWriter::checkEntrySize(std::string_view name, std::uint64_t size) {
    if (size > kMaxEntrySize)
        tooLarge("The entry \"" + std::string(name) + "\"");
}

// The fields a local header and a central directory record share, from the flags to the sizes.
void ZipWriter::putSharedFields(std::string& h, const Entry& e) const {
    put16(h, kUtf8Name);
    put16(h, m_stored ? kStored : kDeflated);
    put16(h, m_dosTime);
    put16(h, m_dosDate);
    put32(h, e.crc);
    put32(h, e.zip64 ? kMax32 : std::uint32_t(e.compressed));
    put32(h, e.zip64 ? kMax32 : std::uint32_t(e.size));
}

std::string ZipWriter::localHeader(const Entry& e) const {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, e.zip64 ? kVersionZip64 : kVersion);
    putSharedFields(h, e);
    put16(h, std::uint16_t(e.name.size()));
    put16(h, e.zip64 ? 20 : 0);
    h += e.name;
    if (e.zip64) {
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, e.size);
        put64(h, e.compressed);
    }
    return h;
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
    // Written with the CRC and sizes still 0, and again with their values when the entry ends.
    m_out.write(localHeader(e));
    deflateReset(&m_z);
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
        m_z.next_out = reinterpret_cast<Bytef*>(m_packed.get());
        m_z.avail_out = uInt(kPackedSize);
        status = deflate(&m_z, flush);
        if (status == Z_STREAM_ERROR)
            throw Error("Deflate compression failed.");
        const std::size_t produced = kPackedSize - m_z.avail_out;
        m_out.write(std::string_view(m_packed.get(), produced));
        countCompressed(produced);
    } while (m_z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
}

void ZipWriter::write(std::string_view data) {
    if (m_repeatBlockOpen)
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
            m_out.write(data.substr(0, n));
            countCompressed(n);
            data.remove_prefix(n);
            continue;
        }
        m_z.next_in = const_cast<Bytef*>(bytes);
        m_z.avail_in = uInt(n);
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
    if (m_repeatBlockOpen)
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
        m_out.write(block);
        countCompressed(block.size());
        e.size += block.size();
        e.crc = std::uint32_t(crc32_combine(e.crc, blockCrc, z_off_t(block.size())));
    }
    if (const std::uint64_t rest = times - blocks * perBlock; rest > 0)
        write(block.substr(0, std::size_t(rest * data.size())));
}

void ZipWriter::putBits(std::uint32_t bits, int count) {
    m_bits |= std::uint64_t(bits) << m_bitCount;
    m_bitCount += count;
    if (m_bitCount >= 32) {
        const auto word = std::uint32_t(m_bits);
        const char bytes[4] = {char(word), char(word >> 8), char(word >> 16), char(word >> 24)};
        m_repeatOut.append(bytes, 4);
        m_bits >>= 32;
        m_bitCount -= 32;
    }
}

void ZipWriter::emitPacked() {
    m_out.write(m_repeatOut);
    countCompressed(m_repeatOut.size());
    m_repeatOut.clear();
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
    if (!m_repeatBlockOpen) {
        // The compressor's output ends on a byte, and it forgets what it has seen.
        if (m_compressorFed)
            deflateInto(Z_FULL_FLUSH);
        m_compressorFed = false;
        m_bits = 0;
        m_bitCount = 0;
        putBits(0b010, 3); // not the last block; fixed codes
        m_repeatBlockOpen = true;
    }
    // A stretch that is the same as the bytes n back runs on over the end of data into the next
    // row, which is most often as long: such a stretch is told once for both.
    if (m_sameRun > 0 && m_sameDistance != n)
        emitSameRun();
    m_sameDistance = unsigned(n);
    const FixedCodes& codes = fixedCodes();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t same = sameBytes(data.data() + i, previous.data() + i, n - i);
        m_sameRun += same;
        i += same;
        if (i == n)
            break;
        // A stretch too short for a back-reference lies in data: a longer one is carried over.
        if (m_sameRun < 3) {
            for (std::size_t k = i - m_sameRun; k < i; ++k)
                putBits(codes.code[(unsigned char)data[k]], codes.bits[(unsigned char)data[k]]);
            m_sameRun = 0;
        } else {
            emitSameRun();
        }
        const auto literal = (unsigned char)data[i++];
        putBits(codes.code[literal], codes.bits[literal]);
    }
    if (m_sameRun > 0 && m_sameRun < 3) {
        for (std::size_t k = n - m_sameRun; k < n; ++k)
            putBits(codes.code[(unsigned char)data[k]], codes.bits[(unsigned char)data[k]]);
        m_sameRun = 0;
    }
    if (m_repeatOut.size() >= kPackedSize)
        emitPacked();
}

// Back-references of 3 to 258 bytes for the stretch of m_sameRun bytes.
void ZipWriter::emitSameRun() {
    const FixedCodes& codes = fixedCodes();
    const DistanceCode distance = distanceCode(m_sameDistance);
    const std::uint32_t distanceBits = FixedCodes::reversed(distance.symbol, 5) | (distance.extra << 5);
    const int distanceCount = 5 + int(distance.extraBits);
    std::size_t left = m_sameRun;
    while (left > 0) {
        // Never leave fewer than 3 bytes for the last reference.
        const std::size_t length = left <= 258 ? left : left - 258 < 3 ? left - 3 : 258;
        const unsigned symbol = codes.lengthSymbol[length];
        putBits(codes.code[symbol] | (std::uint32_t(codes.lengthExtra[length]) << codes.bits[symbol]),
                codes.bits[symbol] + codes.lengthExtraBits[length]);
        putBits(distanceBits, distanceCount);
        left -= length;
    }
    m_sameRun = 0;
}

void ZipWriter::checksumRepeated() {
    Entry& e = m_entries.back();
    e.crc = std::uint32_t(crc32(e.crc, reinterpret_cast<const Bytef*>(m_repeatCrc.data()), uInt(m_repeatCrc.size())));
    m_repeatCrc.clear();
}

// Ends the block of writeRepeating, and an empty stored block after it brings the stream to a
// byte, where the compressor goes on.
void ZipWriter::closeRepeatBlock() {
    checksumRepeated();
    if (m_sameRun > 0)
        emitSameRun();
    const FixedCodes& codes = fixedCodes();
    putBits(codes.code[256], codes.bits[256]);
    putBits(0b000, 3); // not the last block; stored
    while (m_bitCount > 0) {
        m_repeatOut += char(m_bits & 0xFF);
        m_bits >>= 8;
        m_bitCount = std::max(m_bitCount - 8, 0);
    }
    m_repeatOut.append("\x00\x00\xFF\xFF", 4);
    m_bits = 0;
    m_repeatBlockOpen = false;
    emitPacked();
}

void ZipWriter::endEntry() {
    if (m_repeatBlockOpen)
        closeRepeatBlock();
    m_compressorFed = false;
    if (!m_stored) {
        m_z.next_in = nullptr;
        m_z.avail_in = 0;
        deflateInto(Z_FINISH);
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
        put16(h, std::uint16_t(extra.size()));
        put16(h, 0); // comment
        put16(h, 0); // disk
        put16(h, 0); // internal attributes
        put32(h, 0); // external attributes
        put32(h, farOffset ? kMax32 : std::uint32_t(e.offset));
        h += e.name;
        h += extra;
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
