#pragma once

#include "RepeatedBlock.h"
#include "platform/File.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace padwright {

// Writes through one bounded buffer into a file. Large pieces bypass the buffer.
class BufferedWriter {
public:
    static constexpr std::size_t kDefaultCapacity = 256 * 1024;

    explicit BufferedWriter(platform::File file, std::size_t capacity = kDefaultCapacity);
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    void write(std::string_view data);
    void put(char c) {
        if (m_used == m_capacity)
            flush();
        m_buffer[m_used++] = c;
    }
    BufferedWriter& operator<<(std::string_view data) {
        write(data);
        return *this;
    }
    // Writes data times over, many times in large blocks.
    void writeRepeated(std::string_view data, std::uint64_t times);
    void flush();
    // Writes data at offset: over bytes written earlier (a header whose values are known only at
    // the end), or past them for a writer that fills the end of its file out of order (rows placed
    // bottom-up), which then writes nothing more in order. bytesWritten() counts what went in order.
    void overwrite(std::uint64_t offset, std::string_view data);
    // Flushes and closes, reporting any failure.
    void close();
    std::uint64_t bytesWritten() const noexcept { return m_written + m_used; }
    const std::filesystem::path& path() const noexcept { return m_file.path(); }
    platform::File& file() noexcept { return m_file; }

private:
    platform::File m_file;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_used = 0;
    std::uint64_t m_written = 0;
    RepeatedBlock m_repeated; // of writeRepeated
};

} // namespace padwright
