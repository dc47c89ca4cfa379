// HTML: an HTML5 document of one paragraph per line.
#include "content/Conversion.h"
#include "content/FileFormat.h"
#include "content/LineMarkup.h"
#include "content/LineSource.h"
#include "files/ReplacementFile.h"
#include "text/Ansi.h"

namespace padwright {
namespace {

constexpr std::string_view kExtensions[] = {".html", ".htm"};

// As in XML, and a line break for character 11. DEL and the C1 controls are errors in an HTML
// document as they are and as references: DEL becomes its symbol, the others U+FFFD.
std::optional<std::string> HtmlText(char32_t cp) {
    if (cp == 11)
        return "<br>";
    if (cp == 0x7F)
        return ControlSymbol(0x21);
    if (cp >= 0x80 && cp < 0xA0)
        return "\xEF\xBF\xBD";
    return XmlText(cp);
}

void WriteHtml(LineSource& lines, ConversionContext& context) {
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        std::string title;
        // The title holds text alone: no line break.
        const ByteEscapes titleEscapes =
            Utf8Escapes(AnsiCodec(65001), [](char32_t cp) { return cp == 11 ? ControlSymbol(cp) : HtmlText(cp); });
        EscapeBytes(FileStemUtf8(context.path), titleEscapes, [&](std::string_view part) { title += part; });
        out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << title
            << "</title>\n</head>\n<body>\n";
        LineMarkup markup;
        markup.escapes = Utf8Escapes(lines.codec(), HtmlText);
        markup.start = "<p>";
        markup.end = "</p>\n";
        MarkupLines(markup, out).write(lines);
        // Comments at the end of the body pad the document.
        const std::string_view close = "</body>\n</html>\n";
        WriteCommentPadding(out, PaddingBefore(out, close.size(), context.options));
        out << close;
    });
}

} // namespace

// Padded by comments at the end of the body.
extern const FileFormat kHtmlFormat{
    "HTML", kExtensions, "text/html", Family::Text, WriteHtml, true, PaddingRule{UINT64_MAX, 1}, {}, -1};

} // namespace padwright
