#include "RtfConversion.h"

#include "Padding.h"
#include "TextStreaming.h"
#include "files/ReplacementFile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

// The document is written directly, one paragraph per line, with no bound on its size: there is
// no editing component in between whose capacity could run out.
namespace padwright {
namespace {

// The font character set that matches a Windows code page, for the font table (0: ANSI).
int fontCharset(unsigned codePage) {
    static constexpr std::pair<unsigned, int> kCharsets[] = {
        {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1250, 238}, {1251, 204},
        {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163},
    };
    for (const auto& [page, charset] : kCharsets)
        if (page == codePage)
            return charset;
    return 0;
}

// Escapes for text in a single-byte code page: bytes above 127 as \'xx of the declared code page.
// Control characters are kept as a word processor reads them in text: a tab stays a tab, 11 is a
// line break and 12 a page break; the others, which readers drop or take for markup, become the
// visible symbols of the Control Pictures block (U+2400 + code).
ByteEscapes rtfEscapes(bool escapeHighBytes) {
    ByteEscapes e;
    e.plain.fill(true);
    char buf[16];
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20) {
            std::snprintf(buf, sizeof buf, "\\u%d\\'3f", 0x2400 + c);
        } else if (c >= 0x80 && escapeHighBytes) {
            std::snprintf(buf, sizeof buf, "\\'%02x", c);
        } else {
            continue;
        }
        e.plain[c] = false;
        e.replacement[c] = buf;
    }
    e.replacement['\t'] = "\\tab ";
    e.replacement['\v'] = "\\line ";
    e.replacement['\f'] = "\\page ";
    for (const char c : {'\\', '{', '}'}) {
        e.plain[static_cast<unsigned char>(c)] = false;
        e.replacement[static_cast<unsigned char>(c)] = std::string{'\\', c};
    }
    return e;
}

// Text in UTF-8 (the code page 65001): ASCII runs go to ascii(), every other character to
// escaped() as \uN (UTF-16 units) with the fallback \'3f ("?"): as an escape, some readers do not
// take text that follows it for part of the fallback. A character may be split between two pieces of a line.
class UnicodeEscaper {
public:
    template <class Ascii, class Escaped> void operator()(std::string_view text, Ascii&& ascii, Escaped&& escaped) {
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80 && m_need == 0)
                continue;
            if (i > run)
                ascii(text.substr(run, i - run));
            run = i + 1;
            if (byte < 0x80) { // a sequence cut short: the byte starts the next ASCII run
                m_need = 0;
                escaped("?");
                run = i;
            } else if (byte < 0xC0) {
                if (m_need == 0) {
                    escaped("?");
                } else {
                    m_code = (m_code << 6) | (byte & 0x3F);
                    if (--m_need == 0)
                        escapeCode(m_code, escaped);
                }
            } else {
                if (m_need > 0)
                    escaped("?");
                m_need = byte >= 0xF8 ? 0 : byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
                m_code = byte & (0x3F >> m_need);
                if (m_need == 0)
                    escaped("?");
            }
        }
        if (run < text.size())
            ascii(text.substr(run));
    }
    // A sequence that the end of a line cut short is dropped.
    void endLine() { m_need = 0; }

private:
    template <class Escaped> static void escapeCode(char32_t code, Escaped&& escaped) {
        char buf[16];
        const auto unit = [&](unsigned u) {
            std::snprintf(buf, sizeof buf, "\\u%d\\'3f", int(std::int16_t(u)));
            escaped(std::string_view(buf));
        };
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(unsigned(code));
        }
    }

    int m_need = 0;
    char32_t m_code = 0;
};

} // namespace

void ConvertToRTF(LineSource& lines, ConversionContext& context) {
    const std::filesystem::path& path = context.path;
    const ConvertOptions& options = context.options;
    const AnsiCodec& codec = lines.codec();
    const unsigned codePage = codec.isUtf8() ? 1252 : codec.codePage();
    const ByteEscapes escapes = rtfEscapes(!codec.isUtf8());
    UnicodeEscaper unicode;
    ReplacementFile::Replace(path, context.outputFor(path), [&](BufferedWriter& out) {
        char header[200];
        std::snprintf(header, sizeof header,
                      "{\\rtf1\\ansi\\ansicpg%u\\deff0{\\fonttbl{\\f0\\fnil\\fcharset%d Tahoma;}}\r\n"
                      "\\viewkind4\\uc1\\pard\\f0\\fs16 ",
                      codePage, fontCharset(codePage));
        out << header;
        const auto write = [&](std::string_view s) { out << s; };
        const auto escape = [&](std::string_view text) { EscapeBytes(text, escapes, write); };
        // Every paragraph ends with its mark, the last one too: readers drop a last paragraph that
        // is empty and has none, and a document needs one paragraph even for an empty text.
        EscapedLines rtf(escapes, "", "\\par\r\n", write);
        // In UTF-8 every character above 127 needs its code point: no stretch goes verbatim.
        ForEachStretchOrRun(
            lines, !codec.isUtf8(), false, [&](std::string_view text) { rtf.stretch(text); },
            [&](const LineRun& run) {
                if (!codec.isUtf8())
                    return rtf.run(run,
                                   [&](std::string_view text, std::uint64_t times) { out.writeRepeated(text, times); });
                for (std::uint64_t i = 0; i < run.times; ++i) {
                    rtf.piece(run.piece, run.endsLine, [&](std::string_view text) { unicode(text, escape, write); });
                    if (run.endsLine)
                        unicode.endLine();
                }
            });
        out << "\\par\r\n";
        // Padding: line feeds, which readers skip, or a group they skip whole: "{\*\padding}", with
        // spaces after a delimiter when it is longer.
        const std::uint64_t padding = PaddingBefore(out, 3, options);
        if (padding >= kRtfPaddingGroup) {
            out << (padding == kRtfPaddingGroup ? "{\\*\\padding}" : "{\\*\\padding ");
            WriteSpaces(out, padding - std::min(padding, kRtfPaddingGroup + 1));
            if (padding > kRtfPaddingGroup)
                out << "}";
        } else {
            out << std::string(std::size_t(padding), '\n');
        }
        out << "}\r\n";
    });
}

} // namespace padwright
