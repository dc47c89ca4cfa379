#pragma once

#include "text/Ansi.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace padwright::office {

// Text in the code page of a codec turned into UTF-16 code units, fed in pieces: a UTF-8
// sequence may straddle two pieces. Bytes that are not valid UTF-8 become U+FFFD.
class Utf16Stream {
public:
    explicit Utf16Stream(const AnsiCodec& codec);

    bool singleByte() const noexcept { return !m_utf8; }
    // The code unit of one byte of a single-byte code page.
    char16_t unit(unsigned char byte) const noexcept { return m_units[byte]; }

    // Calls emit(char16_t) for every code unit of bytes.
    template <class Emit> void feed(std::string_view bytes, Emit&& emit) {
        if (!m_utf8) {
            for (const char c : bytes)
                emit(m_units[static_cast<unsigned char>(c)]);
            return;
        }
        for (const char c : bytes)
            feedUtf8(static_cast<unsigned char>(c), emit);
    }
    // Ends the text: an unfinished sequence becomes U+FFFD.
    template <class Emit> void finish(Emit&& emit) {
        if (m_need > 0)
            emit(char16_t(0xFFFD));
        m_need = 0;
    }

private:
    template <class Emit> void feedUtf8(unsigned char b, Emit& emit) {
        if (m_need > 0) {
            if ((b & 0xC0) == 0x80) {
                m_cp = (m_cp << 6) | (b & 0x3F);
                if (--m_need == 0)
                    emitCodePoint(m_cp, m_min, emit);
                return;
            }
            m_need = 0;
            emit(char16_t(0xFFFD));
        }
        if (b < 0x80) {
            emit(char16_t(b));
        } else if ((b & 0xE0) == 0xC0) {
            start(b & 0x1F, 1, 0x80);
        } else if ((b & 0xF0) == 0xE0) {
            start(b & 0x0F, 2, 0x800);
        } else if ((b & 0xF8) == 0xF0) {
            start(b & 0x07, 3, 0x10000);
        } else {
            emit(char16_t(0xFFFD));
        }
    }
    void start(char32_t bits, int need, char32_t min) {
        m_cp = bits;
        m_need = need;
        m_min = min;
    }
    template <class Emit> static void emitCodePoint(char32_t cp, char32_t min, Emit& emit) {
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            emit(char16_t(0xFFFD));
        } else if (cp >= 0x10000) {
            emit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            emit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            emit(char16_t(cp));
        }
    }

    bool m_utf8;
    std::array<char16_t, 256> m_units{};
    char32_t m_cp = 0;
    char32_t m_min = 0;
    int m_need = 0;
};

} // namespace padwright::office
