#pragma once

#include "text/Escaping.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The engine of the text documents that hold one unit per line of the text (.xml, .html, .md,
// .yaml, .eml): each line written as its format spells it, the line before repeated lines written
// once and repeated, long lines folded where the format wants short ones.
namespace padwright {

class AnsiCodec;
class BufferedWriter;
class LineSource;

// The bytes of a text in the code page of codec as UTF-8, each character by rule: rule(code point)
// gives what the character becomes, or nothing for the character itself. In UTF-8 text (code page
// 65001) the bytes from 0x80 on, which make up the characters above ASCII, are kept as they are.
ByteEscapes Utf8Escapes(const AnsiCodec& codec, const std::function<std::optional<std::string>(char32_t)>& rule);

// The character of a control character (below 0x20) where a format cannot hold it: its symbol,
// U+2400 + its code, in UTF-8.
std::string ControlSymbol(char32_t control);

// How a format writes a line of the text.
struct LineLayout {
    ByteEscapes escapes;   // what each byte of a line becomes
    std::string start;     // before each line
    std::string end;       // after each line
    bool keepEmpty = true; // an empty line is start and end; else it writes nothing at all
    // A form of its own for a whole line where the format has a simpler one for it, or nothing.
    std::function<std::optional<std::string>(std::string_view line)> wholeLine;

    // A space or a tab where the format would drop it as written: at the start of a line
    // (edgeAtStart), at its end (edgeAtEnd), right after a fold (edgeAfterFold).
    std::string space;
    std::string tab;
    bool edgeAtStart = false;
    bool edgeAtEnd = false;
    bool edgeAfterFold = false;

    // Lines folded into lines of at most width bytes; 0 for none.
    std::size_t width = 0;
    std::string fold;             // ends a line inside a line of the text, and begins the next
    std::size_t foldMark = 0;     // the bytes of fold on the line it ends
    std::size_t foldIndent = 0;   // the bytes of fold on the line it begins
    std::size_t startWidth = 0;   // the bytes of start on the first line of a line
    std::size_t endMark = 0;      // the bytes of end on the last line of a line
    bool wholeCharacters = false; // UTF-8 text: a fold never splits a character
};

// Writes the lines of a text as the markup says. Where the same line comes again and again, its
// form is made once.
class MarkupLines {
public:
    MarkupLines(const LineLayout& markup, BufferedWriter& out);

    // Writes every line of the text, from its first; returns whether there was any.
    bool write(LineSource& lines);

private:
    // Where the writing stands inside a line.
    struct Cursor {
        bool open = false;      // a line has begun
        std::size_t column = 0; // bytes on the line being written
        bool first = false;     // the next byte is the first of the line
        bool folded = false;    // the next byte is the first after a fold
        char held = 0;          // a space or tab that may end the line, not yet written
        bool operator==(const Cursor&) const = default;
    };

    void begin(Cursor& c, std::string& o) const;
    void bytes(Cursor& c, std::string_view text, std::string& o) const;
    void finish(Cursor& c, std::string& o) const;
    // Writes the form of one byte (edge: its form where dropped, or empty).
    void unit(Cursor& c, std::string_view form, std::string_view edge, std::string& o) const;
    void foldLine(Cursor& c, std::string& o) const;
    void spaceOrTab(Cursor& c, char b, std::string& o) const;
    // The form of a byte where the format would drop it as written; empty for a byte kept anywhere.
    std::string_view edgeOf(char b) const {
        return b == ' ' ? std::string_view(m_markup.space) : b == '\t' ? std::string_view(m_markup.tab) : "";
    }
    // The form of a whole line.
    const std::string& lineForm(std::string_view line);
    // A piece of a line many times over: once the cursor stands where it stood before, the
    // pieces between repeat.
    void repeatedPiece(std::string_view piece, std::uint64_t times);
    void flushIfFull();
    // Where a line is its start, its escaped bytes and its end: a file's stretches of lines that
    // need no change but their breaks are escaped whole, with no call per line.
    bool writeStretches(LineSource& lines);

    const LineLayout& m_markup;
    BufferedWriter& m_out;
    bool m_edges;
    bool m_plainLines;     // each line is start, its escaped bytes and end, whatever it holds
    std::size_t m_reserve; // bytes each line keeps for the fold or the end
    bool m_edged[256];     // a space or a tab that has a form of its own at the edges
    bool m_inBytes[256];   // bytes that take the road of a single byte: escaped, or edged
    Cursor m_cursor;
    std::string m_buffer;
    std::string m_lastLine;
    std::string m_lastForm;
    bool m_haveLast = false;
};

} // namespace padwright
