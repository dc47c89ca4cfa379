// Markdown: one paragraph per line, escaped so that a renderer shows the line as it is.
#include "content/FileFormat.h"
#include "content/LineMarkup.h"
#include "content/LineSource.h"
#include "files/ReplacementFile.h"

namespace padwright {
namespace {

constexpr std::string_view kExtensions[] = {".md", ".markdown"};

// Every character that CommonMark or the other common dialects read as markup: the punctuation
// that all of them take back from a backslash, and the rest as character references (a backslash
// before them stays visible in some), the tab among them. Control characters become their symbols.
std::optional<std::string> MarkdownText(char32_t cp) {
    switch (cp) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '{':
    case '}':
    case '[':
    case ']':
    case '(':
    case ')':
    case '>':
    case '#':
    case '+':
    case '-':
    case '.':
    case '!':
        return std::string{'\\', char(cp)};
    case '<':
        return "&lt;";
    case '&':
        return "&amp;";
    case '~':
        return "&#126;";
    case '\t': // some expand it into spaces
        return "&#9;";
    default:
        if (cp < 0x20)
            return ControlSymbol(cp);
        return std::nullopt;
    }
}

void WriteMarkdown(LineSource& lines, ConversionContext& context) {
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        LineLayout markup;
        markup.escapes = Utf8Escapes(lines.codec(), MarkdownText);
        markup.end = "\n\n";
        // A paragraph of nothing is no paragraph: an empty line drops out.
        markup.keepEmpty = false;
        // A paragraph loses the spaces at its edges, and spaces at its start make code.
        markup.space = "&#32;";
        markup.edgeAtStart = markup.edgeAtEnd = true;
        MarkupLines(markup, out).write(lines);
        // Blank lines at the end pad the document.
        const std::uint64_t padding = PaddingBefore(out, 0, context.options);
        out.writeRepeated("\n", padding);
    });
}

} // namespace

// Padded by blank lines at the end.
extern const FileFormat kMarkdownFormat = AppendingOnly(FileFormat{
    "Markdown", kExtensions, "text/markdown", Family::Text, WriteMarkdown, true, PaddingRule{UINT64_MAX, 1}, {}, -1});

} // namespace padwright
