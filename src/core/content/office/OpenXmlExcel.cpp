#include "OpenXmlFormats.h"
#include "SheetLimits.h"
#include "content/Padding.h"
#include "content/ZipWriter.h"
#include "files/ReplacementFile.h"
#include "text/Ansi.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace padwright {
namespace {

// The parts of a workbook with one sheet. Spreadsheet applications open it without document
// properties, so there are none: nothing in the file depends on when or where it was written.
constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" )"
    R"(ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
    R"(Target="xl/workbook.xml"/></Relationships>)";

constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView/></bookViews>)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)";

constexpr std::string_view kWorkbookRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
    R"(Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" )"
    R"(Target="styles.xml"/></Relationships>)";

// The one cell format every cell has, and what an application expects beside it.
constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

constexpr std::string_view kSheetStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\r\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
constexpr std::string_view kSheetEnd = "</sheetData></worksheet>";

// The most one byte of text grows to in the XML ("_x0001_"), and a bound on what a row adds
// around its value: together they tell in advance whether the sheet can pass 4 GiB.
constexpr std::uint64_t kMaxGrowth = 7;
constexpr std::uint64_t kMaxRowMarkup = 128;
constexpr std::uint64_t kMaxRows = std::uint64_t(office::kXmlWorkbookLimits.rows);

// The sheet goes to the compressor in pieces of this size, and the stop flag is checked after
// each stretch of this much of it.
constexpr std::size_t kFlushAt = 256 * 1024;

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether the text at p, before end, is a sequence "_xHHHH_", which the format reads as the one
// character HHHH.
bool isCharacterEscape(const char* p, const char* end) {
    return end - p >= 7 && p[1] == 'x' && isHex(p[2]) && isHex(p[3]) && isHex(p[4]) && isHex(p[5]) && p[6] == '_';
}

// What each byte of a value becomes in the sheet's XML.
class CellEscapes {
public:
    explicit CellEscapes(const AnsiCodec& codec) {
        constexpr char kHex[] = "0123456789ABCDEF";
        for (unsigned b = 0; b < 256; ++b) {
            std::string& e = m_table[b];
            if (b == '<')
                e = "&lt;";
            else if (b == '>')
                e = "&gt;";
            else if (b == '&')
                e = "&amp;";
            else if (b == 0)
                e = "\xE2\x90\x80"; // U+2400, the picture of NUL
            else if (b < 0x20 && b != '\t')
                e = std::string("_x00") + kHex[b >> 4] + kHex[b & 15] + '_';
            else if (b >= 0x80 && !codec.isUtf8())
                codec.appendUtf8(e, (unsigned char)b);
            m_special[b] = !e.empty() || b == '_';
        }
    }

    void append(std::string& out, std::string_view text) const {
        const char* run = text.data();
        const char* const end = run + text.size();
        for (const char* p = run; p != end; ++p) {
            const auto b = (unsigned char)*p;
            if (!m_special[b])
                continue;
            // A text that holds such a sequence itself gets its underscore escaped, or it would
            // read back as the character. The sequence's closing "_" may open the next one.
            if (b == '_') {
                if (!isCharacterEscape(p, end))
                    continue;
                out.append(run, p);
                out += "_x005F_";
            } else {
                out.append(run, p);
                out += m_table[b];
            }
            run = p + 1;
        }
        out.append(run, end);
    }

private:
    std::array<std::string, 256> m_table;
    std::array<bool, 256> m_special{};
};

// The decimal digits of a row number, counted up in place when rows follow one another.
class RowNumber {
public:
    std::string_view digits(std::uint32_t row) {
        if (row == m_row + 1 && m_row != 0)
            increment();
        else
            m_size = std::size_t(std::to_chars(m_digits, m_digits + sizeof m_digits, row).ptr - m_digits);
        m_row = row;
        return {m_digits, m_size};
    }

private:
    void increment() {
        for (std::size_t i = m_size; i-- > 0;) {
            if (m_digits[i] != '9') {
                ++m_digits[i];
                return;
            }
            m_digits[i] = '0';
        }
        m_digits[m_size++] = '0';
        m_digits[0] = '1';
    }

    char m_digits[12] = {};
    std::size_t m_size = 0;
    std::uint32_t m_row = 0;
};

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void WriteExcelWorkbook(SheetColumn& column, const AnsiCodec& codec, const std::filesystem::path& path,
                        const ConversionContext& context) {
    const CellEscapes escapes(codec);
    const bool mayPass4GiB = column.textBytes() * kMaxGrowth + kMaxRows * kMaxRowMarkup + 4096 > 0xFFFFFFFFu;
    ReplacementFile file(path, context.outputFor(path));
    {
        // Repetitive filler compresses well at the fastest level; higher levels only cost time. A
        // workbook of an exact size stores its parts, and its archive comment is the padding.
        const bool exact = context.options.exact();
        ZipWriter zip(file.writer(), 1, exact);
        zip.addEntry("[Content_Types].xml", kContentTypes);
        zip.addEntry("_rels/.rels", kRelationships);
        zip.addEntry("xl/workbook.xml", kWorkbook);
        zip.addEntry("xl/_rels/workbook.xml.rels", kWorkbookRelationships);
        zip.addEntry("xl/styles.xml", kStyles);
        // Last, so that every other entry starts below 4 GiB whatever its size.
        zip.beginEntry("xl/worksheets/sheet1.xml", mayPass4GiB);
        std::string xml;
        xml.reserve(kFlushAt + 64 * 1024);
        xml += kSheetStart;
        RowNumber number;
        std::string row, previousRow; // the markup of a row and of the one written before it
        std::string escaped;          // the value of the row before, as the markup holds it
        std::string_view previousValue;
        bool anyRow = false;
        std::size_t sinceCheck = 0;
        std::uint32_t rowNumber = 0;
        std::string_view value;
        while (column.next(rowNumber, value)) {
            if (value.empty())
                continue;
            const bool sameValue = anyRow && value == previousValue;
            if (!sameValue) {
                escaped.clear();
                escapes.append(escaped, value);
            }
            // The markup before the value, put together at once.
            constexpr std::string_view kRow = R"(<row r=")", kCell = R"("><c r="A)",
                                       kText = R"(" t="inlineStr"><is><t)";
            const std::string_view digits = number.digits(rowNumber);
            char head[kRow.size() + kCell.size() + kText.size() + 2 * 10];
            char* p = head;
            p = std::copy(kRow.begin(), kRow.end(), p);
            p = std::copy(digits.begin(), digits.end(), p);
            p = std::copy(kCell.begin(), kCell.end(), p);
            p = std::copy(digits.begin(), digits.end(), p);
            p = std::copy(kText.begin(), kText.end(), p);
            row.assign(head, p);
            if (exact) {
                // Row numbers take the same room whatever their digits: the sheet grows in step with its rows.
                const std::string pad(10 - digits.size(), ' ');
                row.assign(kRow);
                row.append(digits).append("\"").append(pad).append(kCell.substr(1)).append(digits);
                row.append("\"").append(pad).append(kText.substr(1));
            }
            if (isXmlSpace(value.front()) || isXmlSpace(value.back()))
                row += R"( xml:space="preserve")";
            row += '>';
            row += escaped;
            row += "</t></is></c></row>";
            // A row that repeats the one before but for its number costs next to nothing to pack.
            if (sameValue && row.size() == previousRow.size()) {
                if (!xml.empty()) {
                    zip.write(xml);
                    xml.clear();
                }
                zip.writeRepeating(row, previousRow);
            } else {
                xml += row;
                if (xml.size() >= kFlushAt) {
                    zip.write(xml);
                    xml.clear();
                }
            }
            sinceCheck += row.size();
            if (sinceCheck >= kFlushAt) {
                column.checkStop();
                sinceCheck = 0;
            }
            row.swap(previousRow);
            previousValue = value;
            anyRow = true;
        }
        column.checkStop();
        xml += kSheetEnd;
        zip.write(xml);
        zip.endEntry();
        zip.finish(context.options.exactSize);
    }
    file.commit();
}

} // namespace padwright
