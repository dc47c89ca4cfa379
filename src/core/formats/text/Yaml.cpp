// YAML: a sequence of strings, one per line.
#include "content/FileFormat.h"
#include "content/LineMarkup.h"
#include "content/LineSource.h"
#include "files/ReplacementFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace padwright {
namespace {

constexpr std::string_view kExtensions[] = {".yaml", ".yml"};

// Lines of at most this many characters, as linters want them.
constexpr std::size_t kWidth = 80;

// A character in a double-quoted string: the quote and the backslash escaped, and every character
// that YAML does not print as it is (the control characters, DEL, the C1 controls but NEL) by its
// escape, so that every character comes back.
std::optional<std::string> QuotedText(char32_t cp) {
    switch (cp) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case 0:
        return "\\0";
    case 7:
        return "\\a";
    case 8:
        return "\\b";
    case '\t':
        return "\\t";
    case 11:
        return "\\v";
    case 12:
        return "\\f";
    case 27:
        return "\\e";
    case 0x85:
        return "\\N";
    case 0x2028:
        return "\\L";
    case 0x2029:
        return "\\P";
    case 0xFEFF:
        return "\\uFEFF";
    default:
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", unsigned(cp));
            return hex;
        }
        return std::nullopt;
    }
}

// A line that needs no quotes: it reads as the same string in YAML 1.1 and 1.2. A letter, then
// letters, digits, blanks and punctuation that means nothing inside a plain scalar; no blank at
// its end; not a word that YAML reads as a boolean or null; short enough for one line.
std::optional<std::string> PlainLine(std::string_view line) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto allowed = [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') ||
               std::string_view(" .,!?'()/_+-").find(c) != std::string_view::npos;
    };
    if (line.empty() || line.size() + 3 > kWidth || !letter(line.front()) || line.back() == ' ' ||
        !std::all_of(line.begin(), line.end(), allowed))
        return std::nullopt;
    std::string lower(line);
    for (char& c : lower)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    constexpr std::array<std::string_view, 9> kWords{"y", "n", "yes", "no", "on", "off", "true", "false", "null"};
    if (std::find(kWords.begin(), kWords.end(), lower) != kWords.end())
        return std::nullopt;
    return "- " + std::string(line) + "\n";
}

void WriteYaml(LineSource& lines, ConversionContext& context) {
    const ConvertOptions& options = context.options;
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        LineLayout markup;
        markup.escapes = Utf8Escapes(lines.codec(), QuotedText);
        markup.wholeLine = PlainLine;
        markup.start = "- \"";
        markup.end = "\"\n";
        // A long string goes on over lines, each ended by an escaped line break; the blanks that
        // begin a line are not read, so a space there is escaped.
        markup.width = kWidth;
        markup.fold = "\\\n  ";
        markup.foldMark = 1;
        markup.foldIndent = 2;
        markup.startWidth = 3;
        markup.endMark = 1;
        markup.space = "\\ ";
        markup.tab = "\\t";
        markup.edgeAfterFold = true;
        markup.wholeCharacters = lines.codec().isUtf8();
        out << "---\n";
        if (!MarkupLines(markup, out).write(lines))
            out << "[]\n";
        // A comment line of "#" ends a document of an exact size, and its length pads it.
        if (options.exact()) {
            out << "#";
            WritePaddingLines(out, PaddingBefore(out, 1, options), 1, kWidth, '#', "\n");
            out << "\n";
        }
    });
}

} // namespace

// Padded by a comment line at the end, in the exact layout.
extern const FileFormat kYamlFormat = AppendingOnly(FileFormat{
    "YAML", kExtensions, "application/yaml", Family::Text, WriteYaml, true, PaddingRule{UINT64_MAX, 1}, {}, -1});

} // namespace padwright
