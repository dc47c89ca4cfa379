#include "BufferedWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace padwright {

BufferedWriter::BufferedWriter(platform::File file, std::size_t capacity)
    : m_file(std::move(file)), m_buffer(new char[capacity]), m_capacity(capacity) {}

void BufferedWriter::write(std::string_view data) {
    if (data.empty()) // may have no storage at all: memcpy must not see its null pointer
        return;
    if (data.size() <= m_capacity - m_used) {
        std::memcpy(m_buffer.get() + m_used, data.data(), data.size());
        m_used += data.size();
        return;
    }
    flush();
    if (data.size() >= m_capacity) {
        m_file.write(data.data(), data.size());
        m_written += data.size();
    } else {
        std::memcpy(m_buffer.get(), data.data(), data.size());
        m_used = data.size();
    }
}

void BufferedWriter::writeRepeated(std::string_view data, std::uint64_t times) {
    if (data.empty() || times == 0)
        return;
    if (data.size() * times <= m_capacity) {
        for (std::uint64_t i = 0; i < times; ++i)
            write(data);
        return;
    }
    // Blocks of twice the buffer's size go to the file as they are.
    const std::string_view block = m_repeated.of(data, 2 * m_capacity);
    for (const std::uint64_t perBlock = m_repeated.units(); times >= perBlock; times -= perBlock)
        write(block);
    write(block.substr(0, std::size_t(times * data.size())));
}

void BufferedWriter::flush() {
    if (m_used == 0)
        return;
    m_file.write(m_buffer.get(), m_used);
    m_written += m_used;
    m_used = 0;
}

void BufferedWriter::overwrite(std::uint64_t offset, std::string_view data) {
    // Bytes still in the buffer are patched there: a header written just before its data costs no
    // system call. Bytes already in the file are written where they lie.
    // Bytes past the buffered ones (a writer that fills the end of its file out of order) go
    // straight to the file, after what is buffered.
    if (data.empty())
        return;
    if (offset >= m_written && offset + data.size() <= m_written + m_used) {
        std::memcpy(m_buffer.get() + (offset - m_written), data.data(), data.size());
        return;
    }
    if (offset + data.size() > m_written)
        flush();
    m_file.writeAt(offset, data.data(), data.size());
}

void BufferedWriter::close() {
    flush();
    m_file.close();
}

} // namespace padwright
