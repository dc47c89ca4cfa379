#pragma once

#include <string>
#include <string_view>

namespace padwright {

// The system's ANSI code page: what generated files and their reading back use.
// Windows-1252 off Windows; GetACP() on Windows. A code page of 65001 means UTF-8 with a byte-order mark.
class AnsiCodec {
public:
    static const AnsiCodec& system();
    explicit AnsiCodec(unsigned codePage);

    unsigned codePage() const noexcept { return m_codePage; }
    bool isUtf8() const noexcept { return m_codePage == 65001; }
    // Bytes that start every file written in this code page (the UTF-8 mark, or nothing).
    std::string_view byteOrderMark() const noexcept;

    // UTF-8 text into this code page. A character the code page lacks becomes its nearest
    // equivalent where one is known, else "?".
    std::string fromUtf8(std::string_view utf8) const;
    // Text in this code page into UTF-8.
    std::string toUtf8(std::string_view ansi) const;
    // The UTF-8 form of one byte of this code page (single-byte code pages only): the one table
    // from bytes to UTF-8 that the converters share.
    std::string_view utf8Of(unsigned char byte) const noexcept { return m_toUtf8[byte]; }
    void appendUtf8(std::string& out, unsigned char byte) const { out += m_toUtf8[byte]; }
    // The Unicode code point of one byte (single-byte code pages only).
    char32_t codePoint(unsigned char byte) const noexcept { return m_codePoints[byte]; }

private:
    unsigned m_codePage;
    std::string m_toUtf8[256];
    char32_t m_codePoints[256]{};
};

} // namespace padwright
