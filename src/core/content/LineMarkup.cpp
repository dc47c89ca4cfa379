/*
 * Turns the lines of a text into marked-up output, gathered in one buffer that goes to the writer
 * in large batches. A file whose layout needs no folds, edge forms or special lines is escaped in
 * whole stretches; any other text is taken run by run. There a whole line's form is made in a
 * one-line cache, while a line that comes in pieces is carried from run to run in m_cursor. Either
 * way begin, bytes and finish follow in that order, and the cursor tells where a fold or an edge
 * form is due. Text sent straight to the writer must wait until the buffer has been emptied into
 * it, or the output loses its order.
 */
#include "LineMarkup.h"

#include "LineSource.h"
#include "TextStreaming.h"
#include "files/BufferedWriter.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <algorithm>
#include <vector>

namespace padwright {
namespace {

constexpr std::size_t kFlushAt = 256 * 1024;
// Lines longer than this are not kept for the line after them.
constexpr std::size_t kKeptLine = 64 * 1024;

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

ByteEscapes Utf8Escapes(const AnsiCodec& codec, const std::function<std::optional<std::string>(char32_t)>& rule) {
    ByteEscapes escapes;
    // The rule is asked here, once per byte value, so that writing a line later takes only table
    // lookups.
    for (unsigned b = 0; b < 256; ++b) {
        if (codec.isUtf8() && b >= 0x80) {
            escapes.plain[b] = true; // part of a character above ASCII, kept as it is
            continue;
        }
        const char32_t cp = codec.isUtf8() ? char32_t(b) : codec.codePoint((unsigned char)b);
        // The rule comes before the code page's own mapping. Where it gives nothing, a byte above
        // ASCII still needs its UTF-8 form: in code page 1252, 0x80 becomes E2 82 AC.
        if (std::optional<std::string> form = rule(cp))
            escapes.replacement[b] = std::move(*form);
        else if (b >= 0x80 || cp != b)
            escapes.replacement[b] = std::string(codec.utf8Of((unsigned char)b));
        else
            escapes.plain[b] = true;
    }
    return escapes;
}

std::string ControlSymbol(char32_t control) {
    std::string symbol;
    // A tab, 0x09, gives U+2409, written as E2 90 89.
    AppendUtf8(symbol, 0x2400 + control);
    return symbol;
}

// The layout and the writer are held by reference and must outlive this object. The byte tables
// are filled once, so a later change to the layout's escapes would not reach them.
MarkupLines::MarkupLines(const LineLayout& markup, BufferedWriter& out)
    : m_markup(markup), m_out(out), m_edges(markup.edgeAtStart || markup.edgeAtEnd || markup.edgeAfterFold),
      m_plainLines(!m_edges && markup.width == 0 && markup.keepEmpty && !markup.wholeLine),
      m_reserve(std::max(markup.foldMark, markup.endMark)) {
    for (int b = 0; b < 256; ++b) {
        m_edged[b] = m_edges && !edgeOf(char(b)).empty();
        // A space or tab with an edge form leaves the fast path even where the escapes keep it,
        // since its place in the line decides how it is written.
        m_inBytes[b] = !markup.escapes.plain[b] || m_edged[b];
    }
    // Flushing comes after appending, so the buffer passes kFlushAt: one just below it may still
    // take a form of up to kFlushAt bytes.
    m_buffer.reserve(2 * kFlushAt);
}

void MarkupLines::begin(Cursor& c, std::string& o) const {
    o += m_markup.start;
    c = Cursor{true, m_markup.startWidth, m_markup.edgeAtStart, false, 0};
}

void MarkupLines::foldLine(Cursor& c, std::string& o) const {
    o += m_markup.fold;
    c.column = m_markup.foldIndent;
    c.folded = true;
}

void MarkupLines::unit(Cursor& c, std::string_view form, std::string_view edge, std::string& o) const {
    const std::size_t limit = m_markup.width;
    // Folds before a form that would not leave room for the mark: with width 76 and a reserve of
    // 1, a 3-byte form fits at column 72 but folds at 73. At or before the indent nothing is
    // gained by folding, so a form too wide for any line is written there as it is.
    if (limit > 0 && c.column + form.size() + m_reserve > limit && c.column > m_markup.foldIndent)
        foldLine(c, o);
    // Tested after the fold above, which may just have set folded for this very form.
    if (c.folded && m_markup.edgeAfterFold && !edge.empty())
        form = edge;
    o += form;
    c.column += form.size();
    c.first = c.folded = false;
}

void MarkupLines::spaceOrTab(Cursor& c, char b, std::string& o) const {
    const std::string_view edge = edgeOf(b);
    const std::string_view form = m_markup.escapes.plain[(unsigned char)b]
                                      ? std::string_view(&b, 1)
                                      : std::string_view(m_markup.escapes.replacement[(unsigned char)b]);
    // The edge form is passed as the form itself, so being first in the line wins over being held
    // for its end.
    if (c.first && m_markup.edgeAtStart)
        unit(c, edge, {}, o);
    else if (m_markup.edgeAtEnd)
        c.held = b; // written once the next byte shows that it does not end the line
    else
        unit(c, form, edge, o);
}

void MarkupLines::bytes(Cursor& c, std::string_view text, std::string& o) const {
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Another byte follows, so the held space or tab is inside the line and takes its usual
        // form; its edge form goes along in case a fold lands before it.
        if (c.held) {
            const char held = c.held;
            c.held = 0;
            const std::string_view form = m_markup.escapes.plain[(unsigned char)held]
                                              ? std::string_view(&held, 1)
                                              : std::string_view(m_markup.escapes.replacement[(unsigned char)held]);
            unit(c, form, edgeOf(held), o);
        }
        if (m_inBytes[data[i]]) {
            const char b = char(data[i]);
            if (m_edged[data[i]])
                spaceOrTab(c, b, o);
            else
                unit(c, m_markup.escapes.replacement[data[i]], {}, o);
            ++i;
            continue;
        }
        std::size_t run = i + 1;
        while (run < size && !m_inBytes[data[run]])
            ++run;
        std::string_view plain = text.substr(i, run - i);
        i = run;
        if (m_markup.width == 0) {
            // The column stays as it is, so a repeated piece of plain bytes brings the cursor back
            // to the same state.
            o += plain;
            c.first = c.folded = false;
            continue;
        }
        while (!plain.empty()) {
            // Unsigned arithmetic: a layout that folds needs a width above m_reserve and a
            // foldIndent below the difference, or the room left on a line wraps around.
            const std::size_t limit = m_markup.width - m_reserve;
            if (c.column >= limit)
                foldLine(c, o);
            std::size_t n = std::min(plain.size(), limit - c.column);
            // Steps back to the start of a character: with room for 5 bytes, "abcd" followed by
            // the two bytes of é is cut after 4.
            if (m_markup.wholeCharacters)
                while (n > 0 && n < plain.size() && IsUtf8Continuation(plain[n]))
                    --n;
            // Not even the next character fits. Past the indent a fresh line may hold it; at the
            // indent another fold would change nothing and the loop would not end.
            if (n == 0) {
                if (c.column > m_markup.foldIndent) {
                    foldLine(c, o);
                    continue;
                }
                n = 1; // a character wider than a whole line: its bytes go on
                while (n < plain.size() && IsUtf8Continuation(plain[n]))
                    ++n;
            }
            o += plain.substr(0, n);
            c.column += n;
            c.first = c.folded = false;
            plain.remove_prefix(n);
        }
    }
}

void MarkupLines::finish(Cursor& c, std::string& o) const {
    if (c.held) {
        const char held = c.held;
        c.held = 0;
        // Nothing followed the held byte, so it ends the line and takes its edge form, before the
        // end mark is added.
        unit(c, edgeOf(held), {}, o);
    }
    o += m_markup.end;
    // Clears open, by which write() knows that the next run starts a new line.
    c = Cursor{};
}

const std::string& MarkupLines::lineForm(std::string_view line) {
    // Returns a reference to the cached form, valid until the next call.
    if (m_haveLast && line == m_lastLine)
        return m_lastForm;
    m_lastForm.clear();
    // Asked before the test for emptiness, so a layout can give an empty line a form even when
    // keepEmpty is off.
    if (std::optional<std::string> own = m_markup.wholeLine ? m_markup.wholeLine(line) : std::nullopt) {
        m_lastForm = std::move(*own);
    } else if (!line.empty() || m_markup.keepEmpty) {
        Cursor c;
        begin(c, m_lastForm);
        bytes(c, line, m_lastForm);
        finish(c, m_lastForm);
    }
    m_haveLast = line.size() <= kKeptLine;
    // Keeps a copy, since the piece of a generated run is valid only until the next one is read.
    if (m_haveLast)
        m_lastLine.assign(line);
    return m_lastForm;
}

void MarkupLines::flushIfFull() {
    if (m_buffer.size() >= kFlushAt) {
        m_out << m_buffer;
        m_buffer.clear();
    }
}

void MarkupLines::repeatedPiece(std::string_view piece, std::uint64_t times) {
    // The cursor before each piece, and where its form began in the buffer.
    std::vector<std::pair<Cursor, std::size_t>> seen;
    // Emptied first, so that the offsets noted in seen count from the first of these pieces.
    m_out << m_buffer;
    m_buffer.clear();
    for (std::uint64_t done = 0; done < times; ++done) {
        const auto again = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == m_cursor; });
        if (again != seen.end()) {
            const std::uint64_t period = done - std::uint64_t(again - seen.begin());
            const std::string cycle = m_buffer.substr(again->second);
            m_out << m_buffer;
            m_buffer.clear();
            m_out.writeRepeated(cycle, (times - done) / period);
            for (std::uint64_t rest = (times - done) % period; rest > 0; --rest) {
                bytes(m_cursor, piece, m_buffer);
                flushIfFull();
            }
            return;
        }
        seen.emplace_back(m_cursor, m_buffer.size());
        bytes(m_cursor, piece, m_buffer);
        if (m_buffer.size() >= 64 * kFlushAt) {
            // No cycle yet in this much: the pieces are written as they come.
            m_out << m_buffer;
            m_buffer.clear();
            seen.clear();
        }
    }
}

bool MarkupLines::writeStretches(LineSource& lines) {
    lines.rewind();
    // Joins two lines, so the end of the last one is left to be written after the loop.
    const std::string between = m_markup.end + m_markup.start;
    const auto append = [&](std::string_view text) { m_out << text; };
    EscapedLines text(m_markup.escapes, m_markup.start, between, append);
    ForEachStretchOrRun(
        lines, true, false, [&](std::string_view stretch) { text.stretch(stretch); },
        [&](const LineRun& run) {
            text.run(run, [&](std::string_view unit, std::uint64_t times) { m_out.writeRepeated(unit, times); });
        });
    if (text.anyLine())
        m_out << m_markup.end;
    return text.anyLine();
}

bool MarkupLines::write(LineSource& lines) {
    if (m_plainLines && !lines.generated())
        return writeStretches(lines);
    std::uint64_t count = 0;
    lines.rewind();
    LineRun run;
    while (lines.nextRun(run)) {
        std::uint64_t times = run.times;
        if (!run.endsLine) {
            if (!m_cursor.open)
                begin(m_cursor, m_buffer);
            if (times == 1)
                bytes(m_cursor, run.piece, m_buffer);
            else
                repeatedPiece(run.piece, times);
            flushIfFull();
            continue;
        }
        // Only the first of the run's lines completes the open one. With "x" three times, one x
        // ends it and the other two are lines of their own below.
        if (m_cursor.open) {
            // The rest of a line begun before.
            bytes(m_cursor, run.piece, m_buffer);
            finish(m_cursor, m_buffer);
            ++count;
            if (--times == 0) {
                flushIfFull();
                continue;
            }
        }
        const std::string& form = lineForm(run.piece);
        // Counts lines that write nothing too, so a text of empty lines still reports that it had
        // lines.
        count += times;
        // Short repeats are copied into the buffer: 20 bytes 10,000 times stay below kFlushAt,
        // while 20,000 times go to the writer as one repeated form.
        if (form.size() * times <= kFlushAt) {
            for (std::uint64_t i = 0; i < times; ++i)
                m_buffer += form;
        } else {
            m_out << m_buffer;
            m_buffer.clear();
            m_out.writeRepeated(form, times);
        }
        flushIfFull();
    }
    if (m_cursor.open) { // text that ends without a line break has ended its last line
        finish(m_cursor, m_buffer);
        ++count;
    }
    m_out << m_buffer;
    m_buffer.clear();
    return count > 0;
}

} // namespace padwright
