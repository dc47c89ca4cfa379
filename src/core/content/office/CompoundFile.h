#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {
class BufferedWriter;
}

namespace padwright::office {

// Writes a compound file (version 3, 512-byte sectors) with a few streams in its root storage,
// front to back in one go: the sizes of all streams are known beforehand, so the header, the
// allocation table and the directory follow from them and nothing is buffered or revisited.
// Every stream is padded to at least 4096 bytes, so no stream needs the mini stream.
class CompoundFileWriter {
public:
    struct Stream {
        std::string name; // ASCII, at most 31 characters
        std::uint64_t size = 0;
    };

    // The largest stream a version 3 file can hold.
    static constexpr std::uint64_t kMaxStreamSize = 0x80000000u;

    // The class of the application whose document the file is, in the byte order of the file.
    using ClassId = std::array<std::uint8_t, 16>;

    // Writes the header. At most three streams; their data follow in this order. With paddedTo, a
    // whole number of sectors, unused sectors after the allocation table fill the file to that size.
    CompoundFileWriter(BufferedWriter& out, std::vector<Stream> streams, const ClassId& rootClass,
                       std::optional<std::uint64_t> paddedTo = std::nullopt);

    // Where the data of the streams is encrypted on its way to the file: called with the index of
    // the stream, the offset of the data in it and the bytes, to be changed in place.
    using Encrypt = std::function<void(std::size_t stream, std::uint64_t at, char* data, std::size_t size)>;
    void encryptWith(Encrypt encrypt) { m_encrypt = std::move(encrypt); }

    // Data of the current stream.
    void write(std::string_view data);
    // Ends the current stream after exactly its announced size; the next write starts the next one.
    void endStream();
    // After the last stream: the directory, the allocation table and its index.
    void finish();

private:
    std::uint32_t fatEntry(std::uint32_t sector) const;
    void writeHeader();
    void padSector();

    BufferedWriter& m_out;
    std::vector<Stream> m_streams;
    ClassId m_rootClass;
    std::vector<std::uint32_t> m_start;   // first sector of each stream
    std::vector<std::uint32_t> m_sectors; // sectors of each stream
    std::uint32_t m_dataSectors = 0;
    std::uint32_t m_dirSector = 0;
    std::uint32_t m_fatSectors = 0;
    std::uint32_t m_difatSectors = 0;
    std::uint64_t m_freeSectors = 0; // unused ones at the end
    std::size_t m_current = 0;
    std::uint64_t m_written = 0; // bytes of the current stream so far
    std::uint64_t m_fileBytes = 0;
    Encrypt m_encrypt;
    std::string m_encrypted; // a buffer of encrypted data
};

} // namespace padwright::office
