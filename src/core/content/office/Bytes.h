#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace padwright::office {

// Little-endian fields appended to a byte buffer, the way every binary Office structure is laid out.
class Bytes {
public:
    Bytes& u8(unsigned v) {
        m_data += char(v & 0xFF);
        return *this;
    }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& zeros(std::size_t n) {
        m_data.append(n, '\0');
        return *this;
    }
    Bytes& raw(std::string_view bytes) {
        m_data += bytes;
        return *this;
    }
    // ASCII text as UTF-16LE code units, without a terminator.
    Bytes& utf16(std::string_view ascii) {
        for (const char c : ascii)
            u16(static_cast<unsigned char>(c));
        return *this;
    }
    // Zeros up to a total size.
    Bytes& padTo(std::size_t size) {
        if (m_data.size() < size)
            m_data.append(size - m_data.size(), '\0');
        return *this;
    }
    // Overwrites a field written earlier.
    void put16(std::size_t at, unsigned v) {
        m_data[at] = char(v & 0xFF);
        m_data[at + 1] = char((v >> 8) & 0xFF);
    }

    std::size_t size() const noexcept { return m_data.size(); }
    const std::string& str() const noexcept { return m_data; }
    operator std::string_view() const noexcept { return m_data; }
    void clear() noexcept { m_data.clear(); }

private:
    std::string m_data;
};

} // namespace padwright::office
