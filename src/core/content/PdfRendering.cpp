#include "PdfRendering.h"

#include "ArialMetrics.h"
#include "Error.h"
#include "LineSource.h"
#include "PdfWriter.h"
#include "files/ReplacementFile.h"
#include "text/Ansi.h"
#include "text/Decimal.h"
#include "text/Utf8.h"

#include <optional>
#include <string>

namespace padwright {
namespace {

// The font's own encoding is Windows-1252 (WinAnsiEncoding).
constexpr unsigned kWinAnsiCodePage = 1252;

// Where the lines go, in canvas units: each at the left edge, the first at the top, one step
// apart, and a new page before a line whose top would lie below the bottom limit.
constexpr int kLeft = 30;
constexpr int kTop = 30;
constexpr int kLineStep = 15;
constexpr int kBottomMargin = 30;

int RoundedUnits(int points, int dpi) {
    return (2 * points * dpi + 72) / 144; // points * dpi / 72, halves up
}

// The page as a drawing canvas: one unit is one dot of a screen of dpi dots per inch, so a unit
// is 72 / dpi points. Sizes are rounded to whole units, halves up.
struct Canvas {
    int dpi;
    int height;     // of an A4 page
    int charHeight; // of the 10 point text font

    explicit Canvas(int dotsPerInch)
        : dpi(dotsPerInch), height(RoundedUnits(PdfWriter::kPageHeight, dpi)), charHeight(RoundedUnits(10, dpi)) {
        if (dpi <= 0)
            throw Error("Invalid resolution for PDF pages: " + std::to_string(dpi));
    }
    double points(double units) const { return units * 72.0 / dpi; }
};

// Turns the text of the file's code page into WinAnsiEncoding, piece by piece; a character the
// font's encoding lacks becomes its nearest equivalent or "?".
class WinAnsiText {
public:
    explicit WinAnsiText(const AnsiCodec& source) : m_source(source) {
        if (source.codePage() != kWinAnsiCodePage)
            m_target.emplace(kWinAnsiCodePage);
    }

    void put(PdfWriter& pdf, std::string_view piece) {
        if (!m_target) {
            pdf.contentString(piece);
            return;
        }
        if (!m_source.isUtf8()) {
            pdf.contentString(m_target->fromUtf8(m_source.toUtf8(piece)));
            return;
        }
        // A piece of a long line may end inside a character: keep its start for the next piece.
        std::string text = m_carry;
        text += piece;
        const std::size_t cut = WholeUtf8CharactersEnd(text);
        m_carry = text.substr(cut);
        text.resize(cut);
        pdf.contentString(m_target->fromUtf8(text));
    }

    // The WinAnsiEncoding bytes of a piece that begins and ends with whole characters, as put()
    // writes them; nothing where it would keep part of a character for the next piece.
    std::optional<std::string> whole(std::string_view piece) const {
        if (!m_target)
            return std::string(piece);
        if (!m_source.isUtf8())
            return m_target->fromUtf8(m_source.toUtf8(piece));
        if (!m_carry.empty() || WholeUtf8CharactersEnd(piece) != piece.size())
            return std::nullopt;
        return m_target->fromUtf8(piece);
    }

    void endLine(PdfWriter& pdf) {
        if (m_carry.empty())
            return;
        pdf.contentString(m_target->fromUtf8(m_carry));
        m_carry.clear();
    }

private:
    const AnsiCodec& m_source;
    std::optional<AnsiCodec> m_target;
    std::string m_carry;
};

} // namespace

PageLines PdfPageLines(int dpi) {
    const Canvas canvas(dpi);
    const int lastTop = canvas.height - kBottomMargin;
    return {(lastTop - kTop) / kLineStep + 1,
            double(PdfWriter::kPageWidth),
            double(PdfWriter::kPageHeight),
            canvas.points(kLeft),
            canvas.points(kTop),
            canvas.points(kLineStep),
            canvas.points(canvas.charHeight)};
}

void ConvertToPDF(LineSource& lines, ConversionContext& context) {
    const std::filesystem::path& path = context.path;
    const ConvertOptions& options = context.options;
    const Canvas canvas(options.pdfDpi);
    ReplacementFile file(path, context.outputFor(path));
    PdfWriter pdf(file.writer(), options.exact(), options.encryption);
    WinAnsiText text(lines.codec());

    // Every page starts the same way: black Arial at the canvas's character height, and the
    // text position one step above the first line, as each line moves down a step (') first.
    // A line is placed by the top of its character cell, so its baseline lies one ascent lower.
    const double fontSize = canvas.points(canvas.charHeight);
    const double firstBaseline = PdfWriter::kPageHeight - canvas.points(kTop) - fontSize * arial::kAscentEm;
    const std::string pageStart = "0 g\nBT\n/F1 " + DecimalText(fontSize) + " Tf\n" +
                                  DecimalText(canvas.points(kLineStep)) + " TL\n" + DecimalText(canvas.points(kLeft)) +
                                  ' ' + DecimalText(firstBaseline + canvas.points(kLineStep)) + " Td\n";
    const std::string_view pageEnd = "ET\n";

    pdf.beginPage();
    pdf.content(pageStart);
    int y = kTop;
    const int lastTop = canvas.height - kBottomMargin; // the lowest top of a line on a page
    const auto beginLine = [&] {
        if (y > lastTop) {
            pdf.content(pageEnd);
            pdf.endPage();
            pdf.beginPage();
            pdf.content(pageStart);
            y = kTop;
        }
        pdf.content("(");
    };
    const auto endLine = [&] {
        text.endLine(pdf);
        pdf.content(")'\n");
        y += kLineStep;
    };
    LineRun run;
    bool open = false; // a line is open: it goes on in the next run
    while (lines.nextRun(run)) {
        std::uint64_t times = run.times;
        if (open && run.endsLine) {
            text.put(pdf, run.piece);
            endLine();
            open = false;
            if (--times == 0)
                continue;
        }
        const std::optional<std::string> converted = times > 1 ? text.whole(run.piece) : std::nullopt;
        if (!converted) {
            for (std::uint64_t i = 0; i < times; ++i) {
                if (!open)
                    beginLine();
                text.put(pdf, run.piece);
                open = !run.endsLine;
                if (run.endsLine)
                    endLine();
            }
            continue;
        }
        // The same piece many times over: converted and escaped once, and each page's share of
        // whole lines written in one go.
        const std::string escaped = PdfWriter::escapedString(*converted);
        if (!run.endsLine) {
            if (!open)
                beginLine();
            open = true;
            pdf.contentRepeated(escaped, times);
            continue;
        }
        const std::string line = "(" + escaped + ")'\n";
        while (times > 0) {
            if (y > lastTop) {
                beginLine(); // the new page, and the first line on it
                pdf.content(escaped);
                endLine();
                --times;
                continue;
            }
            const std::uint64_t n = std::min<std::uint64_t>(times, std::uint64_t((lastTop - y) / kLineStep + 1));
            pdf.contentRepeated(line, n);
            y += int(n) * kLineStep;
            times -= n;
        }
    }
    pdf.content(pageEnd);
    pdf.endPage();
    pdf.finish(options.exactSize);
    file.commit();
}

} // namespace padwright
