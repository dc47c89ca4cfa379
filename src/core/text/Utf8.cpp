/*
 * Walks the bytes once, front to back: each lead byte sets its sequence's length and the second
 * byte's range, and the first misfit ends the walk with false.
 */
#include "Utf8.h"

namespace padwright {

bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 are left out, as they could only begin overlong forms: C1 BF would be U+007F.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0; // no overlong form
            else if (c == 0xED)
                high = 0x9F; // no surrogate
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            // F0 8F BF BF would be U+FFFF, which fits in three bytes.
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        // The length test must come first, since it keeps p[1] and the loop below inside the text:
        // E2 82 at the end leaves 2 bytes of 3.
        if (static_cast<std::size_t>(end - p) < length || p[1] < low || p[1] > high)
            return false;
        for (std::size_t i = 2; i < length; ++i) {
            if (!IsUtf8Continuation(static_cast<char>(p[i])))
                return false;
        }
        p += length;
    }
    // An empty text gets here too, and counts as valid.
    return true;
}

} // namespace padwright
