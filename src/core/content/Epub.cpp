// An EPUB 3 book of lines: chapters of XHTML with one paragraph per line.
#include "LineSource.h"
#include "Paths.h"
#include "StampTime.h"
#include "XmlLines.h"
#include "XmlPackages.h"
#include "ZipWriter.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <QDateTime>
#include <cstdio>
#include <string>

namespace padwright {
namespace {

// A chapter ends after the line that takes its XHTML past this size.
constexpr std::uint64_t kChapterBytes = 4 << 20;

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                          "\n";
// The language of the lines is not known: "und", undetermined.
constexpr std::string_view kHtmlStart = "<!DOCTYPE html>\n"
                                        R"(<html xmlns="http://www.w3.org/1999/xhtml" )"
                                        R"(xmlns:epub="http://www.idpf.org/2007/ops" lang="und" xml:lang="und">)";

constexpr std::string_view kContainer =
    R"(<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles>)"
    R"(<rootfile full-path="EPUB/package.opf" media-type="application/oebps-package+xml"/></rootfiles></container>)";

// The title of the book: the file's name without its extension, in UTF-8, as XML text.
std::string Title(const std::filesystem::path& path, const AnsiCodec& codec) {
    std::string name = PathUtf8(path.stem());
    if (!IsValidUtf8(name))
        name = codec.toUtf8(name);
    std::string xml;
    for (const char c : name) {
        if (c == '&')
            xml += "&amp;";
        else if (c == '<')
            xml += "&lt;";
        else if (c == '>')
            xml += "&gt;";
        else if (static_cast<unsigned char>(c) < 0x20)
            xml += "\xE2\x90" + std::string(1, char(0x80 + c)); // its symbol, U+2400 + code
        else
            xml += c;
    }
    return xml.empty() ? std::string("-") : xml;
}

std::uint64_t Mixed(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15u;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// The book's fixed identifier: a UUID seeded by the file's name and the size of its text, so that
// the same settings give the same book, and another file another identifier. It has the layout of
// a UUID of version 8 (made by its own rule, RFC 9562).
std::string Identifier(std::string_view name, std::uint64_t textSize) {
    std::uint64_t seed = 0xCBF29CE484222325u; // FNV-1a over the name
    for (const char c : name)
        seed = (seed ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    const std::uint64_t high = (Mixed(seed ^ textSize) & ~0xF000u) | 0x8000u;
    const std::uint64_t low = (Mixed(Mixed(seed) + textSize) & ~(std::uint64_t(3) << 62)) | (std::uint64_t(2) << 62);
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(high >> 32), unsigned(high >> 16 & 0xFFFF),
                  unsigned(high & 0xFFFF), unsigned(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFu));
    return "urn:uuid:" + std::string(text);
}

std::string ChapterName(std::uint64_t n) {
    return "chapter-" + std::to_string(n) + ".xhtml";
}

// Chapters of about kChapterBytes each, begun and ended around the lines.
template <class Begin, class End> class Chapters {
public:
    Chapters(XmlPart& part, Begin begin, End end) : m_part(part), m_begin(std::move(begin)), m_end(std::move(end)) {}

    std::uint64_t take(std::string_view, std::uint64_t count, std::uint64_t unitBytes) {
        if (!m_open) {
            m_begin();
            m_open = true;
        }
        const std::uint64_t left = kChapterBytes - std::min(kChapterBytes, m_part.size());
        return std::min(count, std::max<std::uint64_t>(1, unitBytes > 0 ? left / unitBytes : 1));
    }
    bool piece(std::string_view, std::uint64_t) { return true; }
    void took(std::uint64_t) {
        if (m_part.size() >= kChapterBytes)
            finish();
    }
    void finish() {
        if (m_open)
            m_end();
        m_open = false;
    }

private:
    XmlPart& m_part;
    Begin m_begin;
    End m_end;
    bool m_open = false;
};

} // namespace

void ConvertToEPUB(LineSource& lines, ConversionContext& context) {
    // Spaces and tabs stay as they are: the book's style shows them as typed.
    const ByteEscapes escapes = XmlTextEscapes(lines.codec(), {{}, "<br/>", {}});
    const LineMarkup markup{"<p>", "</p>", "<p></p>"};
    const std::string title = Title(context.path, lines.codec());
    const std::string head = std::string(kDeclaration) + std::string(kHtmlStart) + R"(<head><meta charset="utf-8"/>)" +
                             "<title>" + title + "</title>";
    const bool mayPass4GiB = MayPass4GiB(lines, escapes, markup);
    WritePackage(context, "EPUB", [&](ZipWriter& zip) {
        zip.addStoredEntry("mimetype", "application/epub+zip");
        zip.addEntry("META-INF/container.xml", std::string(kDeclaration) + std::string(kContainer));
        XmlPart part(zip);
        std::uint64_t count = 0;
        const auto beginChapter = [&] {
            ++count;
            // The first chapter may pass 4 GiB where the book may: that gives the archive Zip64 records.
            part.begin("EPUB/" + ChapterName(count), mayPass4GiB && count == 1);
            part.add(head);
            part.add("<style>p{margin:0;min-height:1.2em;white-space:pre-wrap}</style></head><body>\n");
        };
        const auto endChapter = [&] {
            part.add("\n</body></html>\n");
            part.end();
        };
        Chapters chapters(part, beginChapter, endChapter);
        WriteLineParagraphs(lines, part, escapes, markup, chapters);
        chapters.finish();
        // A book without lines has one empty chapter.
        if (count == 0) {
            beginChapter();
            endChapter();
        }

        part.begin("EPUB/nav.xhtml");
        part.add(head);
        part.add(R"(</head><body><nav epub:type="toc" id="toc"><ol>)");
        for (std::uint64_t i = 1; i <= count; ++i)
            part.add(R"(<li><a href=")" + ChapterName(i) + R"(">)" + std::to_string(i) + "</a></li>");
        part.add("</ol></nav></body></html>\n");
        part.end();

        part.begin("EPUB/package.opf");
        part.add(kDeclaration);
        part.add(R"(<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid" )"
                 R"(xml:lang="und"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="uid">)");
        part.add(Identifier(PathUtf8(context.path.filename()), lines.textSize()));
        part.add("</dc:identifier><dc:title>" + title + "</dc:title><dc:language>und</dc:language>");
        part.add(R"(<meta property="dcterms:modified">)" +
                 StampTime().toUTC().toString("yyyy-MM-ddThh:mm:ssZ").toStdString() + "</meta></metadata><manifest>");
        part.add(R"(<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>)");
        for (std::uint64_t i = 1; i <= count; ++i)
            part.add(R"(<item id="c)" + std::to_string(i) + R"(" href=")" + ChapterName(i) +
                     R"(" media-type="application/xhtml+xml"/>)");
        part.add("</manifest><spine>");
        for (std::uint64_t i = 1; i <= count; ++i)
            part.add(R"(<itemref idref="c)" + std::to_string(i) + R"("/>)");
        part.add("</spine></package>\n");
        part.end();
    });
}

} // namespace padwright
