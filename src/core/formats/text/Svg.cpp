// SVG: the lines on A4 pages as the PDF lays them out, the pages one below the other.
#include "content/ArialMetrics.h"
#include "content/FileFormat.h"
#include "content/LineMarkup.h"
#include "content/LineSource.h"
#include "content/PdfRendering.h"
#include "content/XmlLines.h"
#include "files/ReplacementFile.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace padwright {
namespace {

constexpr std::string_view kExtensions[] = {".svg"};

// Whatever the locale; at most two decimals.
std::string Decimal(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2).ptr;
    std::string s(text, end);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// A whole number of as many digits as the largest it may be: a field of the header that is
// written before its value is known, and overwritten once it is.
std::string Digits(std::uint64_t value, std::uint64_t largest) {
    std::string digits = std::to_string(value);
    digits.insert(0, std::to_string(largest).size() - std::min(digits.size(), std::to_string(largest).size()), '0');
    return digits;
}

// Writes the pages: a group moved down by a page for each, a white sheet, and a text element
// per line at its place on the page.
class SvgPages {
public:
    SvgPages(BufferedWriter& out, const PageLines& page, const ByteEscapes& escapes)
        : m_out(out), m_page(page), m_escapes(escapes), m_perPage(std::uint64_t(page.perPage)) {
        // A line is placed by the top of its character cell, so its baseline lies one ascent lower.
        const double ascent = page.fontSize * arial::kAscentEm;
        for (std::uint64_t i = 0; i < m_perPage; ++i)
            m_lineStarts.push_back("<text y=\"" + Decimal(page.top + double(i) * page.step + ascent) + "\">");
        m_sheet = "<rect x=\"-" + Decimal(page.left) + "\" width=\"" + Decimal(page.width) + "\" height=\"" +
                  Decimal(page.height) + "\" fill=\"#fff\" stroke=\"#ccc\"/>\n";
    }

    std::uint64_t pages() const { return m_pages; }

    void write(LineSource& lines) {
        lines.rewind();
        beginPage();
        LineRun run;
        while (lines.nextRun(run)) {
            std::uint64_t times = run.times;
            if (!run.endsLine) {
                if (!m_open)
                    beginLine();
                const std::string& text = escaped(run.piece);
                times == 1 ? void(m_out << text) : m_out.writeRepeated(text, times);
                continue;
            }
            if (m_open) {
                m_out << escaped(run.piece);
                endLine();
                if (--times == 0)
                    continue;
            }
            wholeLines(escaped(run.piece), times);
        }
        if (m_open)
            endLine();
        m_out << "</g>\n";
    }

private:
    void beginPage() {
        // The page's group stands at the left edge of the lines, which then need no x of their own.
        m_out << "<g transform=\"translate(" << Decimal(m_page.left) << " " << Decimal(double(m_pages) * m_page.height)
              << ")\">\n"
              << m_sheet;
        ++m_pages;
        m_line = 0;
    }
    void beginLine() {
        if (m_line == m_perPage) {
            m_out << "</g>\n";
            beginPage();
        }
        m_out << m_lineStarts[m_line];
        m_open = true;
    }
    void endLine() {
        m_out << "</text>\n";
        ++m_line;
        m_open = false;
    }

    // The same line times over; whole pages of it are made once.
    void wholeLines(const std::string& text, std::uint64_t times) {
        while (times > 0) {
            if (m_line == m_perPage && times >= m_perPage) {
                if (m_pageText != text || m_pageBody.empty()) {
                    m_pageText = text;
                    m_pageBody.clear();
                    for (const std::string& start : m_lineStarts)
                        m_pageBody += start + text + "</text>\n";
                }
                for (; times >= m_perPage; times -= m_perPage) {
                    m_out << "</g>\n";
                    beginPage();
                    m_out << m_pageBody;
                    m_line = m_perPage;
                }
                continue;
            }
            beginLine();
            m_out << text;
            endLine();
            --times;
        }
    }

    const std::string& escaped(std::string_view piece) {
        m_escaped.clear();
        EscapeBytes(piece, m_escapes, [&](std::string_view part) { m_escaped += part; });
        return m_escaped;
    }

    BufferedWriter& m_out;
    const PageLines& m_page;
    const ByteEscapes& m_escapes;
    const std::uint64_t m_perPage;
    std::vector<std::string> m_lineStarts; // of each line of a page
    std::string m_sheet;
    std::uint64_t m_pages = 0;
    std::uint64_t m_line = 0; // lines on the page so far
    bool m_open = false;      // a line has begun: it goes on in the next run
    std::string m_escaped;
    std::string m_pageText; // the line of which m_pageBody is a page
    std::string m_pageBody;
};

void WriteSvg(LineSource& lines, ConversionContext& context) {
    // In points: one unit of the image is one of the PDF.
    const PageLines page = PdfPageLines(context.options.pdfDpi);
    const ByteEscapes escapes = XmlTextEscapes(lines.codec(), {});
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        // A line takes a byte of the text at least, but the last: the most pages there can be.
        const std::uint64_t mostPages = (lines.textSize() + 1) / std::uint64_t(page.perPage) + 1;
        const auto pageHeight = std::uint64_t(page.height);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\""
            << Decimal(page.width) << "pt\" height=\"";
        const std::uint64_t heightAt = out.bytesWritten();
        out << Digits(0, mostPages * pageHeight) << "pt\" viewBox=\"0 0 " << Decimal(page.width) << " ";
        const std::uint64_t viewAt = out.bytesWritten();
        out << Digits(0, mostPages * pageHeight)
            << "\" font-family=\"'Liberation Sans', Arial, sans-serif\" font-size=\"" << Decimal(page.fontSize)
            << "\" xml:space=\"preserve\">\n";
        SvgPages pages(out, page, escapes);
        pages.write(lines);
        out << "</svg>";
        // Comments after the image pad the document.
        WriteCommentPadding(out, PaddingBefore(out, 1, context.options));
        out << "\n";
        // The height, now that the pages are known.
        out.overwrite(heightAt, Digits(pages.pages() * pageHeight, mostPages * pageHeight));
        out.overwrite(viewAt, Digits(pages.pages() * pageHeight, mostPages * pageHeight));
    });
}

} // namespace

// Padded by comments after the image.
extern const FileFormat kSvgFormat{
    "SVG", kExtensions, "image/svg+xml", Family::Image, WriteSvg, true, PaddingRule{UINT64_MAX, 1}, {}, -1};

} // namespace padwright
