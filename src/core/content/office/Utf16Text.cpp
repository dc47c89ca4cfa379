#include "Utf16Text.h"

namespace padwright::office {

Utf16Stream::Utf16Stream(const AnsiCodec& codec) : m_utf8(codec.isUtf8()) {
    if (m_utf8)
        return;
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = codec.codePoint(static_cast<unsigned char>(b));
        // Single-byte Windows code pages stay inside the Basic Multilingual Plane.
        m_units[b] = cp > 0xFFFF ? char16_t(0xFFFD) : char16_t(cp);
    }
}

} // namespace padwright::office
