#include "PdfWriter.h"

#include "ArialMetrics.h"
#include "Error.h"
#include "Padding.h"
#include "content/deflate/ParallelDeflate.h"
#include "text/Escaping.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace padwright {
namespace {

// Kids per page tree node: a million pages are four levels deep.
constexpr std::size_t kFanOut = 32;

template <class Integer> std::string Number(Integer value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

std::string Ref(std::uint32_t object) {
    return Number(object) + " 0 R";
}

} // namespace

// A page's content as a zlib stream of its own, deflated on every core (ParallelDeflate) at the
// fastest level with a small hash table: a page holds a few kilobytes of text. A page of up to a
// block is gathered first, and one that is the same as the page before it, as filler makes most of
// them, takes that page's stream again instead of being compressed anew: the same bytes.
struct PdfWriter::Deflater {
    static constexpr std::size_t kGathered = ParallelDeflate::kBlockSize;

    PdfWriter& out;         // its content streams
    std::string page;       // the content so far, while it is gathered
    bool streaming = false; // the page outgrew the gathering and goes to the stream as it comes
    std::string packed;     // the gathered page's stream
    std::string previous;   // the page before, gathered
    std::string previousPacked;
    ParallelDeflate stream;

    explicit Deflater(PdfWriter& writer)
        : out(writer), stream({1, 5, ParallelDeflate::Wrapper::Zlib}, [this](std::string_view bytes) {
              if (streaming)
                  out.writeStream(bytes);
              else
                  packed += bytes;
          }) {}

    // Whether size more bytes still go into the gathered page; if not, the page goes to the stream.
    bool gathers(std::uint64_t size) {
        if (!streaming && page.size() + size <= kGathered)
            return true;
        if (!streaming) {
            streaming = true;
            stream.write(page);
            page.clear();
        }
        return false;
    }
    void add(std::string_view operators) {
        if (gathers(operators.size()))
            page += operators;
        else
            stream.write(operators);
    }
    void addRepeated(std::string_view operators, std::uint64_t times) {
        if (!gathers(operators.size() * times)) {
            stream.writeRepeated(operators, times);
            return;
        }
        // Once, then doubled from what is there.
        const std::size_t from = page.size();
        const std::size_t size = operators.size() * std::size_t(times);
        page.reserve(from + size);
        page += operators;
        while (page.size() - from < size)
            page.append(page, from, std::min(page.size() - from, size - (page.size() - from)));
    }
    void endPage() {
        if (streaming) {
            stream.finish();
            streaming = false;
            return;
        }
        if (page != previous || previousPacked.empty()) {
            packed.clear();
            stream.write(page);
            stream.finish();
            std::swap(previousPacked, packed);
            std::swap(previous, page);
        }
        out.writeStream(previousPacked);
        page.clear();
    }
};

// Room for any number of objects or bytes the cross-reference table can address.
constexpr std::size_t kFixedWidth = 10;

std::string PdfWriter::token(std::uint64_t value, std::string_view after) const {
    std::string text = Number(value);
    const std::size_t digits = text.size();
    text += after;
    if (m_exact && digits < kFixedWidth)
        text.append(kFixedWidth - digits, ' ');
    return text;
}

PdfWriter::PdfWriter(BufferedWriter& out, bool exactLayout, const Encryption& encryption)
    : m_out(out), m_exact(exactLayout), m_deflater(exactLayout ? nullptr : std::make_unique<Deflater>(*this)),
      m_security(encryption ? std::make_unique<PdfSecurity>(encryption) : nullptr) {
    // The second line marks the file as binary for programs that guess. AES-256 came with PDF 2.0.
    const bool aes256 = encryption && encryption.method == PdfSecurity::kAes256;
    writeRaw(aes256 ? "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");

    m_fontObject = allocate();
    const std::uint32_t descriptor = allocate();
    m_resourcesObject = allocate();

    beginObject(m_fontObject);
    std::string font = "<</Type/Font/Subtype/TrueType/BaseFont/Arial/FirstChar " + Number(arial::kFirstChar) +
                       "/LastChar " + Number(arial::kLastChar) + "/Widths[";
    for (std::size_t i = 0; i < arial::kWidths.size(); ++i) {
        font += Number(arial::kWidths[i]);
        font += (i + 1) % 16 == 0 ? '\n' : ' ';
    }
    font += "]/FontDescriptor " + Ref(descriptor) + "/Encoding/WinAnsiEncoding>>\nendobj\n";
    writeRaw(font);

    beginObject(descriptor);
    writeRaw("<</Type/FontDescriptor/FontName/Arial/Flags 32/FontBBox[" + Number(arial::kFontBox[0]) + ' ' +
             Number(arial::kFontBox[1]) + ' ' + Number(arial::kFontBox[2]) + ' ' + Number(arial::kFontBox[3]) +
             "]/ItalicAngle 0/Ascent " + Number(arial::kAscent) + "/Descent " + Number(arial::kDescent) +
             "/CapHeight " + Number(arial::kCapHeight) + "/StemV 80/MissingWidth " + Number(arial::kMissingWidth) +
             ">>\nendobj\n");

    beginObject(m_resourcesObject);
    writeRaw("<</Font<</F1 " + Ref(m_fontObject) + ">>/ProcSet[/PDF/Text]>>\nendobj\n");
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::beginObject(std::uint32_t number) {
    const std::uint64_t offset = m_out.bytesWritten();
    std::uint64_t delta = offset - m_lastLoggedOffset;
    m_lastLoggedOffset = offset;
    while (delta >= 0x80) {
        m_offsetLog.push_back(static_cast<unsigned char>(delta | 0x80));
        delta >>= 7;
    }
    m_offsetLog.push_back(static_cast<unsigned char>(delta));
    writeObjectHeader(number);
}

void PdfWriter::writeObjectHeader(std::uint32_t number) {
    writeRaw(token(number, " 0 obj") + '\n');
}

void PdfWriter::beginNodeObject(std::uint32_t number) {
    m_nodeOffsets.emplace_back(number, m_out.bytesWritten());
    writeObjectHeader(number);
}

void PdfWriter::writeNode(const Node& node, const Node* parent) {
    beginNodeObject(node.object);
    std::string text = "<</Type/Pages/Kids[";
    for (std::size_t i = 0; i < node.kids.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += ref(node.kids[i]);
    }
    text += "]/Count " + number(node.pages);
    if (parent)
        text += "/Parent " + ref(parent->object);
    text += ">>\nendobj\n";
    writeRaw(text);
}

void PdfWriter::makeRoom(std::size_t level) {
    if (level == m_levels.size()) {
        m_levels.push_back(Node{allocate(), {}, 0});
        return;
    }
    if (m_levels[level].kids.size() < kFanOut)
        return;
    // The node is full and another kid is coming: it goes out under its parent, and a fresh
    // node takes its place. The parent exists from now on, so the tree grows at the top.
    attachToParent(level);
    m_levels[level] = Node{allocate(), {}, 0};
}

void PdfWriter::attachToParent(std::size_t level) {
    makeRoom(level + 1);
    const Node& node = m_levels[level];
    Node& parent = m_levels[level + 1];
    writeNode(node, &parent);
    parent.kids.push_back(node.object);
    parent.pages += node.pages;
}

void PdfWriter::beginPage() {
    makeRoom(0);
    // The length is known only once the stream is written: it follows as an object of its own.
    m_contentObject = allocate();
    m_lengthObject = allocate();
    beginObject(m_contentObject);
    writeRaw("<</Length " + ref(m_lengthObject) + (m_exact ? ">>\nstream\n" : "/Filter/FlateDecode>>\nstream\n"));
    m_contentStart = m_out.bytesWritten();
    m_inPage = true;
    if (m_security)
        m_stream = std::make_unique<PdfSecurity::Stream>(*m_security, m_contentObject);
}

void PdfWriter::content(std::string_view operators) {
    if (m_exact)
        writeStream(operators);
    else
        m_deflater->add(operators);
}

void PdfWriter::contentRepeated(std::string_view operators, std::uint64_t times) {
    if (operators.empty() || times == 0)
        return;
    if (!m_exact) {
        m_deflater->addRepeated(operators, times);
        return;
    }
    // Blocks of this many bytes go to the file as they are, past the writer's buffer; fewer times
    // go as part of a block in one piece.
    constexpr std::size_t kBlockSize = 512 * 1024;
    const std::string_view block = m_repeated.of(operators, kBlockSize);
    for (const std::uint64_t perBlock = m_repeated.units(); times >= perBlock; times -= perBlock)
        writeStream(block);
    if (times > 0)
        writeStream(block.substr(0, std::size_t(times * operators.size())));
}

namespace {

// A literal string takes every byte as it is but its delimiters and the escape character.
const ByteEscapes& StringEscapes() {
    static const ByteEscapes escapes = [] {
        ByteEscapes e;
        e.plain.fill(true);
        for (const char c : {'(', ')', '\\'}) {
            e.plain[static_cast<unsigned char>(c)] = false;
            e.replacement[static_cast<unsigned char>(c)] = std::string{'\\', c};
        }
        return e;
    }();
    return escapes;
}

} // namespace

std::string PdfWriter::escapedString(std::string_view bytes) {
    std::string escaped;
    escaped.reserve(bytes.size());
    EscapeBytes(bytes, StringEscapes(), [&](std::string_view part) { escaped += part; });
    return escaped;
}

void PdfWriter::contentString(std::string_view bytes) {
    EscapeBytes(bytes, StringEscapes(), [&](std::string_view part) { content(part); });
}

void PdfWriter::endPage() {
    if (!m_exact)
        m_deflater->endPage();
    if (m_stream) {
        writeRaw(m_stream->finish());
        m_stream.reset();
    }
    const std::uint64_t length = m_out.bytesWritten() - m_contentStart;
    writeRaw("\nendstream\nendobj\n");
    beginObject(m_lengthObject);
    writeRaw(number(length) + "\nendobj\n");
    const std::uint32_t page = allocate();
    beginObject(page);
    writeRaw("<</Type/Page/Parent " + ref(m_levels[0].object) + "/MediaBox[0 0 " + Number(kPageWidth) + ' ' +
             Number(kPageHeight) + "]/Resources " + ref(m_resourcesObject) + "/Contents " + ref(m_contentObject) +
             ">>\nendobj\n");
    m_levels[0].kids.push_back(page);
    m_levels[0].pages += 1;
    m_inPage = false;
}

void PdfWriter::writeComment(std::uint64_t bytes) {
    // Lines of at most 80 bytes, a "%" and spaces each; a single byte is a line feed.
    constexpr std::size_t kLine = 80;
    static const std::string block = [] {
        std::string line(kLine, ' ');
        line.front() = '%';
        line.back() = '\n';
        std::string lines;
        for (int i = 0; i < 800; ++i)
            lines += line;
        return lines;
    }();
    const auto line = [this](std::size_t n) {
        std::string text(n, ' ');
        text.front() = '%';
        text.back() = '\n';
        writeRaw(text);
    };
    if (bytes == 1)
        writeRaw("\n");
    while (bytes >= 2) {
        if (bytes <= kLine) {
            line(std::size_t(bytes));
            break;
        }
        const std::uint64_t whole = std::min<std::uint64_t>(block.size() / kLine, (bytes - 2) / kLine);
        if (whole == 0) {
            line(kLine / 2);
            bytes -= kLine / 2;
            continue;
        }
        writeRaw(std::string_view(block).substr(0, std::size_t(whole * kLine)));
        bytes -= whole * kLine;
    }
}

void PdfWriter::finish(std::optional<std::uint64_t> paddedTo) {
    if (m_inPage || m_levels.empty())
        throw Error("A PDF document needs at least one finished page");
    // Closing a node may fill its parent and so add a level: the loop sees it.
    for (std::size_t level = 0; level + 1 < m_levels.size(); ++level)
        attachToParent(level);
    writeNode(m_levels.back(), nullptr);

    const std::uint32_t catalog = allocate();
    beginObject(catalog);
    writeRaw("<</Type/Catalog/Pages " + ref(m_levels.back().object) + ">>\nendobj\n");

    const std::string xrefStart = "xref\n0 " + Number(m_nextObject) + "\n0000000000 65535 f \n";
    const std::string trailer = "trailer\n<</Size " + Number(m_nextObject) + "/Root " + Ref(catalog) +
                                (m_security ? m_security->trailerEntries() : std::string()) + ">>\nstartxref\n";
    constexpr std::string_view kEnd = "\n%%EOF\n";
    std::uint64_t after = 0; // line feeds after the end marker
    if (paddedTo) {
        // The table's offset, after the comment, is written in the trailer: the two together make
        // the size. Where a digit more or less leaves a byte over, a line feed after the end takes it.
        const std::uint64_t rest =
            xrefStart.size() + 20 * std::uint64_t(m_nextObject - 1) + trailer.size() + kEnd.size();
        const std::uint64_t here = m_out.bytesWritten();
        const std::uint64_t room =
            PaddingFor(here + rest + Number(here).size(), *paddedTo) + here + Number(here).size();
        std::uint64_t xref = here;
        for (std::size_t digits = Number(here).size(); digits <= 20 && digits < room; ++digits) {
            const std::uint64_t x = room - digits;
            if (x >= here && Number(x).size() <= digits)
                xref = std::max(xref, x);
        }
        after = room - xref - Number(xref).size();
        writeComment(xref - here);
    }
    // The cross-reference table: node offsets merged into the logged ones by object number.
    const std::uint64_t xref = m_out.bytesWritten();
    writeRaw(xrefStart);
    std::sort(m_nodeOffsets.begin(), m_nodeOffsets.end());
    auto node = m_nodeOffsets.begin();
    auto log = m_offsetLog.begin();
    std::uint64_t offset = 0;
    char entry[20] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                      ' ', '0', '0', '0', '0', '0', ' ', 'n', ' ', '\n'};
    for (std::uint32_t object = 1; object < m_nextObject; ++object) {
        std::uint64_t at;
        if (node != m_nodeOffsets.end() && node->first == object) {
            at = node->second;
            ++node;
        } else {
            std::uint64_t delta = 0;
            for (int shift = 0;; shift += 7) {
                const unsigned char byte = *log++;
                delta |= std::uint64_t(byte & 0x7F) << shift;
                if (!(byte & 0x80))
                    break;
            }
            offset += delta;
            at = offset;
        }
        if (at > 9999999999u)
            throw Error("The PDF document would be larger than its cross-reference table can address");
        for (int i = 9; i >= 0; --i, at /= 10)
            entry[i] = char('0' + at % 10);
        m_out.write(std::string_view(entry, sizeof entry));
    }
    writeRaw(trailer + Number(xref) + std::string(kEnd) + std::string(std::size_t(after), '\n'));
}

} // namespace padwright
