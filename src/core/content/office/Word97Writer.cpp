// A Word 97-2003 document: the text in the WordDocument stream, its description in the 1Table stream.
#include "Bytes.h"
#include "CompoundFile.h"
#include "Error.h"
#include "NativeFormats.h"
#include "Rc4CryptoApi.h"
#include "Utf16Text.h"
#include "content/LineSource.h"
#include "content/Padding.h"
#include "files/ReplacementFile.h"
#include "text/ByteScan.h"

#include <array>
#include <memory>
#include <vector>

namespace padwright {
namespace {

using office::Bytes;
using office::CompoundFileWriter;

constexpr std::uint32_t kPage = 512;
constexpr std::uint32_t kSepxAt = 900;  // the section properties, right after the file information block
constexpr std::uint32_t kFcText = 1024; // where the text starts
constexpr std::uint32_t kParagraphsPerPage = 29;
constexpr unsigned kPapxWordOffset = 253; // the one paragraph property entry of a page, at byte 506
constexpr char kParagraphMark = 0x0D;
// The start of the file information block that an encrypted document keeps plain.
constexpr std::uint32_t kPlainFibBytes = 68;

// An 8-bit piece holds bytes read as Latin-1, except these, which stand for the characters of
// Windows-1252. Windows-1252's 0x80, 0x8E and 0x9E are not among them: such text is 16-bit.
constexpr std::pair<unsigned char, char16_t> kHighBytes[] = {
    {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020}, {0x87, 0x2021},
    {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152}, {0x91, 0x2018},
    {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A}, {0x9C, 0x0153}, {0x9F, 0x0178},
};

// The byte of a character in an 8-bit piece, or -1.
int CompressedByte(char16_t u) {
    for (const auto& [byte, unit] : kHighBytes) {
        if (unit == u)
            return byte;
        if (byte == u)
            return -1;
    }
    return u < 0x100 ? int(u) : -1;
}

// A character of the text as it goes into the document. Word gives control characters in its text
// meanings of its own (cell and field marks, pictures, column breaks): a tab stays a tab, 11 and 12
// are its line and page breaks, and every other control character becomes its visible symbol of
// the Control Pictures block (U+2400 + code), which makes the text 16-bit.
constexpr char16_t DocumentCharacter(char16_t u) {
    return u < 0x20 && u != '\t' && u != '\v' && u != '\f' ? char16_t(0x2400 + u) : u;
}

// The characters of the lines as Word stores them: one byte each where every one fits, else UTF-16LE.
class WordText {
public:
    explicit WordText(const AnsiCodec& codec) : m_stream(codec), m_identity(m_stream.singleByte()) {
        if (!m_stream.singleByte())
            return;
        // Bytes that do not fit make the text 16-bit, so they do not spoil a plain copy.
        for (int b = 0; b < 256; ++b) {
            m_unit[b] = DocumentCharacter(m_stream.unit(static_cast<unsigned char>(b)));
            m_byte[b] = std::int16_t(CompressedByte(m_unit[b]));
            m_identity = m_identity && (m_byte[b] < 0 || m_byte[b] == b);
        }
    }

    // Adds the characters of one line to the count and tells whether they all fit 8-bit.
    void analyse(LineSource& lines, std::string_view line, std::uint64_t& units, bool& fits) {
        if (m_stream.singleByte()) {
            units += line.size();
            if (fits)
                pieces(lines, line, [&](std::string_view piece) { fits = fits && allFit(piece); });
            return;
        }
        const auto count = [&](char16_t u) {
            ++units;
            fits = fits && CompressedByte(DocumentCharacter(u)) >= 0;
        };
        pieces(lines, line, [&](std::string_view piece) { m_stream.feed(piece, count); });
        m_stream.finish(count);
    }

    // Characters of one line.
    std::uint64_t length(LineSource& lines, std::string_view line) {
        if (m_stream.singleByte())
            return line.size();
        std::uint64_t units = 0;
        const auto count = [&](char16_t) { ++units; };
        pieces(lines, line, [&](std::string_view piece) { m_stream.feed(piece, count); });
        m_stream.finish(count);
        return units;
    }

    // Writes one line in the chosen width through a bounded buffer.
    void write(LineSource& lines, std::string_view line, bool compressed, CompoundFileWriter& out) {
        if (compressed && m_identity) {
            pieces(lines, line, [&](std::string_view piece) {
                if (m_buffer.size() + piece.size() > kBufferSize) {
                    flush(out);
                    out.write(piece);
                } else {
                    m_buffer += piece;
                }
            });
            return;
        }
        const auto put = [&](char16_t u) {
            u = DocumentCharacter(u);
            if (compressed) {
                m_buffer += char(CompressedByte(u));
            } else {
                m_buffer += char(u & 0xFF);
                m_buffer += char(u >> 8);
            }
            if (m_buffer.size() >= kBufferSize)
                flush(out);
        };
        pieces(lines, line, [&](std::string_view piece) {
            if (!m_stream.singleByte()) {
                m_stream.feed(piece, put);
                return;
            }
            for (const char c : piece) {
                const unsigned char b = static_cast<unsigned char>(c);
                if (compressed) {
                    m_buffer += char(m_byte[b]);
                } else {
                    m_buffer += char(m_unit[b] & 0xFF);
                    m_buffer += char(m_unit[b] >> 8);
                }
                if (m_buffer.size() >= kBufferSize)
                    flush(out);
            }
        });
        m_stream.finish(put);
    }

    void writeParagraphMark(bool compressed, CompoundFileWriter& out) {
        m_buffer += kParagraphMark;
        if (!compressed)
            m_buffer += '\0';
        if (m_buffer.size() >= kBufferSize)
            flush(out);
    }

    void flush(CompoundFileWriter& out) {
        out.write(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // A short line as it is; a long one in pieces whose memory is let go as soon as they are done.
    template <class Fn> static void pieces(LineSource& lines, std::string_view line, Fn&& fn) {
        if (line.size() <= LineSource::kPieceSize)
            fn(line);
        else
            lines.forEachPiece(line, LineSource::kPieceSize, fn);
    }

    // Whether every byte fits 8-bit; printable ASCII is checked eight bytes at a time.
    bool allFit(std::string_view piece) const {
        std::size_t i = 0;
        for (; i + 8 <= piece.size(); i += 8) {
            if (IsPrintableAsciiWord(piece.data() + i))
                continue;
            for (std::size_t k = i; k < i + 8; ++k)
                if (m_byte[static_cast<unsigned char>(piece[k])] < 0)
                    return false;
        }
        for (; i < piece.size(); ++i)
            if (m_byte[static_cast<unsigned char>(piece[i])] < 0)
                return false;
        return true;
    }

    office::Utf16Stream m_stream;
    bool m_identity;
    std::array<char16_t, 256> m_unit{};
    std::array<std::int16_t, 256> m_byte{};
    std::string m_buffer;
};

// Where everything goes, from one look at the text.
struct Layout {
    std::uint64_t paragraphs = 0; // the lines; an empty text still has one empty paragraph
    std::uint64_t characters = 0; // with the paragraph marks
    bool compressed = true;
    bool noLines = false;

    std::uint64_t width() const { return compressed ? 1 : 2; }
    std::uint64_t textEnd() const { return kFcText + characters * width(); }
    std::uint64_t chpxPage() const { return (textEnd() + kPage - 1) / kPage; }
    std::uint64_t papxPages() const { return (paragraphs + kParagraphsPerPage - 1) / kParagraphsPerPage; }
    std::uint64_t firstPapxPage() const { return chpxPage() + 1; }
    std::uint64_t wordDocumentSize() const { return (firstPapxPage() + papxPages()) * kPage; }
};

// The length of every line while there are not many, so that a text of few lines, however long,
// is not read again for its paragraph pages.
struct LineLengths {
    static constexpr std::size_t kMaxLines = 1 << 16;

    std::vector<std::uint64_t> lengths;
    bool all = true;

    void add(std::uint64_t length) {
        if (all && lengths.size() < kMaxLines) {
            lengths.push_back(length);
        } else if (all) {
            all = false;
            std::vector<std::uint64_t>().swap(lengths);
        }
    }
};

// Calls fn with the position in the WordDocument stream just past each paragraph mark.
template <class Fn>
void ForEachParagraphEnd(LineSource& lines, WordText& text, const Layout& layout, const LineLengths& known, Fn&& fn) {
    std::uint64_t fc = kFcText;
    if (layout.noLines) {
        fn(std::uint32_t(fc + layout.width()));
        return;
    }
    if (known.all) {
        for (const std::uint64_t length : known.lengths) {
            fc += (length + 1) * layout.width();
            fn(std::uint32_t(fc));
        }
        return;
    }
    lines.rewind();
    std::string_view line;
    while (lines.next(line)) {
        fc += (text.length(lines, line) + 1) * layout.width();
        fn(std::uint32_t(fc));
    }
}

// The stylesheet: "Normal" and "Default Paragraph Font", the other fixed places left empty.
Bytes Stylesheet() {
    constexpr unsigned kFixedStyles = 15;
    Bytes b;
    b.u16(18);                            // size of the stylesheet information
    b.u16(kFixedStyles).u16(10).u16(1);   // styles, size of their fixed part, names written
    b.u16(0x5B).u16(kFixedStyles).u16(0); // highest built-in style id + 1, fixed styles, name version
    b.u16(0).u16(0).u16(0);               // default fonts
    const auto style = [&](unsigned sti, unsigned kind, unsigned next, std::string_view name, bool paragraph) {
        Bytes s;
        s.u16(sti).u16(kind | (0xFFF << 4)).u16((paragraph ? 2 : 1) | (next << 4));
        const std::size_t sizeAt = s.size();
        s.u16(0).u16(0); // size, filled in below; flags
        s.u16(unsigned(name.size())).utf16(name).u16(0);
        if (paragraph)
            s.u16(2).u16(0); // paragraph properties: the style index and nothing else
        s.u16(0);            // character properties: none
        s.put16(sizeAt, unsigned(s.size()));
        b.u16(unsigned(s.size())).raw(s);
    };
    for (unsigned istd = 0; istd < kFixedStyles; ++istd) {
        if (istd == 0)
            style(0, 1, 0, "Normal", true);
        else if (istd == 10)
            style(65, 2, 10, "Default Paragraph Font", false);
        else
            b.u16(0);
    }
    return b;
}

Bytes FontTable() {
    constexpr std::string_view name = "Times New Roman";
    Bytes ffn;
    ffn.u8(0x16).u16(400).u8(0).u8(0); // variable pitch, TrueType, roman; normal weight; ANSI
    ffn.raw(std::string_view("\x02\x02\x06\x03\x05\x04\x05\x02\x03\x04", 10));
    ffn.zeros(24); // font signature
    ffn.utf16(name).u16(0);
    Bytes b;
    b.u16(1).u16(0).u8(unsigned(ffn.size())).raw(ffn);
    return b;
}

Bytes DocumentProperties() {
    Bytes b;
    b.u16(0x0002).u16(0x0004).zeros(6); // widow control; footnotes numbered from 1
    b.u16(720).u16(0).u16(360);         // default tab stop, web code page, hyphenation zone
    return b.padTo(500);
}

Bytes PieceTable(const Layout& layout) {
    Bytes b;
    b.u8(0x02).u32(16).u32(0).u32(std::uint32_t(layout.characters));
    const std::uint32_t fc = layout.compressed ? (kFcText * 2) | 0x40000000u : kFcText;
    b.u16(0).u32(fc).u16(0);
    return b;
}

Bytes SectionTable(const Layout& layout) {
    Bytes b;
    b.u32(0).u32(std::uint32_t(layout.characters));
    b.u16(0).u32(kSepxAt).u16(0).u32(0xFFFFFFFF);
    return b;
}

Bytes CharacterBinTable(const Layout& layout) {
    Bytes b;
    b.u32(kFcText).u32(std::uint32_t(layout.textEnd())).u32(std::uint32_t(layout.chpxPage()));
    return b;
}

struct TablePart {
    Bytes bytes;
    std::uint32_t at = 0;
};

struct Table {
    TablePart stylesheet, pieces, sections, fonts, properties, characterBins;
    std::uint32_t paragraphBins = 0;
    std::uint32_t paragraphBinsSize = 0;
    std::uint64_t size = 0;

    // start: the bytes before the tables, the encryption header of an encrypted document.
    Table(const Layout& layout, std::uint32_t start)
        : stylesheet{Stylesheet()}, pieces{PieceTable(layout)}, sections{SectionTable(layout)}, fonts{FontTable()},
          properties{DocumentProperties()}, characterBins{CharacterBinTable(layout)} {
        std::uint32_t at = start;
        for (TablePart* p : {&stylesheet, &pieces, &sections, &fonts, &properties, &characterBins}) {
            p->at = at;
            at += std::uint32_t(p->bytes.size());
        }
        paragraphBins = at;
        paragraphBinsSize = std::uint32_t(layout.papxPages() * 8 + 4);
        size = std::uint64_t(at) + paragraphBinsSize;
    }
};

// encryptionHeader: the size of the encryption header at the start of the table stream; 0 for a
// document that is not encrypted.
Bytes FileInformation(const Layout& layout, const Table& table, std::uint32_t encryptionHeader) {
    Bytes b;
    b.u16(0xA5EC).u16(0x00C1).u16(0).u16(0x0409).u16(0);
    // The 1Table stream holds the tables; extended characters; encrypted with the header's method.
    b.u16(0x1200 | (encryptionHeader ? 0x0100 : 0));
    b.u16(0x00BF).u32(encryptionHeader).u8(0).u8(0).u16(0).u16(0);
    b.u32(kFcText).u32(std::uint32_t(layout.textEnd()));
    b.u16(14).zeros(26).u16(0x0409); // 16-bit values: the Far East language last
    b.u16(22);
    const std::uint32_t chpx = std::uint32_t(layout.chpxPage());
    const std::uint32_t papx = std::uint32_t(layout.firstPapxPage());
    const std::uint32_t papxPages = std::uint32_t(layout.papxPages());
    b.u32(std::uint32_t(layout.wordDocumentSize())).u32(0).u32(0);
    b.u32(std::uint32_t(layout.characters)).zeros(7 * 4);
    b.u32(chpx).u32(chpx).u32(1).u32(papx).u32(papx).u32(papxPages).zeros(5 * 4);
    constexpr unsigned kPairs = 93;
    b.u16(kPairs);
    std::array<std::pair<std::uint32_t, std::uint32_t>, kPairs> pairs{};
    const auto set = [&](unsigned index, const TablePart& part) {
        pairs[index] = {part.at, std::uint32_t(part.bytes.size())};
    };
    set(0, table.stylesheet);
    set(1, table.stylesheet);
    set(6, table.sections);
    set(12, table.characterBins);
    pairs[13] = {table.paragraphBins, table.paragraphBinsSize};
    set(15, table.fonts);
    set(31, table.properties);
    set(33, table.pieces);
    for (const auto& [fc, lcb] : pairs)
        b.u32(fc).u32(lcb);
    b.u16(0);
    b.padTo(kSepxAt);
    b.u16(3).u16(0x3009).u8(2); // section properties: a section starting on a new page
    return b.padTo(kFcText);
}

Bytes CharacterPage(const Layout& layout) {
    Bytes b;
    b.u32(kFcText).u32(std::uint32_t(layout.textEnd())).u8(0); // one run of default character properties
    b.padTo(kPage - 1).u8(1);
    return b;
}

void Store32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = char((v >> (8 * i)) & 0xFF);
}

// Paragraph pages of up to 29 paragraphs, all in the style "Normal".
class ParagraphPages {
public:
    explicit ParagraphPages(CompoundFileWriter& out) : m_out(out) {}

    void add(std::uint32_t start, std::uint32_t end) {
        if (m_ends.empty())
            m_start = start;
        m_ends.push_back(end);
        if (m_ends.size() == kParagraphsPerPage)
            flush();
    }
    void flush() {
        if (m_ends.empty())
            return;
        const std::size_t count = m_ends.size();
        std::array<char, kPage> page{};
        Store32(page.data(), m_start);
        for (std::size_t i = 0; i < count; ++i) {
            Store32(page.data() + 4 * (i + 1), m_ends[i]);
            page[4 * (count + 1) + 13 * i] = char(kPapxWordOffset);
        }
        page[kPapxWordOffset * 2 + 1] = 1; // two more bytes: the style index 0
        page[kPage - 1] = char(count);
        m_out.write(std::string_view(page.data(), page.size()));
        m_ends.clear();
    }

private:
    CompoundFileWriter& m_out;
    std::uint32_t m_start = 0;
    std::vector<std::uint32_t> m_ends;
};

} // namespace

void WriteWord97Document(LineSource& lines, const std::filesystem::path& path, const ConversionContext& context) {
    WordText text(lines.codec());

    Layout layout;
    LineLengths known;
    lines.rewind();
    std::string_view line;
    std::uint64_t units = 0;
    while (lines.next(line)) {
        ++layout.paragraphs;
        const std::uint64_t before = units;
        text.analyse(lines, line, units, layout.compressed);
        known.add(units - before);
    }
    if (layout.paragraphs == 0) {
        layout.noLines = true;
        layout.paragraphs = 1;
    }
    layout.characters = units + layout.paragraphs;
    if (layout.wordDocumentSize() > CompoundFileWriter::kMaxStreamSize)
        throw Error("The text is too long for a Word 97-2003 document: its text and paragraph data may take at most "
                    "2 GB.");
    // RC4 CryptoAPI encryption: its header opens the table stream, and everything after it and after
    // the start of the file information block is encrypted in blocks of 512 bytes.
    std::unique_ptr<office::Rc4CryptoApi> cipher;
    if (context.options.encryption)
        cipher = std::make_unique<office::Rc4CryptoApi>(context.options.encryption, kPage);
    const auto headerSize = std::uint32_t(cipher ? cipher->header().size() : 0);
    const Table table(layout, headerSize);

    ReplacementFile file(path, context.outputFor(path));
    // The class of Word 97-2003 documents, {00020906-0000-0000-C000-000000000046}.
    const CompoundFileWriter::ClassId word{0x06, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    CompoundFileWriter out(file.writer(), {{"WordDocument", layout.wordDocumentSize()}, {"1Table", table.size}}, word,
                           context.options.exactSize);
    if (cipher)
        out.encryptWith([&cipher, headerSize](std::size_t stream, std::uint64_t at, char* data, std::size_t size) {
            const std::uint64_t plain = stream == 0 ? kPlainFibBytes : headerSize;
            const std::size_t skip = std::size_t(std::min<std::uint64_t>(size, at < plain ? plain - at : 0));
            cipher->encrypt(at + skip, data + skip, size - skip);
        });

    out.write(FileInformation(layout, table, headerSize));
    lines.rewind();
    while (lines.next(line)) {
        text.write(lines, line, layout.compressed, out);
        text.writeParagraphMark(layout.compressed, out);
    }
    if (layout.noLines)
        text.writeParagraphMark(layout.compressed, out);
    text.flush(out);
    out.write(Bytes().zeros(layout.chpxPage() * kPage - layout.textEnd()));
    out.write(CharacterPage(layout));
    // Where each paragraph page starts, for the bin table: four bytes a page, and at most four
    // million pages fit the format's 2 GB.
    std::vector<std::uint32_t> pageStarts;
    pageStarts.reserve(layout.papxPages());
    ParagraphPages pages(out);
    std::uint32_t start = kFcText;
    std::uint64_t paragraph = 0;
    ForEachParagraphEnd(lines, text, layout, known, [&](std::uint32_t end) {
        if (paragraph++ % kParagraphsPerPage == 0)
            pageStarts.push_back(start);
        pages.add(start, end);
        start = end;
    });
    pages.flush();
    out.endStream();

    if (cipher)
        out.write(cipher->header());
    for (const TablePart* p :
         {&table.stylesheet, &table.pieces, &table.sections, &table.fonts, &table.properties, &table.characterBins})
        out.write(p->bytes);
    // The paragraph bin table: where each page's paragraphs begin, the end of the text, then the pages.
    Bytes bins;
    const auto add = [&](std::uint32_t value) {
        bins.u32(value);
        if (bins.size() >= 64 * 1024) {
            out.write(bins);
            bins.clear();
        }
    };
    for (const std::uint32_t fc : pageStarts)
        add(fc);
    add(std::uint32_t(layout.textEnd()));
    for (std::uint64_t i = 0; i < layout.papxPages(); ++i)
        add(std::uint32_t(layout.firstPapxPage() + i));
    out.write(bins);
    out.endStream();
    out.finish();
    file.commit();
}

} // namespace padwright
