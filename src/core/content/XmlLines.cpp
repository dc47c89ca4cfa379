#include "XmlLines.h"

#include "ConversionContext.h"
#include "Error.h"
#include "ZipWriter.h"
#include "files/ReplacementFile.h"
#include "text/Ansi.h"

namespace padwright {
namespace {

// The part goes to the archive in pieces of this size, and text is escaped in slices of kSlice.
constexpr std::size_t kFlushAt = 256 * 1024;
constexpr std::size_t kSlice = 64 * 1024;

} // namespace

void WritePackage(ConversionContext& context, std::string_view type, const std::function<void(ZipWriter&)>& write) {
    try {
        ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
            ZipWriter zip(out, 1, context.options.exact());
            write(zip);
            zip.finish(context.options.exactSize);
        });
    } catch (const Cancelled&) {
        throw;
    } catch (const Error& e) {
        throw e.under("Error saving " + std::string(type));
    }
}

ByteEscapes XmlTextEscapes(const AnsiCodec& codec, const XmlTextRules& rules) {
    ByteEscapes escapes;
    for (unsigned b = 0; b < 256; ++b) {
        std::string& e = escapes.replacement[b];
        if (b >= 0x80) {
            // Part of a UTF-8 sequence, copied as it is, or a character of the code page.
            if (!codec.isUtf8())
                e = codec.utf8Of((unsigned char)b);
            escapes.plain[b] = e.empty();
            continue;
        }
        if (b == '<')
            e = "&lt;";
        else if (b == '>')
            e = "&gt;";
        else if (b == '&')
            e = "&amp;";
        else if (b == '\t' && !rules.tab.empty())
            e = rules.tab;
        else if (b == 11 && !rules.lineBreak.empty())
            e = rules.lineBreak;
        else if (b == ' ' && !rules.space.empty())
            e = rules.space;
        else if (b < 0x20 && b != '\t')
            e = "\xE2\x90" + std::string(1, char(0x80 + b)); // U+2400 + b in UTF-8
        else if (codec.utf8Of((unsigned char)b) != std::string(1, char(b)))
            e = codec.utf8Of((unsigned char)b);
        escapes.plain[b] = e.empty();
    }
    return escapes;
}

bool MayPass4GiB(const LineSource& lines, const ByteEscapes& escapes, const LineMarkup& markup, std::uint64_t fixed) {
    std::uint64_t growth = 1;
    for (const std::string& e : escapes.replacement)
        growth = std::max<std::uint64_t>(growth, e.size());
    // Every line takes at least one byte of the text, its break.
    const std::uint64_t perLine = std::max(markup.start.size() + markup.end.size(), markup.empty.size());
    return lines.textSize() * (growth + perLine) + fixed > 0xFFFFFFFFu;
}

XmlPart::XmlPart(ZipWriter& zip) : m_zip(zip) {
    m_xml.reserve(kFlushAt + 2 * kSlice);
}

void XmlPart::begin(std::string_view name, bool mayPass4GiB) {
    m_name = name;
    m_mayPass4GiB = mayPass4GiB;
    m_begun = false;
    m_size = 0;
}

void XmlPart::end() {
    if (!m_begun) {
        // All of it is here: a short part goes to the archive's queue of entries.
        m_zip.addEntry(m_name, m_xml, m_mayPass4GiB);
        m_xml.clear();
        return;
    }
    flush();
    m_zip.endEntry();
}

void XmlPart::flush() {
    if (!m_begun) {
        m_zip.beginEntry(m_name, m_mayPass4GiB);
        m_begun = true;
    }
    if (!m_xml.empty())
        m_zip.write(m_xml);
    m_xml.clear();
}

void XmlPart::add(std::string_view xml) {
    m_xml += xml;
    m_size += xml.size();
    if (m_xml.size() >= kFlushAt)
        flush();
}

void XmlPart::addRepeated(std::string_view xml, std::uint64_t times) {
    if (xml.size() * times <= kSlice) {
        for (std::uint64_t i = 0; i < times; ++i)
            m_xml += xml;
        m_size += xml.size() * times;
        if (m_xml.size() >= kFlushAt)
            flush();
        return;
    }
    flush();
    m_zip.writeRepeated(xml, times);
    m_size += xml.size() * times;
}

void XmlPart::addEscaped(std::string_view text, const ByteEscapes& escapes) {
    while (!text.empty()) {
        const std::size_t n = std::min(text.size(), kSlice);
        const std::size_t before = m_xml.size();
        EscapeBytes(text.substr(0, n), escapes, [&](std::string_view part) { m_xml += part; });
        m_size += m_xml.size() - before;
        if (m_xml.size() >= kFlushAt)
            flush();
        text.remove_prefix(n);
    }
}

} // namespace padwright
