#include "OpenXmlFormats.h"
#include "content/LineSource.h"
#include "content/Padding.h"
#include "content/ZipWriter.h"
#include "files/ReplacementFile.h"
#include "text/Escaping.h"

#include <algorithm>

namespace padwright {
namespace {

constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="word/document.xml"/></Relationships>)";

constexpr std::string_view kDocumentStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
constexpr std::string_view kDocumentEnd = "</w:body></w:document>";
// Every paragraph has its properties element, empty, as in the word processor's own files: some
// text extractors find a paragraph only by what follows "<w:p".
constexpr std::string_view kParagraphStart = R"(<w:p><w:pPr/><w:r><w:t xml:space="preserve">)";
constexpr std::string_view kParagraphEnd = "</w:t></w:r></w:p>";
constexpr std::string_view kEmptyParagraph = "<w:p><w:pPr/></w:p>";

// The most one byte of text grows to in the XML (a tab), and the most a line adds around it: a
// bound that tells in advance whether the document part can pass 4 GiB.
constexpr std::uint64_t kMaxGrowth = 64;

constexpr std::size_t kFlushAt = 256 * 1024;
constexpr std::size_t kSlice = 64 * 1024;

// What each byte of text becomes in the XML.
ByteEscapes xmlEscapes(const AnsiCodec& codec) {
    ByteEscapes escapes;
    for (unsigned b = 0; b < 256; ++b) {
        const char32_t cp = codec.isUtf8() ? (b < 0x80 ? b : 0) : codec.codePoint((unsigned char)b);
        std::string& e = escapes.replacement[b];
        if (codec.isUtf8() && b >= 0x80) {
            escapes.plain[b] = true; // part of a UTF-8 sequence, copied as it is
            continue;
        }
        if (cp == '<')
            e = "&lt;";
        else if (cp == '>')
            e = "&gt;";
        else if (cp == '&')
            e = "&amp;";
        else if (cp == '\t')
            e = R"(</w:t><w:tab/><w:t xml:space="preserve">)";
        else if (cp == 11)
            e = R"(</w:t><w:br/><w:t xml:space="preserve">)";
        else if (cp == 12)
            e = R"(</w:t><w:br w:type="page"/><w:t xml:space="preserve">)";
        else if (cp < 0x20)
            e = "\xE2\x90" + std::string(1, char(0x80 + cp)); // U+2400 + cp in UTF-8
        else if (b >= 0x80 || cp != b)
            e = codec.utf8Of((unsigned char)b);
        escapes.plain[b] = e.empty();
    }
    return escapes;
}

} // namespace

void WriteWordDocument(LineSource& lines, const std::filesystem::path& path, const ConversionContext& context) {
    const ByteEscapes escapes = xmlEscapes(lines.codec());
    ReplacementFile file(path, context.outputFor(path));
    {
        // Repetitive filler compresses well at the fastest level; higher levels only cost time. A
        // document of an exact size stores its parts, and its archive comment is the padding.
        ZipWriter zip(file.writer(), 1, context.options.exact());
        zip.addEntry("[Content_Types].xml", kContentTypes);
        zip.addEntry("_rels/.rels", kRelationships);
        // Last, so that every other entry starts below 4 GiB whatever its size.
        zip.beginEntry("word/document.xml", lines.textSize() > (0xFFFFFFFFu - 4096) / kMaxGrowth);
        std::string xml;
        xml.reserve(2 * kFlushAt);
        xml += kDocumentStart;
        const auto flushIfFull = [&] {
            if (xml.size() >= kFlushAt) {
                zip.write(xml);
                xml.clear();
            }
        };
        // In slices, so that even a run of tabs grows the buffer by a bounded amount.
        const auto appendText = [&](std::string_view text) {
            while (!text.empty()) {
                const std::size_t n = std::min(text.size(), kSlice);
                EscapeBytes(text.substr(0, n), escapes, [&](std::string_view part) { xml += part; });
                flushIfFull();
                text.remove_prefix(n);
            }
        };
        // Writes unit times over: a few times into the buffer, many times straight into the part.
        const auto appendRepeated = [&](std::string_view unit, std::uint64_t times) {
            if (unit.size() * times <= kFlushAt) {
                for (std::uint64_t i = 0; i < times; ++i)
                    xml += unit;
                flushIfFull();
                return;
            }
            zip.write(xml);
            xml.clear();
            zip.writeRepeated(unit, times);
        };
        lines.rewind();
        LineRun run;
        bool any = false;
        bool open = false; // a paragraph is open: its line goes on in the next run
        std::string unit;
        while (lines.nextRun(run)) {
            any = true;
            std::uint64_t times = run.times;
            // The rest of an open line, which a run that ends lines ends first.
            if (open && run.endsLine) {
                appendText(run.piece);
                xml += kParagraphEnd;
                open = false;
                flushIfFull();
                if (--times == 0)
                    continue;
            }
            if (run.endsLine && run.piece.empty()) {
                appendRepeated(kEmptyParagraph, times);
                continue;
            }
            if (!open) {
                xml += kParagraphStart;
                open = true;
            }
            if (times == 1 || run.piece.size() > kSlice) {
                // Escaped in slices, time by time: the buffer grows by a bounded amount.
                for (std::uint64_t i = 0; i < times; ++i) {
                    appendText(run.piece);
                    if (run.endsLine) {
                        xml += kParagraphEnd;
                        if (i + 1 < times)
                            xml += kParagraphStart;
                    }
                    flushIfFull();
                }
                open = !run.endsLine;
                continue;
            }
            // The same piece many times over: escaped once. Whole lines repeat as whole paragraphs.
            unit.clear();
            EscapeBytes(run.piece, escapes, [&](std::string_view part) { unit += part; });
            if (run.endsLine) {
                xml += unit;
                xml += kParagraphEnd;
                unit.insert(0, kParagraphStart);
                unit += kParagraphEnd;
                appendRepeated(unit, times - 1);
                open = false;
            } else {
                appendRepeated(unit, times);
            }
        }
        // A document always has a paragraph, even an empty one.
        if (!any)
            xml += kEmptyParagraph;
        xml += kDocumentEnd;
        zip.write(xml);
        zip.endEntry();
        zip.finish(context.options.exactSize);
    }
    file.commit();
}

} // namespace padwright
