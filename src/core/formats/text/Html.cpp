// HTML: an HTML5 document of one paragraph per line.
#include "content/Conversion.h"
#include "content/FileFormat.h"
#include "content/LineMarkup.h"
#include "content/LineSource.h"
#include "content/XmlLines.h"
#include "files/ReplacementFile.h"
#include "text/Ansi.h"

namespace padwright {
namespace {

constexpr std::string_view kExtensions[] = {".html", ".htm"};

// As in XML, with lineBreak for character 11. DEL and the C1 controls are errors in an HTML
// document as they are and as references: DEL becomes its symbol, the others U+FFFD.
ByteEscapes HtmlEscapes(const AnsiCodec& codec, std::string_view lineBreak) {
    ByteEscapes escapes = XmlTextEscapes(codec, {{}, lineBreak, {}});
    for (unsigned b = 0x7F; b < 0x100; ++b) {
        const char32_t cp = codec.isUtf8() ? char32_t(b) : codec.codePoint((unsigned char)b);
        if (b == 0x7F || (!codec.isUtf8() && cp >= 0x80 && cp < 0xA0)) {
            escapes.replacement[b] = b == 0x7F ? ControlSymbol(0x21) : std::string("\xEF\xBF\xBD");
            escapes.plain[b] = false;
        }
    }
    return escapes;
}

void WriteHtml(LineSource& lines, ConversionContext& context) {
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        std::string title;
        // The title holds text alone: no line break.
        EscapeBytes(FileStemUtf8(context.path), HtmlEscapes(AnsiCodec(65001), {}),
                    [&](std::string_view part) { title += part; });
        out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << title
            << "</title>\n</head>\n<body>\n";
        LineLayout markup;
        markup.escapes = HtmlEscapes(lines.codec(), "<br>");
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
extern const FileFormat kHtmlFormat = AppendingOnly(
    FileFormat{"HTML", kExtensions, "text/html", Family::Text, WriteHtml, true, PaddingRule{UINT64_MAX, 1}, {}, -1});

} // namespace padwright
