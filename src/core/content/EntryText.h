#pragma once

#include "LineSource.h"
#include "TextStreaming.h"
#include "text/Ansi.h"
#include "text/ByteScan.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace padwright {

// The text of an archive's one entry, the lines in UTF-8 each followed by CR LF, gathered in a
// bounded stage and handed to the sink in large slices: one call per short line costs less here
// than in the compressor. Sink has write(std::string_view) and writeRepeated(std::string_view,
// std::uint64_t times).
template <class Sink> class EntryText {
public:
    EntryText(Sink& sink, const AnsiCodec& codec)
        : m_sink(sink), m_codec(codec), m_passThrough(codec.isUtf8()),
          m_stage(new char[kStageSize + 4 * LineSource::kPieceSize]) {
        m_asciiKept = true;
        for (int b = 0; b < 0x80; ++b)
            m_asciiKept = m_asciiKept && codec.utf8Of(static_cast<unsigned char>(b)) == std::string(1, char(b));
    }

    // Writes the whole text of lines: stretches that need no change go whole, lines around text
    // that does go one by one.
    void writeAll(LineSource& lines) {
        ForEachStretchOrRun(
            lines, verbatim(), asciiOnly(), [&](std::string_view text) { addVerbatim(text); },
            [&](const LineRun& run) { addRepeated(run.piece, run.endsLine, run.times); });
        flush();
    }

private:
    static constexpr std::size_t kStageSize = 256 * 1024;
    // Stretches of the plain text that equal the entry's data go to the sink straight from the file;
    // one shorter than this is staged with the text around it.
    static constexpr std::size_t kShortStretch = 4 * 1024;

    // Whether text can go verbatim at all, and whether only its ASCII bytes can.
    bool verbatim() const { return m_passThrough || m_asciiKept; }
    bool asciiOnly() const { return !m_passThrough; }

    // Text whose UTF-8 form is the text itself: a large stretch is handed over where it stands.
    void addVerbatim(std::string_view text) {
        if (text.size() < kShortStretch)
            return add(text, false);
        flush();
        m_sink.write(text);
    }

    // The text, followed by CR LF when it ends a line. The stage leaves room for the UTF-8 form
    // of a whole piece of a line beyond its nominal size.
    void add(std::string_view text, bool endsLine) {
        if (m_used + text.size() * 3 + 2 > kStageSize)
            flush();
        char* p = m_stage.get() + m_used;
        if (m_passThrough) {
            std::memcpy(p, text.data(), text.size());
            p += text.size();
        } else {
            std::size_t i = 0;
            while (i < text.size()) {
                // ASCII, the common case, goes across eight bytes at a time.
                if (i + 8 <= text.size() && IsAsciiWord(text.data() + i)) {
                    std::memcpy(p, text.data() + i, 8);
                    p += 8;
                    i += 8;
                    continue;
                }
                const auto byte = static_cast<unsigned char>(text[i++]);
                if (byte < 0x80) {
                    *p++ = char(byte);
                } else {
                    const std::string_view u = m_codec.utf8Of(byte);
                    std::memcpy(p, u.data(), u.size());
                    p += u.size();
                }
            }
        }
        if (endsLine) {
            *p++ = '\r';
            *p++ = '\n';
        }
        m_used = std::size_t(p - m_stage.get());
    }

    // The text, with CR LF when it ends a line, times over.
    void addRepeated(std::string_view text, bool endsLine, std::uint64_t times) {
        if (times == 1)
            return add(text, endsLine);
        flush();
        add(text, endsLine);
        const std::string unit(m_stage.get(), m_used);
        m_used = 0;
        m_sink.writeRepeated(unit, times);
    }

    void flush() {
        m_sink.write(std::string_view(m_stage.get(), m_used));
        m_used = 0;
    }

    Sink& m_sink;
    const AnsiCodec& m_codec;
    bool m_passThrough;
    bool m_asciiKept;
    std::unique_ptr<char[]> m_stage;
    std::size_t m_used = 0;
};

} // namespace padwright
