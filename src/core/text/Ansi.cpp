/*
 * Converts text between UTF-8 and one Windows code page using ICU. The constructor decodes all 256
 * byte values into tables, and decoding then needs only lookups. Encoding goes through UTF-16 and
 * a converter kept per thread. When the code page is UTF-8, both directions return the text
 * unchanged and the tables stay unfilled.
 */
#include "Ansi.h"

#include "Error.h"
#include "platform/Platform.h"

#include <algorithm>
#include <memory>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace padwright {
namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Builds ICU's name for the page, so 1252 opens "windows-1252". Throws Error when ICU has no such
// converter.
ConverterPtr openConverter(unsigned codePage) {
    UErrorCode status = U_ZERO_ERROR;
    const std::string name = "windows-" + std::to_string(codePage);
    ConverterPtr conv(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status))
        throw Error("Code page " + std::to_string(codePage) + " is not available: " + u_errorName(status));
    return conv;
}

} // namespace

// Built on the first call and shared from then on; the language makes that initialisation safe
// across threads.
const AnsiCodec& AnsiCodec::system() {
    static const AnsiCodec codec(platform::AnsiCodePage());
    return codec;
}

AnsiCodec::AnsiCodec(unsigned codePage) : m_codePage(codePage) {
    if (isUtf8())
        return;
    ConverterPtr conv = openConverter(codePage);
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        UErrorCode status = U_ZERO_ERROR;
        UChar out[4];
        const int32_t n = ucnv_toUChars(conv.get(), out, 4, &byte, 1, &status);
        // A byte that yields no character on its own is stored as U+FFFD, so every table slot
        // holds something.
        char32_t cp = (U_SUCCESS(status) && n > 0) ? out[0] : 0xFFFD;
        // A character beyond U+FFFF arrives as two UTF-16 units, which are joined into one code
        // point.
        if (U_SUCCESS(status) && n > 1 && U16_IS_LEAD(out[0]))
            cp = U16_GET_SUPPLEMENTARY(out[0], out[1]);
        m_codePoints[b] = cp;
        icu::UnicodeString(static_cast<UChar32>(cp)).toUTF8String(m_toUtf8[b]);
    }
}

std::string_view AnsiCodec::byteOrderMark() const noexcept {
    return isUtf8() ? std::string_view("\xEF\xBB\xBF", 3) : std::string_view();
}

std::string AnsiCodec::fromUtf8(std::string_view utf8) const {
    // Every ANSI code page keeps ASCII as it is.
    if (isUtf8() || std::all_of(utf8.begin(), utf8.end(), [](char c) { return (unsigned char)c < 0x80; }))
        return std::string(utf8);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), int32_t(utf8.size())));
    // Opening a converter costs more than the short texts it mostly converts (a run's character or
    // line for each file): each thread keeps the one it last opened.
    thread_local unsigned cachedCodePage = 0;
    // All codecs on a thread share this one slot, so alternating between two code pages reopens
    // the converter each time. If opening throws, the old converter and its page number remain a
    // matching pair.
    thread_local ConverterPtr conv;
    UErrorCode status = U_ZERO_ERROR;
    if (!conv || cachedCodePage != m_codePage) {
        conv = openConverter(m_codePage);
        cachedCodePage = m_codePage;
        // Fallback lets ICU use its approximate mappings; characters that still have none are
        // written as "?".
        ucnv_setFallback(conv.get(), true);
        ucnv_setSubstChars(conv.get(), "?", 1, &status);
    }
    // Allows two bytes for each UTF-16 unit plus four spare: 3 units get 10 bytes. A result that
    // does not fit sets a failure status and throws below.
    std::string out(size_t(text.length()) * 2 + 4, '\0');
    // ICU functions do nothing when handed a failed status, so the conversion starts from a clean
    // one.
    status = U_ZERO_ERROR;
    const int32_t n =
        ucnv_fromUChars(conv.get(), out.data(), int32_t(out.size()), text.getBuffer(), text.length(), &status);
    if (U_FAILURE(status))
        throw Error(std::string("Cannot encode text: ") + u_errorName(status));
    // Cuts the buffer back to the bytes written.
    out.resize(size_t(n));
    return out;
}

std::string AnsiCodec::toUtf8(std::string_view ansi) const {
    if (isUtf8())
        return std::string(ansi);
    std::string out;
    out.reserve(ansi.size());
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed. In
    // code page 1252, byte 0xE9 appends the two UTF-8 bytes C3 A9.
    for (const char c : ansi)
        out += m_toUtf8[static_cast<unsigned char>(c)];
    return out;
}

} // namespace padwright
