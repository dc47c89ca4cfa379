#pragma once

#include "LineSource.h"
#include "text/Escaping.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

// What the packages of XML parts (OpenDocument, PresentationML, EPUB) share: what the characters of
// a line become in XML, a part handed to its archive in large slices, and the walk that writes
// each line of the text as one paragraph, in the groups of lines (slides, chapters) of a format.
namespace padwright {

class ZipWriter;
struct ConversionContext;

// Replaces the plain file of the context by the package that write() puts into its archive: parts
// deflated at the fastest level (repetitive filler gains nothing from a higher one), or stored in
// the exact-size layout, whose archive comment then pads it to options.exactSize. A failure is told
// under "Error saving <type>".
void WritePackage(ConversionContext& context, std::string_view type, const std::function<void(ZipWriter&)>& write);

// How a format writes the characters that XML text cannot hold as they are. &, < and > become
// their entities, bytes of a code page other than UTF-8 their UTF-8 form, and the control
// characters that XML 1.0 has no room for the symbols of the Control Pictures block (U+2400 +
// code), but where a rule here gives them markup of the format's own.
struct XmlTextRules {
    std::string_view tab;       // for a tab; empty: the tab itself
    std::string_view lineBreak; // for character 11; empty: its symbol
    std::string_view space;     // for a space; empty: the space itself
};
ByteEscapes XmlTextEscapes(const AnsiCodec& codec, const XmlTextRules& rules);

// The markup around a line's text, and of an empty line.
struct LineMarkup {
    std::string_view start;
    std::string_view end;
    std::string_view empty;
};

// Whether a part that holds every line of lines as markup says, and up to `fixed` bytes besides,
// may pass 4 GiB: the bound a part is begun with (ZipWriter::beginEntry).
bool MayPass4GiB(const LineSource& lines, const ByteEscapes& escapes, const LineMarkup& markup,
                 std::uint64_t fixed = 1 << 20);

// One XML part of a package, its text handed to the archive in large slices.
class XmlPart {
public:
    explicit XmlPart(ZipWriter& zip);
    XmlPart(const XmlPart&) = delete;
    XmlPart& operator=(const XmlPart&) = delete;

    void begin(std::string_view name, bool mayPass4GiB = false);
    // Hands the rest to the archive and ends the entry.
    void end();
    void add(std::string_view xml);
    void addRepeated(std::string_view xml, std::uint64_t times);
    // The text with escapes, in slices: a run of escaped bytes grows the buffer by a bounded amount.
    void addEscaped(std::string_view text, const ByteEscapes& escapes);
    // The bytes of the part so far.
    std::uint64_t size() const noexcept { return m_size; }

private:
    void flush();

    ZipWriter& m_zip;
    // The entry is begun with the first slice handed over: a part that ends before is one piece.
    std::string m_name;
    bool m_mayPass4GiB = false;
    bool m_begun = false;
    std::string m_xml;
    std::uint64_t m_size = 0;
};

// Writes each line of the text as one paragraph of markup into part, in the groups of layout:
//   std::uint64_t layout.take(std::string_view line, std::uint64_t count, std::uint64_t unitBytes)
//     before count lines of the text line (the first piece of a line that comes in pieces, with
//     unitBytes 0; else each of them unitBytes long in the part): opens a group where none is open,
//     and says how many of them go into it now, at least 1, or 0 to leave them all out.
//   bool layout.piece(std::string_view piece, std::uint64_t times): each piece of a line that comes
//     in pieces, after its take(); false leaves the piece out of the part (of a line that is to fail).
//   void layout.took(std::uint64_t count): those lines are written; it may close its group.
template <class Layout>
void WriteLineParagraphs(LineSource& lines, XmlPart& part, const ByteEscapes& escapes, const LineMarkup& markup,
                         Layout& layout) {
    // A piece up to this long that comes many times over is escaped once.
    constexpr std::size_t kEscapedOnce = 64 * 1024;
    std::string unit;
    const auto escapedOnce = [&](std::string_view piece, std::string_view before, std::string_view after) {
        unit.assign(before);
        EscapeBytes(piece, escapes, [&](std::string_view s) { unit += s; });
        unit += after;
    };
    const auto addTimes = [&](std::string_view piece, std::uint64_t times) {
        if (times == 1 || piece.size() > kEscapedOnce) {
            for (std::uint64_t i = 0; i < times; ++i)
                part.addEscaped(piece, escapes);
            return;
        }
        escapedOnce(piece, {}, {});
        part.addRepeated(unit, times);
    };
    lines.rewind();
    LineRun run;
    bool open = false; // a line that comes in pieces is open: it goes on in the next run
    while (lines.nextRun(run)) {
        std::uint64_t times = run.times;
        if (!open && !run.endsLine) {
            layout.take(run.piece, 1, 0);
            part.add(markup.start);
            open = true;
        }
        if (open) {
            const std::uint64_t n = run.endsLine ? 1 : times;
            if (layout.piece(run.piece, n))
                addTimes(run.piece, n);
            if (!run.endsLine)
                continue;
            part.add(markup.end);
            layout.took(1);
            open = false;
            if (--times == 0)
                continue;
        }
        if (run.piece.empty()) {
            unit.assign(markup.empty);
        } else if (times == 1 || run.piece.size() > kEscapedOnce) {
            for (; times > 0; --times) {
                if (layout.take(run.piece, 1, run.piece.size() + markup.start.size() + markup.end.size()) == 0)
                    break;
                part.add(markup.start);
                part.addEscaped(run.piece, escapes);
                part.add(markup.end);
                layout.took(1);
            }
            continue;
        } else {
            escapedOnce(run.piece, markup.start, markup.end);
        }
        // The same line many times over: each group's share of it in one go.
        while (times > 0) {
            const std::uint64_t n = std::min(times, layout.take(run.piece, times, unit.size()));
            if (n == 0)
                break;
            part.addRepeated(unit, n);
            layout.took(n);
            times -= n;
        }
    }
}

// The layout of groups of at most perGroup lines each (slides): open() writes the start of a
// group before its first line, close() its end after its last.
template <class Open, class Close> class LineGroups {
public:
    LineGroups(std::uint64_t perGroup, Open open, Close close)
        : m_perGroup(perGroup), m_open(std::move(open)), m_close(std::move(close)) {}

    std::uint64_t take(std::string_view, std::uint64_t count, std::uint64_t) {
        if (m_inGroup == 0) {
            ++m_groups;
            m_open();
        }
        return std::min(count, m_perGroup - m_inGroup);
    }
    bool piece(std::string_view, std::uint64_t) { return true; }
    void took(std::uint64_t count) {
        m_inGroup += count;
        if (m_inGroup == m_perGroup)
            closeGroup();
    }
    // Closes the last group; the number of groups there are.
    std::uint64_t finish() {
        if (m_inGroup > 0)
            closeGroup();
        return m_groups;
    }

private:
    void closeGroup() {
        m_close();
        m_inGroup = 0;
    }

    std::uint64_t m_perGroup;
    Open m_open;
    Close m_close;
    std::uint64_t m_inGroup = 0;
    std::uint64_t m_groups = 0;
};

} // namespace padwright
