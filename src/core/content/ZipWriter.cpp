/*
 * Writes a ZIP archive entry by entry, front to back. A local header goes out with its checksum
 * and sizes still 0, the data follows through optional compression and sealing or encryption, and
 * closeEntry goes back to fill the header in. m_entry is the entry in progress; m_directory keeps
 * finished ones packed until finish() writes the central directory, so finish() comes last. One
 * entry is open at a time, and endEntry must follow beginEntry. Data given to addEntry may wait in
 * a queue for its compressed form, and beginEntry and finish() empty that queue first.
 */
#include "ZipWriter.h"

#include "Error.h"
#include "Padding.h"
#include "StampTime.h"
#include "ZipAes.h"
#include "ZipCrypto.h"
#include "content/deflate/Checksums.h"
#include "files/BufferedWriter.h"

#include <algorithm>

namespace padwright {
namespace {

// In a 32-bit size or offset field this value means that the real one is in a Zip64 field.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint16_t kUtf8Name = 1u << 11;
constexpr std::uint16_t kEncrypted = 1u << 0;
constexpr std::uint16_t kDataDescriptor = 1u << 3;
// Stands in the method field of an AES entry; the method of the data inside is in the AES extra
// field.
constexpr std::uint16_t kAesMethod = 99;
constexpr std::uint16_t kAesExtraSize = 11;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kVersion = 20;      // made by (host 0, MS-DOS) and needed to extract
constexpr std::uint16_t kVersionZip64 = 45; // the same, for records with Zip64 fields
// The codes of writeRepeating go to the file in pieces of about this size.
constexpr std::size_t kPackedSize = 256 * 1024;

// ZIP numbers are little-endian: 0x1234 is written as 34 12. The wider forms build on this one.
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

// Seven bits a byte, lowest first, with the top bit set on all but the last byte: 300 becomes AC
// 02.
void putVarint(std::string& s, std::uint64_t v) {
    while (v >= 0x80) {
        s += char((v & 0x7F) | 0x80);
        v >>= 7;
    }
    s += char(v);
}
// Leaves p behind the number. Nothing checks for the end of the data, so p must stand at a number
// that putVarint wrote.
std::uint64_t getVarint(const char*& p) {
    std::uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = std::uint8_t(*p++);
        v |= std::uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80)
            return v;
    }
}

[[noreturn]] void tooLarge(const std::string& what) {
    throw Error(what + " is too large for a ZIP archive: it exceeds 4 GiB.");
}

} // namespace

// The time is taken once, so all entries of the archive carry the same one.
ZipWriter::ZipWriter(BufferedWriter& out, int level, bool stored) : m_out(out), m_level(level), m_stored(stored) {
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
    // Seven bits of years since 1980, four of month, five of day: 2024-03-15 gives 44, 3 and 15,
    // or 0x586F.
    m_dosDate = std::uint16_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    // Seconds have five bits and count in twos: 31 is kept as 15, which reads back as 30.
    m_dosTime = std::uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

ZipWriter::~ZipWriter() = default;

namespace {

// The flags of a directory record.
constexpr char kZip64Record = 1;
constexpr char kStoredRecord = 2;
constexpr char kEncryptedRecord = 4;
constexpr char kNameFromSecond = 8; // the name shares its start with the name two entries back
constexpr char kSameAsSecond = 16;  // CRC-32 and sizes as the entry two back's
constexpr char kTraditionalRecord = 32;

// The length of the common start of two names; it ends at the latest with the shorter one.
std::size_t Shared(const std::string& a, const std::string& b) {
    return std::size_t(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

} // namespace

// Packs an entry as its difference from the two before it: flags, shared and remaining name
// length, rest of the name, CRC-32 and sizes unless repeated, and the offset's increase. After
// "a1.xml" and "b1.rel", the name "a2.xml" is kept as 1, 5 and "2.xml" with the flag for two back.
// forEach reads the same fields in the same order, so the two must change together.
void ZipWriter::Directory::add(const Entry& e) {
    constexpr std::size_t kChunkSize = 1024 * 1024;
    // Entries of two kinds in turn (a slide, its relationships) resemble the one two back most.
    const Entry& last = m_last[0];
    const Entry& second = m_last[1];
    const std::size_t sharedLast = Shared(e.name, last.name);
    const std::size_t sharedSecond = Shared(e.name, second.name);
    const bool fromSecond = sharedSecond > sharedLast;
    const std::size_t shared = fromSecond ? sharedSecond : sharedLast;
    // Until two entries are in, m_last[1] holds none to compare with.
    const bool sameAsSecond =
        m_count >= 2 && e.crc == second.crc && e.compressed == second.compressed && e.size == second.size;
    std::string record;
    record += char((e.zip64 ? kZip64Record : 0) | (e.stored ? kStoredRecord : 0) |
                   (e.encrypted ? kEncryptedRecord : 0) | (fromSecond ? kNameFromSecond : 0) |
                   (sameAsSecond ? kSameAsSecond : 0) | (e.traditional ? kTraditionalRecord : 0));
    putVarint(record, shared);
    putVarint(record, e.name.size() - shared);
    record.append(e.name, shared);
    if (!sameAsSecond) {
        put32(record, e.crc);
        putVarint(record, e.compressed);
        putVarint(record, e.size);
    }
    // Entries are added in file order, so the difference is never negative; the first counts from
    // 0.
    putVarint(record, e.offset - last.offset);
    // A record goes whole into one chunk, which forEach relies on. A chunk is never grown past its
    // reserve, so text already packed is not copied; a record above 1 MiB gets a chunk of its own
    // size.
    if (m_chunks.empty() || m_chunks.back().size() + record.size() > m_chunks.back().capacity())
        m_chunks.emplace_back().reserve(std::max(kChunkSize, record.size()));
    m_chunks.back() += record;
    // The last entry moves to second place, and the new one takes over the slot of the one
    // dropped.
    std::swap(m_last[1], m_last[0]);
    m_last[0] = e;
    ++m_count;
}

// Unpacks the entries in the order they were added and passes each to f. One Entry is reused
// throughout, so f must not keep a reference to it. The two entries of history must shift exactly
// as in add, or later names and offsets come out wrong.
template <typename F> void ZipWriter::Directory::forEach(F f) const {
    Entry last[2]; // the entry before, and the one before it
    Entry e;
    for (const std::string& chunk : m_chunks) {
        const char* p = chunk.data();
        while (p != chunk.data() + chunk.size()) {
            const char flags = *p++;
            e.zip64 = (flags & kZip64Record) != 0;
            e.stored = (flags & kStoredRecord) != 0;
            e.encrypted = (flags & kEncryptedRecord) != 0;
            e.traditional = (flags & kTraditionalRecord) != 0;
            e.name.assign(last[(flags & kNameFromSecond) != 0 ? 1 : 0].name, 0, std::size_t(getVarint(p)));
            const auto rest = std::size_t(getVarint(p));
            e.name.append(p, rest);
            p += rest;
            if ((flags & kSameAsSecond) != 0) {
                e.crc = last[1].crc;
                e.compressed = last[1].compressed;
                e.size = last[1].size;
            } else {
                // The CRC-32 is four plain bytes, lowest first, as put32 wrote it; the sizes after
                // it are varints.
                e.crc = 0;
                for (int i = 0; i < 4; ++i)
                    e.crc |= std::uint32_t(std::uint8_t(*p++)) << (8 * i);
                e.compressed = getVarint(p);
                e.size = getVarint(p);
            }
            e.offset = last[0].offset + getVarint(p);
            f(e);
            std::swap(last[1], last[0]);
            last[0] = e;
        }
    }
}

// Applies to entries opened from here on, so it belongs before the first. Any method but
// "zipcrypto" means AES; openEntry takes a password that is not empty as the sign to encrypt.
void ZipWriter::encryptWith(const Encryption& encryption) {
    if (!encryption)
        return;
    m_password = encryption.password;
    m_traditional = encryption.method == "zipcrypto";
    m_saltSeed = encryption.saltSeed;
}

void ZipWriter::checkEntrySize(std::string_view name, std::uint64_t size) {
    if (size > kMaxEntrySize)
        tooLarge("The entry \"" + std::string(name) + "\"");
}

// The fields a local header and a central directory record share, from the flags to the sizes.
void ZipWriter::putSharedFields(std::string& h, const Entry& e) const {
    // Both ciphers set the encryption bit. The traditional one also announces a data descriptor,
    // which tells readers to check the password against the DOS time instead of the CRC-32.
    put16(h, std::uint16_t(kUtf8Name | (e.encrypted || e.traditional ? kEncrypted : 0) |
                           (e.traditional ? kDataDescriptor : 0)));
    // m_stored is the writer's setting at the time of the call; e.stored marks a single entry that
    // departs from it, which the directory still has to know at the end.
    put16(h, e.encrypted ? kAesMethod : m_stored || e.stored ? kStored : kDeflated);
    put16(h, m_dosTime);
    put16(h, m_dosDate);
    put32(h, e.encrypted ? 0 : e.crc); // AE-2: the MAC checks the data instead
    put32(h, e.zip64 ? kMax32 : std::uint32_t(e.compressed));
    put32(h, e.zip64 ? kMax32 : std::uint32_t(e.size));
}

// The length depends on the name, zip64 and encrypted alone, none of which changes while an entry
// is open. closeEntry can therefore write the header again over the first one.
std::string ZipWriter::localHeader(const Entry& e) const {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, e.zip64 ? kVersionZip64 : kVersion);
    putSharedFields(h, e);
    put16(h, std::uint16_t(e.name.size()));
    // The Zip64 field takes 20 bytes: 2 of identifier, 2 of length and two sizes of 8.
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
    // The length leaves out the identifier and itself: 7 bytes for version, vendor, key strength
    // and method.
    put16(f, kAesExtraSize - 4);
    put16(f, 2);
    f += "AE";
    f += char(3);
    put16(f, m_stored || e.stored ? kStored : kDeflated);
    return f;
}

// The one way of an entry's data to the file, after compression. What is counted is the size after
// sealing or encryption, as the compressed size in the headers must cover the bytes in the file.
void ZipWriter::putEntryData(std::string_view data) {
    if (m_sealing) {
        m_encrypted = m_sealer->update(data);
        data = m_encrypted;
        // A sealed entry is listed as stored, so its CRC-32 is that of the sealed bytes.
        m_sealedCrc = deflate::Crc32(data, m_sealedCrc);
    } else if (m_aes) {
        m_aes->encrypt(data, m_encrypted);
        data = m_encrypted;
    } else if (m_zipCrypto) {
        m_zipCrypto->encrypt(data, m_encrypted);
        data = m_encrypted;
    }
    m_out.write(data);
    countCompressed(data.size());
}

// Adds a whole entry. Data up to kMaxSize goes to m_pieces, whose callback writes the entry, so it
// may not be in the file yet on return; larger data is streamed at once.
void ZipWriter::addEntry(std::string_view name, std::string_view data, bool mayPass4GiB) {
    // A sealed or encrypted entry is made as it is written.
    if (m_stored || m_sealer || !m_password.empty() || data.size() > ParallelDeflate::Pieces::kMaxSize) {
        beginEntry(name, mayPass4GiB);
        write(data);
        endEntry();
        return;
    }
    if (!m_pieces)
        m_pieces.emplace(m_level, 8, [this](std::string_view stream, std::uint32_t crc, std::uint64_t size) {
            addDeflated(stream, crc, size);
        });
    // Queued before the data is handed over, because addDeflated takes the front of the queue for
    // whichever stream comes back. Streams must therefore come back in the order of the calls.
    m_queued.push_back({std::string(name), mayPass4GiB});
    m_pieces->add(data);
}

// The oldest entry of the queue, its data deflated.
void ZipWriter::addDeflated(std::string_view stream, std::uint32_t crc, std::uint64_t size) {
    const Queued q = std::move(m_queued.front());
    m_queued.pop_front();
    // Not beginEntry, which would drain the queue from inside its own callback and set up a
    // compressor for data that is already deflated.
    openEntry(q.name, q.mayPass4GiB);
    // The size counted here is that of the data before compression; putEntryData counts the
    // stream.
    grow(size);
    m_entry.crc = crc;
    putEntryData(stream);
    closeEntry();
}

void ZipWriter::writeQueued() {
    if (m_pieces)
        m_pieces->drain();
}

void ZipWriter::addStoredEntry(std::string_view name, std::string_view data) {
    const bool stored = m_stored;
    m_stored = true;
    beginEntry(name);
    // Set after beginEntry, which starts m_entry afresh. The directory is written when m_stored
    // has its old value again, and then goes by this flag.
    m_entry.stored = true;
    write(data);
    endEntry();
    m_stored = stored;
}

// Entries still queued are written first, so the archive keeps the order of the calls.
void ZipWriter::beginEntry(std::string_view name, bool mayPass4GiB) {
    writeQueued();
    openEntry(name, mayPass4GiB);
    // A sealed entry is compressed even in a stored archive, as the sealer works on the deflated
    // data.
    if (!m_stored || m_sealing) {
        // Raw deflate: the ZIP headers take the place of the zlib wrapper.
        m_deflate.emplace(ParallelDeflate::Settings{m_level, 8, ParallelDeflate::Wrapper::Raw},
                          [this](std::string_view packed) { putEntryData(packed); });
    }
}

void ZipWriter::openEntry(std::string_view name, bool mayPass4GiB) {
    Entry& e = m_entry;
    e = Entry{};
    e.name = name;
    // Where the local header starts: closeEntry returns here, and the directory points here.
    e.offset = m_out.bytesWritten();
    e.zip64 = mayPass4GiB;
    // One entry that may pass 4 GiB lets the whole archive use Zip64 records from then on.
    m_zip64 = m_zip64 || mayPass4GiB;
    // An offset equal to kMax32 is refused too, since that value is the Zip64 mark.
    if (e.offset >= kMax32 && !m_zip64)
        tooLarge("The archive");
    e.encrypted = !m_password.empty() && !m_traditional;
    e.traditional = !m_password.empty() && m_traditional;
    m_sealing = m_sealer != nullptr;
    m_sealedCrc = 0;
    if (m_sealing) {
        e.stored = true; // what the sealer makes of the deflated data
        m_sealer->begin(name);
    }
    // Written with the CRC and sizes still 0, and again with their values when the entry ends.
    m_out.write(localHeader(e));
    m_aes.reset();
    m_zipCrypto.reset();
    if (e.traditional) {
        // The number of this entry, counted from 1, makes the label differ between entries, so a
        // seeded archive does not repeat its random bytes.
        const std::string random =
            SaltBytes(ZipCrypto::kRandomSize, m_saltSeed, "zip entry " + std::to_string(m_directory.size() + 1));
        auto crypto = std::make_unique<ZipCrypto>(m_password, random, m_dosTime);
        // The header is encrypted already, so it goes straight to the file, past putEntryData, and
        // is counted by hand.
        m_out.write(crypto->header());
        countCompressed(crypto->header().size());
        m_zipCrypto = std::move(crypto);
    } else if (e.encrypted) {
        const std::string salt =
            SaltBytes(ZipAes::kSaltSize, m_saltSeed, "zip entry " + std::to_string(m_directory.size() + 1));
        auto aes = std::make_unique<ZipAes>(m_password, salt);
        m_out.write(aes->header());
        // These 18 bytes and the 10 of the MAC belong to the compressed size: 1,000 bytes of
        // deflated data are listed as 1,028.
        countCompressed(aes->header().size());
        m_aes = std::move(aes);
    }
}

// Checked apart from the plain size, because data that does not compress can come out slightly
// larger than it went in.
void ZipWriter::countCompressed(std::size_t n) {
    Entry& e = m_entry;
    e.compressed += n;
    if (!e.zip64 && e.compressed > kMax32)
        tooLarge("The entry \"" + e.name + "\"");
}

// Counts n more bytes of data into the entry, refusing them where it cannot hold them.
void ZipWriter::grow(std::uint64_t n) {
    Entry& e = m_entry;
    // Checked before anything is added, so refused bytes reach neither the compressor nor the
    // file.
    if (!e.zip64)
        checkEntrySize(e.name, e.size + n);
    e.size += n;
}

// An open block of writeRepeating must end before other data can follow it in the stream.
void ZipWriter::write(std::string_view data) {
    if (m_repeats.open())
        closeRepeatBlock();
    grow(data.size());
    // The compressor keeps the CRC-32 itself and hands it over in endEntry; stored data is summed
    // below.
    if (m_deflate) {
        m_deflate->write(data);
        return;
    }
    Entry& e = m_entry;
    e.crc = deflate::Crc32(data, e.crc);
    putEntryData(data);
}

// Gives the same entry data as writing data that many times. With a compressor the repetition is
// left to it; otherwise large runs go out in ready-made blocks.
void ZipWriter::writeRepeated(std::string_view data, std::uint64_t times) {
    if (data.empty() || times == 0)
        return;
    if (m_repeats.open())
        closeRepeatBlock();
    if (m_deflate) {
        grow(data.size() * times);
        m_deflate->writeRepeated(data, times);
        return;
    }
    // Blocks of at least this many bytes go to the file as they are, past the writer's buffer.
    constexpr std::size_t kBlockSize = 512 * 1024;
    // Less than 1 MiB in all is not worth a block.
    if (times * data.size() < 2 * kBlockSize) {
        for (std::uint64_t i = 0; i < times; ++i)
            write(data);
        return;
    }
    const std::string_view block = m_repeated.of(data, kBlockSize);
    const std::uint64_t perBlock = m_repeated.units();
    // With 200,000 repeats to a block, 500,000 make 2 blocks, and the other 100,000 are cut from
    // the start of the block below.
    const std::uint64_t blocks = times / perBlock;
    grow(blocks * block.size());
    Entry& e = m_entry;
    // Only one block is read for the checksum: its CRC-32 is combined with itself for the number
    // of blocks, then appended to the entry's so far.
    e.crc = deflate::Crc32Combine(
        e.crc, deflate::Repeated(deflate::Crc32Combine, 0, deflate::Crc32(block), block.size(), blocks),
        blocks * block.size());
    for (std::uint64_t i = 0; i < blocks; ++i)
        putEntryData(block);
    // write counts and sums these bytes itself, which is why grow above covers whole blocks only.
    if (const std::uint64_t rest = times - blocks * perBlock; rest > 0)
        write(block.substr(0, std::size_t(rest * data.size())));
}

// Passes the codes collected so far to the compressor's output and empties the buffer for the next
// rows.
void ZipWriter::emitPacked() {
    std::string& packed = m_repeats.output();
    m_deflate->encoded(packed);
    packed.clear();
}

// Writes a row as codes that refer to the row before it, without the compressor's own search. Rows
// of different lengths, empty ones and entries without a compressor take the ordinary way; so do
// rows above 32,768 bytes, as Deflate cannot refer farther back.
void ZipWriter::writeRepeating(std::string_view data, std::string_view previous) {
    const std::size_t n = data.size();
    if (!m_deflate || n != previous.size() || n == 0 || n > 32768) {
        write(data);
        return;
    }
    grow(n);
    // The first row of a run opens the block, and later rows go on in it until write,
    // writeRepeated or endEntry closes it.
    if (!m_repeats.open()) {
        // The stream so far ends on a byte, with all of it written.
        m_deflate->flush();
        m_repeats.begin();
    }
    m_repeats.row(data, previous);
    // The data the codes stand for: the entry's checksum, and what the compressor refers to after.
    m_deflate->data(data);
    // Keeps the buffer near 256 KiB however many rows follow.
    if (m_repeats.output().size() >= kPackedSize)
        emitPacked();
}

// Ends the block of writeRepeating.
void ZipWriter::closeRepeatBlock() {
    // Closed before the output is passed on, so that whatever closing adds goes out too.
    m_repeats.close();
    emitPacked();
}

void ZipWriter::endEntry() {
    if (m_repeats.open())
        closeRepeatBlock();
    if (m_deflate) {
        // Finishing sends the last compressed bytes through putEntryData, so it must come before
        // closeEntry, which completes the MAC and the sizes.
        m_entry.crc = m_deflate->finish();
        // write takes a compressor that exists as the sign to compress, so none may be left for a
        // stored entry.
        m_deflate.reset();
    }
    closeEntry();
}

// Completes an entry whose data is all written, for endEntry and addDeflated alike. Trailing bytes
// are written and counted first, then the header is filled in, and last the entry is recorded.
void ZipWriter::closeEntry() {
    Entry& e = m_entry;
    if (m_sealing) {
        // The sealer is told the plain size here, before e.size is replaced by the sealed one.
        const std::string last = m_sealer->finish(e.size);
        m_out.write(last);
        countCompressed(last.size());
        e.crc = deflate::Crc32(last, m_sealedCrc);
        // Readers see a stored entry, whose two sizes must be equal.
        e.size = e.compressed;
        m_sealing = false;
    }
    if (m_aes) {
        const std::string mac = m_aes->mac();
        m_out.write(mac);
        countCompressed(mac.size());
        m_aes.reset();
    }
    // Same place and same length as the header from openEntry, now with the final CRC-32 and
    // sizes.
    m_out.overwrite(e.offset, localHeader(e));
    // The descriptor follows the data but is not part of it, so it is not added to the compressed
    // size.
    if (m_zipCrypto) {
        // The data descriptor, its sizes of 8 bytes in an entry with Zip64 fields.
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
        m_out.write(d);
        m_zipCrypto.reset();
    }
    m_directory.add(e);
}

// Writes the queued entries, the central directory and the end records. Nothing can be added after
// it.
void ZipWriter::finish(std::optional<std::uint64_t> paddedTo) {
    writeQueued();
    const std::uint64_t directoryStart = m_out.bytesWritten();
    m_directory.forEach([&](const Entry& e) {
        // Such an offset moves to the Zip64 field, and its 32-bit field holds kMax32.
        const bool farOffset = e.offset >= kMax32;
        std::string extra;
        if (e.zip64 || farOffset) {
            put16(extra, 0x0001);
            // The length follows what is present: 16 for the sizes, 8 for the offset, 24 for both.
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
    });
    const std::uint64_t directoryEnd = m_out.bytesWritten();
    const std::uint64_t directorySize = directoryEnd - directoryStart;
    const std::uint64_t count = m_directory.size();
    std::string end;
    // The classic end record has 16 bits for the count and 32 for size and start; from these
    // values on, a Zip64 record must carry them. That is open only to archives with an entry begun
    // as one that may pass 4 GiB.
    if (count >= 0xFFFF || directoryStart >= kMax32 || directorySize >= kMax32) {
        if (!m_zip64)
            tooLarge("The archive");
        put32(end, 0x06064b50);
        // The record has 56 bytes; its signature and this field, 12 in all, are not counted.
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
        // The Zip64 record begins right where the directory ends.
        put64(end, directoryEnd);
        put32(end, 1);
    }
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // Values too large are held at all ones, which sends readers to the Zip64 record.
    put16(end, std::uint16_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put16(end, std::uint16_t(std::min<std::uint64_t>(count, 0xFFFF)));
    put32(end, std::uint32_t(std::min<std::uint64_t>(directorySize, kMax32)));
    put32(end, std::uint32_t(std::min<std::uint64_t>(directoryStart, kMax32)));
    std::uint64_t comment = 0;
    // The size without padding is what is written, the end records so far and the 2 bytes of the
    // comment's length. That length has 16 bits, so at most 65,535 bytes can be padded.
    if (paddedTo)
        comment = PaddingFor(m_out.bytesWritten() + end.size() + 2, *paddedTo, 0xFFFF);
    put16(end, std::uint16_t(comment));
    end.append(comment, ' ');
    m_out.write(end);
}

} // namespace padwright
