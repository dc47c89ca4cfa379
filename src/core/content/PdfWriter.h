#pragma once

#include "ConvertOptions.h"
#include "PdfSecurity.h"
#include "files/BufferedWriter.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// A PDF document written front to back: each page goes out as soon as it is finished, with its
// content Flate-compressed on the way. Pages hang in a balanced tree of small nodes, and the only
// thing that grows with the page count is the list of object offsets for the cross-reference
// table, kept compactly. Every page is A4 portrait and uses one font, Arial (WinAnsiEncoding),
// as the resource named /F1.
class PdfWriter {
public:
    static constexpr int kPageWidth = 595; // points
    static constexpr int kPageHeight = 842;

    // Writes the header and the font objects. A document in the exact layout grows in step with its
    // text: its content streams are not compressed, and every number of its structure takes the
    // same room whatever its digits, so that each page costs the same.
    // With an encryption, every content stream is encrypted and the trailer names the security handler.
    explicit PdfWriter(BufferedWriter& out, bool exactLayout = false, const Encryption& encryption = {});
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;
    ~PdfWriter();

    // Starts the content stream of a new page.
    void beginPage();
    // Appends content operators to the current page.
    void content(std::string_view operators);
    // Appends content operators times over; in the exact layout, many times in large blocks.
    void contentRepeated(std::string_view operators, std::uint64_t times);
    // Appends the bytes of a literal string's inside, escaped; the caller writes the parentheses.
    void contentString(std::string_view bytes);
    // The inside of a literal string for bytes, as contentString() writes it.
    static std::string escapedString(std::string_view bytes);
    // Closes the current page's content and writes the page.
    void endPage();
    // Writes the rest of the page tree, the catalog, the cross-reference table and the trailer. With
    // paddedTo, a comment before the cross-reference table fills the document up to that size.
    void finish(std::optional<std::uint64_t> paddedTo = std::nullopt);

private:
    struct Node {
        std::uint32_t object = 0;
        std::vector<std::uint32_t> kids;
        std::uint64_t pages = 0;
    };

    std::uint32_t allocate() { return m_nextObject++; }
    // Starts object `number` (the next one in number order apart from tree nodes).
    void beginObject(std::uint32_t number);
    void beginNodeObject(std::uint32_t number);
    void writeObjectHeader(std::uint32_t number);
    void writeNode(const Node& node, const Node* parent);
    // Makes room for one more kid at `level`, closing a full node and opening the next one.
    void makeRoom(std::size_t level);
    // Writes the open node of `level` and hangs it under the open node of the level above.
    void attachToParent(std::size_t level);
    void writeRaw(std::string_view bytes) { m_out.write(bytes); }
    // Bytes of the content stream of the page, encrypted where the document is.
    void writeStream(std::string_view bytes) {
        if (m_stream)
            writeRaw(m_stream->update(bytes));
        else
            writeRaw(bytes);
    }
    // A number of the document's structure and what follows it ("N 0 obj", "N 0 R"); in the exact
    // layout followed by the spaces that bring the digits to a fixed width. They follow the whole
    // token, where readers take any amount of white space, never the number inside it.
    std::string token(std::uint64_t value, std::string_view after = {}) const;
    std::string number(std::uint64_t value) const { return token(value); }
    std::string ref(std::uint32_t object) const { return token(object, " 0 R"); }
    // A comment of exactly this many bytes.
    void writeComment(std::uint64_t bytes);

    BufferedWriter& m_out;
    bool m_exact = false;
    std::uint32_t m_nextObject = 1;
    std::uint32_t m_fontObject = 0;
    std::uint32_t m_resourcesObject = 0;

    // Offsets of the objects other than tree nodes, in object order, as differences from the
    // previous one in a variable-length code (most take one or two bytes).
    std::deque<unsigned char> m_offsetLog;
    std::uint64_t m_lastLoggedOffset = 0;
    // Tree nodes are numbered before their kids but written after them: (object, offset).
    std::vector<std::pair<std::uint32_t, std::uint64_t>> m_nodeOffsets;

    std::vector<Node> m_levels; // the open node of every level, leaves first

    struct Deflater;
    std::unique_ptr<Deflater> m_deflater;
    std::uint32_t m_contentObject = 0;
    std::uint32_t m_lengthObject = 0;
    std::uint64_t m_contentStart = 0;
    RepeatedBlock m_repeated; // of contentRepeated
    bool m_inPage = false;
    std::unique_ptr<PdfSecurity> m_security;       // of an encrypted document
    std::unique_ptr<PdfSecurity::Stream> m_stream; // of the page's content, where it is encrypted
};

} // namespace padwright
