#pragma once

#include "LineSource.h"
#include "text/Escaping.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace padwright {

// Walks the text of a plain file for a converter. Where the bytes allow (verbatim), stretches of
// whole lines and their CR LF breaks go to stretch(text) as they stand in the file, up to
// kVerbatimSize at a time: a stretch may end inside a line, never inside a CR LF, and is never
// the end of the text. Everything else goes to run(LineRun) as LineSource::nextRun reads it: a line
// in pieces of at most LineSource::kPieceSize (a short line in one piece), so that a huge single
// line never stays resident, and generated text in runs of the same piece many times over.
template <class Stretch, class Run>
void ForEachStretchOrRun(LineSource& lines, bool verbatim, bool asciiOnly, Stretch&& stretch, Run&& run) {
    // A stretch shorter than kShortStretch means a byte that cannot go verbatim is near (a byte
    // above 0x7F where asked, a lone CR or LF): the next kLineByLine bytes go line by line rather
    // than being looked at twice.
    constexpr std::size_t kVerbatimSize = 256 * 1024;
    constexpr std::size_t kShortStretch = 4 * 1024;
    constexpr std::uint64_t kLineByLine = 64 * 1024;
    std::uint64_t lineByLine = verbatim && !lines.generated() ? 0 : UINT64_MAX;
    for (;;) {
        if (lineByLine == 0) {
            std::string_view text;
            if (lines.nextVerbatim(text, kVerbatimSize, asciiOnly)) {
                stretch(text);
                if (text.size() >= kShortStretch)
                    continue;
            }
            lineByLine = kLineByLine;
        }
        LineRun next;
        if (!lines.nextRun(next))
            return;
        if (lineByLine != UINT64_MAX)
            lineByLine -= std::min<std::uint64_t>(lineByLine, next.piece.size() + 1);
        run(next);
    }
}

// Writes lines as text with escapes, first before the first line and between before each later
// one. The lines come from the walk above: a verbatim stretch is escaped with its CR LF breaks
// turned into between, so runs of short lines cost no call per line.
template <class Append> class EscapedLines {
public:
    EscapedLines(const ByteEscapes& escapes, std::string_view first, std::string_view between, Append& append)
        : m_escapes(escapes), m_stretchEscapes(escapes), m_first(first), m_between(between), m_append(append) {
        m_stretchEscapes.plain['\r'] = m_stretchEscapes.plain['\n'] = false;
        m_stretchEscapes.replacement['\r'] = std::string(between);
        m_stretchEscapes.replacement['\n'].clear();
    }

    // A stretch leaves a line open: its last line goes on, or the break at its end began the next.
    void stretch(std::string_view text) {
        beginLine();
        EscapeBytes(text, m_stretchEscapes, m_append);
    }
    // A piece of a line, escaped by escape(text) where given.
    void piece(std::string_view text, bool endsLine) {
        piece(text, endsLine, [&](std::string_view t) { EscapeBytes(t, m_escapes, m_append); });
    }
    template <class Escape> void piece(std::string_view text, bool endsLine, Escape&& escape) {
        beginLine();
        escape(text);
        m_open = !endsLine;
    }
    // A run of pieces: a piece many times over is escaped once, and what the times after the first
    // add goes to repeat(text, times) (a short one is handed on time by time).
    template <class Repeat> void run(const LineRun& r, Repeat&& repeat) {
        constexpr std::size_t kEscapedOnce = 64 * 1024;
        if (r.times == 1 || r.piece.size() > kEscapedOnce) {
            for (std::uint64_t i = 0; i < r.times; ++i)
                piece(r.piece, r.endsLine);
            return;
        }
        piece(r.piece, r.endsLine);
        // Each later time of a line begins the next one; each later time of a piece goes on in
        // the line the first one left open.
        std::string unit = r.endsLine ? std::string(m_between) : std::string();
        EscapeBytes(r.piece, m_escapes, [&](std::string_view part) { unit += part; });
        repeat(std::string_view(unit), r.times - 1);
    }
    bool anyLine() const { return m_any; }

private:
    void beginLine() {
        if (m_open)
            return;
        m_append(m_any ? m_between : m_first);
        m_any = m_open = true;
    }

    const ByteEscapes& m_escapes;
    ByteEscapes m_stretchEscapes;
    std::string_view m_first;
    std::string_view m_between;
    Append& m_append;
    bool m_open = false;
    bool m_any = false;
};

} // namespace padwright
