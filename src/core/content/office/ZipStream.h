#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace padwright {

class BufferedWriter;

namespace office {

// A ZIP archive written front to back: each entry is deflated as it is written and its CRC and
// sizes follow it in a data descriptor, so no entry is ever held in memory. Entries that may pass
// 4 GiB are written in Zip64 form; archives past 4 GiB get the Zip64 end records.
class ZipStream {
public:
    explicit ZipStream(BufferedWriter& out, int level = Z_DEFAULT_COMPRESSION);
    ~ZipStream();
    ZipStream(const ZipStream&) = delete;
    ZipStream& operator=(const ZipStream&) = delete;

    void addEntry(std::string_view name, std::string_view data);
    void beginEntry(std::string_view name, bool mayPass4GiB);
    void write(std::string_view data);
    void endEntry();
    // Writes the central directory; the archive is complete once this returns.
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint64_t offset = 0;
        bool zip64 = false;
    };

    void deflateInto(int flush);
    void output(std::string_view bytes);

    BufferedWriter& m_out;
    z_stream m_z{};
    std::vector<Entry> m_entries;
    std::uint64_t m_offset = 0;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
    char m_buffer[64 * 1024];
};

} // namespace office
} // namespace padwright
