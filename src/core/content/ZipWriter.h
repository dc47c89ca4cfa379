#pragma once

#include "content/deflate/DeflateRepeats.h"
#include "content/deflate/ParallelDeflate.h"
#include "files/RepeatedBlock.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

class BufferedWriter;
struct Encryption;
class ZipAes;
class ZipCrypto;

// The encryption of a package whose entries its own format encrypts (an OpenDocument's): each entry's
// deflated data goes through it, and the entry stores what comes out.
class EntrySealer {
public:
    virtual ~EntrySealer() = default;
    // An entry of that name begins.
    virtual void begin(std::string_view name) = 0;
    // The sealed bytes of more deflated data.
    virtual std::string update(std::string_view deflated) = 0;
    // The last sealed bytes, once the entry's data, plainSize bytes before deflating, is all through.
    virtual std::string finish(std::uint64_t plainSize) = 0;
};

// A ZIP archive written front to back: each entry is raw-deflated as its data comes (on every core,
// see ParallelDeflate; short entries many at once, ParallelDeflate::Pieces), and its CRC-32 and
// sizes are written into its local header once it ends, so no entry is held in memory and no data
// descriptor follows it. Every entry is marked as having a UTF-8 name (flag bit 11, the
// only flag set) and the DOS time of writing (or of SOURCE_DATE_EPOCH, see StampTime); there are no comments and no
// attributes.
//
// Zip64 records appear only where an entry was begun as one that may pass 4 GiB: such an entry
// carries a Zip64 extra field, and so do the records of entries that start past 4 GiB behind it,
// and the archive gets the Zip64 end records if its directory lies past 4 GiB. An archive without
// such an entry has no extra fields at all and refuses to grow past 4 GiB.
class ZipWriter {
public:
    // zlib's default compression level, 6.
    static constexpr int kDefaultLevel = -1;
    // With stored set, entries keep their data as it is (method 0) instead of deflating it.
    explicit ZipWriter(BufferedWriter& out, int level = kDefaultLevel, bool stored = false);
    // The entries begun from now on are encrypted, each with a salt of its own; the directory and
    // the names are not. "aes256": AES-256 (AE-2: no CRC-32 of the plain data; method 99 with the
    // real method in an extra field). "zipcrypto": the traditional PKWARE cipher, its header checked
    // by the DOS time and a data descriptor after the data (flag bit 3), the CRC-32 and sizes also
    // in the local header. An encryption without a method changes nothing.
    void encryptWith(const Encryption& encryption);
    // The entries begun from now on are deflated and sealed by sealer, and stored as what comes out
    // (method 0, its CRC-32 and sizes); null: as before.
    void sealWith(EntrySealer* sealer) {
        writeQueued(); // the short entries added before, as they were added
        m_sealer = sealer;
    }
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // The most bytes of data, and of compressed data, an entry without Zip64 fields holds.
    static constexpr std::uint64_t kMaxEntrySize = 0xFFFFFFFFu;
    // Refuses data of size bytes for the entry name when it passes kMaxEntrySize: for a writer that
    // knows the size in advance and would rather refuse before compressing anything.
    static void checkEntrySize(std::string_view name, std::uint64_t size);

    // An entry of data. Short data (up to ParallelDeflate::Pieces::kMaxSize) is queued: deflated on
    // the pool with the entries after it, or not at all where it equals a recent entry's, and
    // written in order before the next entry begun otherwise or the directory. The archive is the
    // same bytes as with beginEntry(), write() and endEntry().
    void addEntry(std::string_view name, std::string_view data, bool mayPass4GiB = false);
    // An entry that keeps its data as it is whatever the archive's method: the "mimetype" that
    // opens an OpenDocument or EPUB package, which its readers look for uncompressed.
    void addStoredEntry(std::string_view name, std::string_view data);
    void beginEntry(std::string_view name, bool mayPass4GiB = false);
    void write(std::string_view data);
    // Writes data times over. A stored entry takes it in large blocks, each checksummed once and its
    // CRC-32 combined into the entry's for every time it is written; a deflated one takes it once
    // and then as back-references to it (ParallelDeflate::writeRepeated): repeated filler costs
    // little more than writing it.
    void writeRepeated(std::string_view data, std::uint64_t times);
    // Writes data that is as long as previous, the bytes written into the entry just before it,
    // and mostly the same: each stretch equal to the bytes previous.size() back becomes a
    // back-reference without a search, and the rest stays as it is. For the rows of a table that
    // repeat the row above with a few changes: many times faster than compressing them, and as
    // small. At most 32 KiB.
    void writeRepeating(std::string_view data, std::string_view previous);
    void endEntry();
    // Writes the central directory; the archive is complete once this returns. With paddedTo, the
    // archive comment fills the archive up to that size (at most 65,535 bytes of it).
    void finish(std::optional<std::uint64_t> paddedTo = std::nullopt);

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        bool zip64 = false;
        bool stored = false;
        bool encrypted = false;   // with AES
        bool traditional = false; // with the traditional PKWARE cipher
    };

    // The central directory's record of each ended entry, packed: its flags, the name as the
    // length it shares with the name before it (or the one before that) and the rest, the CRC-32
    // and the sizes as variable-length numbers, unless they are those of the entry two back, and
    // the distance from the entry before. An archive of half a million small entries, slides and
    // their relationships in turn, keeps some 13 bytes of each.
    class Directory {
    public:
        void add(const Entry& e);
        std::uint64_t size() const { return m_count; }
        // Calls f with each entry in the order added.
        template <typename F> void forEach(F f) const;

    private:
        std::vector<std::string> m_chunks; // each filled up to the size it was reserved with
        Entry m_last[2];                   // the entry added last, and the one before it
        std::uint64_t m_count = 0;
    };

    // An entry of addEntry that waits for its data to be deflated.
    struct Queued {
        std::string name;
        bool mayPass4GiB = false;
    };

    void openEntry(std::string_view name, bool mayPass4GiB);
    void closeEntry();
    void addDeflated(std::string_view stream, std::uint32_t crc, std::uint64_t size);
    void writeQueued();
    void putSharedFields(std::string& h, const Entry& e) const;
    std::string localHeader(const Entry& e) const;
    void countCompressed(std::size_t n);
    // Writes bytes of the entry's data as they go into the archive: encrypted where it is.
    void putEntryData(std::string_view data);
    std::string aesExtraField(const Entry& e) const;
    void emitPacked();
    void closeRepeatBlock();
    void grow(std::uint64_t n);

    BufferedWriter& m_out;
    int m_level;
    std::optional<ParallelDeflate> m_deflate; // of the entry being written, unless stored
    std::deque<Queued> m_queued;              // of addEntry, in order, their data in m_pieces
    std::optional<ParallelDeflate::Pieces> m_pieces;
    Entry m_entry; // being written, or the last written
    Directory m_directory;
    bool m_zip64 = false;
    bool m_stored = false;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
    // The back-references of writeRepeating go into blocks of fixed codes of their own, between
    // blocks of the compressor.
    DeflateRepeats m_repeats;
    RepeatedBlock m_repeated;   // of writeRepeated
    std::string m_password;     // of encryptWith; empty: entries are not encrypted
    bool m_traditional = false; // of encryptWith: the traditional cipher in place of AES
    std::optional<std::uint64_t> m_saltSeed;
    std::unique_ptr<ZipAes> m_aes;          // of the entry being written, where it is encrypted with AES
    std::unique_ptr<ZipCrypto> m_zipCrypto; // of the entry being written, with the traditional cipher
    std::string m_encrypted;                // a buffer of encrypted data
    EntrySealer* m_sealer = nullptr;
    bool m_sealing = false;        // the entry being written is sealed
    std::uint32_t m_sealedCrc = 0; // of its sealed bytes
};

} // namespace padwright
