// XML: a document of one element per line, the line as its text.
#include "content/FileFormat.h"
#include "content/LineMarkup.h"
#include "content/LineSource.h"
#include "content/XmlLines.h"
#include "files/ReplacementFile.h"

namespace padwright {
namespace {

constexpr std::string_view kExtensions[] = {".xml"};

void WriteXml(LineSource& lines, ConversionContext& context) {
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        LineLayout markup;
        markup.escapes = XmlTextEscapes(lines.codec(), {});
        markup.start = "<line>";
        markup.end = "</line>\n";
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<lines>\n";
        MarkupLines(markup, out).write(lines);
        out << "</lines>";
        // Comments after the root element pad the document.
        WriteCommentPadding(out, PaddingBefore(out, 1, context.options));
        out << "\n";
    });
}

} // namespace

// Padded by comments after the root element.
extern const FileFormat kXmlFormat = AppendingOnly(FileFormat{
    "XML", kExtensions, "application/xml", Family::Text, WriteXml, true, PaddingRule{UINT64_MAX, 1}, {}, -1});

} // namespace padwright
