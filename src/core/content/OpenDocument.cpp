// OpenDocument 1.3 packages of lines: a text, a spreadsheet and a presentation.
#include "LineSource.h"
#include "OpenDocumentSealer.h"
#include "PdfRendering.h"
#include "XmlLines.h"
#include "XmlPackages.h"
#include "ZipWriter.h"
#include "office/SheetLimits.h"
#include "text/Decimal.h"
#include "text/Utf8.h"

#include <functional>
#include <optional>
#include <string>

namespace padwright {
namespace {

constexpr std::string_view kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                                             "\n";

// The namespaces of the parts, all on the root of each.
constexpr std::string_view kNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
    R"( xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0")"
    R"( office:version="1.3")";

// One A4 page style for all three, its text in Liberation Sans 10 pt, which has Arial's metrics.
// The document has no meta.xml: nothing in it depends on when or where it was written.
std::string Styles() {
    return std::string(kXmlDeclaration) + "<office:document-styles" + std::string(kNamespaces) +
           R"(><office:font-face-decls><style:font-face style:name="Liberation Sans" )"
           R"(svg:font-family="'Liberation Sans'" style:font-family-generic="swiss" style:font-pitch="variable"/>)"
           R"(</office:font-face-decls><office:styles><style:default-style style:family="paragraph">)"
           R"(<style:text-properties style:font-name="Liberation Sans" fo:font-size="10pt"/></style:default-style>)"
           R"(</office:styles><office:automatic-styles><style:page-layout style:name="A4">)"
           R"(<style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm" )"
           R"(style:print-orientation="portrait" fo:margin-top="2cm" fo:margin-bottom="2cm" fo:margin-left="2cm" )"
           R"(fo:margin-right="2cm"/></style:page-layout></office:automatic-styles><office:master-styles>)"
           R"(<style:master-page style:name="Standard" style:page-layout-name="A4"/></office:master-styles>)"
           R"(</office:document-styles>)";
}

// With a sealer, each part's entry also holds its size and how it is encrypted.
std::string Manifest(std::string_view mime, const OpenDocumentSealer* sealer) {
    std::string text = std::string(kXmlDeclaration) +
                       R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" )"
                       R"(manifest:version="1.3"><manifest:file-entry manifest:full-path="/" manifest:version="1.3" )"
                       R"(manifest:media-type=")" +
                       std::string(mime) + R"("/>)";
    for (const std::string_view part : {"styles.xml", "content.xml"}) {
        text +=
            R"(<manifest:file-entry manifest:full-path=")" + std::string(part) + R"(" manifest:media-type="text/xml")";
        const std::string sealed = sealer ? sealer->manifestEntry(part) : std::string();
        text += sealed.empty() ? "/>" : sealed;
    }
    return text + "</manifest:manifest>";
}

// Runs of spaces, which an OpenDocument reader would collapse, are kept as one space element each.
const XmlTextRules kTextRules{"<text:tab/>", "<text:line-break/>", "<text:s/>"};

// What tells the three kinds apart: their type, and how each line is written.
struct Kind {
    std::string_view type; // in errors: "ODT"
    std::string_view mime;
    LineMarkup markup;
};

// Writes the package of a kind: its content.xml is contentStart, what body() writes of the lines,
// and contentEnd.
void WriteOpenDocument(LineSource& lines, ConversionContext& context, const Kind& kind, std::string_view contentStart,
                       std::string_view contentEnd,
                       const std::function<void(XmlPart& part, const ByteEscapes& escapes)>& body) {
    const ByteEscapes escapes = XmlTextEscapes(lines.codec(), kTextRules);
    // An encrypted package's manifest comes last, once the parts it describes are sealed.
    std::optional<OpenDocumentSealer> sealer;
    if (context.options.encryption)
        sealer.emplace(context.options.encryption);
    WritePackage(context, kind.type, [&](ZipWriter& zip) {
        zip.addStoredEntry("mimetype", kind.mime);
        if (!sealer)
            zip.addEntry("META-INF/manifest.xml", Manifest(kind.mime, nullptr));
        zip.sealWith(sealer ? &*sealer : nullptr);
        zip.addEntry("styles.xml", Styles());
        XmlPart part(zip);
        // Last, so that every other entry starts below 4 GiB whatever its size.
        part.begin("content.xml", MayPass4GiB(lines, escapes, kind.markup));
        part.add(kXmlDeclaration);
        part.add("<office:document-content");
        part.add(kNamespaces);
        part.add(contentStart);
        body(part, escapes);
        part.add(contentEnd);
        part.end();
        if (sealer) {
            zip.sealWith(nullptr);
            zip.addEntry("META-INF/manifest.xml", Manifest(kind.mime, &*sealer));
        }
    });
}

// Every line where it comes: no groups.
struct Flow {
    std::uint64_t take(std::string_view, std::uint64_t count, std::uint64_t) { return count; }
    bool piece(std::string_view, std::uint64_t) { return true; }
    void took(std::uint64_t) {}
};

// Rows of one cell down the sheet, within its limits: a value past them fails with the workbook's
// error. An empty line past the last row loses nothing and is left out, as the workbook leaves it.
class SheetRows {
public:
    explicit SheetRows(const AnsiCodec& codec) : m_utf8(codec.isUtf8()) {}

    std::uint64_t take(std::string_view line, std::uint64_t count, std::uint64_t unitBytes) {
        if (!line.empty() && unitBytes > 0) {
            const std::uint64_t characters = this->characters(line);
            if (characters > kCellCharacters)
                throw office::CellTooLong(m_rows + 1, characters);
        }
        if (!line.empty() && m_rows + count > kRows)
            throw office::RowPastSheet(std::max(m_rows + 1, kRows + 1));
        if (m_rows >= kRows) {
            m_rows += count;
            return 0;
        }
        m_cell = 0;
        return std::min(count, kRows - m_rows);
    }
    // A line past a cell's characters fails once it ends, with all its characters counted: the rest
    // of it is not written.
    bool piece(std::string_view piece, std::uint64_t times) {
        m_cell += characters(piece) * times;
        return m_cell <= kCellCharacters;
    }
    void took(std::uint64_t count) {
        if (m_cell > kCellCharacters)
            throw office::CellTooLong(m_rows + 1, m_cell);
        m_rows += count;
    }
    std::uint64_t rows() const { return m_rows; }

private:
    static constexpr std::uint64_t kRows = std::uint64_t(office::kXmlWorkbookLimits.rows);
    static constexpr std::uint64_t kCellCharacters = std::uint64_t(office::kXmlWorkbookLimits.cellCharacters);

    // Characters as the sheet counts them: UTF-16 units.
    std::uint64_t characters(std::string_view bytes) const { return m_utf8 ? Utf16Units(bytes) : bytes.size(); }

    bool m_utf8;
    std::uint64_t m_rows = 0;
    std::uint64_t m_cell = 0; // characters of the line that comes in pieces
};

} // namespace

void ConvertToODT(LineSource& lines, ConversionContext& context) {
    const Kind kind{"ODT", "application/vnd.oasis.opendocument.text", {"<text:p>", "</text:p>", "<text:p/>"}};
    WriteOpenDocument(lines, context, kind, "><office:body><office:text>",
                      "</office:text></office:body></office:document-content>",
                      [&](XmlPart& part, const ByteEscapes& escapes) {
                          Flow flow;
                          WriteLineParagraphs(lines, part, escapes, kind.markup, flow);
                      });
}

void ConvertToODS(LineSource& lines, ConversionContext& context) {
    constexpr std::string_view kEmptyRow = "<table:table-row><table:table-cell/></table:table-row>";
    const Kind kind{"ODS",
                    "application/vnd.oasis.opendocument.spreadsheet",
                    {R"(<table:table-row><table:table-cell office:value-type="string"><text:p>)",
                     "</text:p></table:table-cell></table:table-row>", kEmptyRow}};
    WriteOpenDocument(lines, context, kind,
                      R"(><office:body><office:spreadsheet><table:table table:name="Sheet1"><table:table-column/>)",
                      "</table:table></office:spreadsheet></office:body></office:document-content>",
                      [&](XmlPart& part, const ByteEscapes& escapes) {
                          SheetRows rows(lines.codec());
                          WriteLineParagraphs(lines, part, escapes, kind.markup, rows);
                          // A table has a row even where the text has none.
                          if (rows.rows() == 0)
                              part.add(kEmptyRow);
                      });
}

void ConvertToODP(LineSource& lines, ConversionContext& context) {
    const PageLines page = PdfPageLines(context.options.pdfDpi);
    const auto pt = [](double points) { return DecimalText(points) + "pt"; };
    const Kind kind{"ODP",
                    "application/vnd.oasis.opendocument.presentation",
                    {R"(<text:p text:style-name="L">)", "</text:p>", R"(<text:p text:style-name="L"/>)"}};
    // The text box lies where the lines lie on the PDF page, and runs off the slide as they run off the page.
    const std::string styles =
        R"(><office:automatic-styles><style:style style:name="T" style:family="graphic"><style:graphic-properties )"
        R"(draw:stroke="none" draw:fill="none" fo:padding="0cm" draw:auto-grow-height="false" fo:wrap-option="no-wrap" )"
        R"(draw:textarea-vertical-align="top"/></style:style><style:style style:name="L" style:family="paragraph">)"
        R"(<style:paragraph-properties fo:line-height=")" +
        pt(page.step) +
        R"(" fo:margin-top="0cm" fo:margin-bottom="0cm"/><style:text-properties )"
        R"(style:font-name="Liberation Sans" fo:font-size=")" +
        pt(page.fontSize) + R"("/></style:style></office:automatic-styles><office:body><office:presentation>)";
    const std::string slideStart = R"(<draw:page draw:master-page-name="Standard"><draw:frame draw:style-name="T" )"
                                   R"(svg:x=")" +
                                   pt(page.left) + R"(" svg:y=")" + pt(page.top) + R"(" svg:width=")" +
                                   pt(page.width - 2 * page.left) + R"(" svg:height=")" + pt(page.step * page.perPage) +
                                   R"("><draw:text-box>)";
    WriteOpenDocument(lines, context, kind, styles, "</office:presentation></office:body></office:document-content>",
                      [&](XmlPart& part, const ByteEscapes& escapes) {
                          LineGroups slides(
                              std::uint64_t(page.perPage), [&] { part.add(slideStart); },
                              [&] { part.add("</draw:text-box></draw:frame></draw:page>"); });
                          WriteLineParagraphs(lines, part, escapes, kind.markup, slides);
                          // A presentation without lines has one empty slide.
                          if (slides.finish() == 0)
                              part.add(R"(<draw:page draw:master-page-name="Standard"/>)");
                      });
}

} // namespace padwright
