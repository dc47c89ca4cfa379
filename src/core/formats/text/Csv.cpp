// Comma- and tab-separated values: each line of the text is one row of one field.
#include "Error.h"
#include "content/FileFormat.h"
#include "content/LineSource.h"
#include "files/ReplacementFile.h"
#include "text/Ansi.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace padwright {
namespace {

constexpr std::string_view kCsvExtensions[] = {".csv"};
constexpr std::string_view kTsvExtensions[] = {".tsv"};

// Lines longer than this are not kept for the line after them.
constexpr std::size_t kKeptRow = 64 * 1024;

// The rows of a text as fields in UTF-8 without a byte-order mark, quoted as RFC 4180 says where a
// field holds the separator or a quote (a line holds no CR or LF), each row ended by CR LF. Control
// characters but the tab become the visible symbols U+2400 to U+241F, as in the other documents; an
// empty line is the empty quoted field, so that it stays a row of one field.
class RowWriter {
public:
    RowWriter(BufferedWriter& out, const AnsiCodec& codec, char separator) : m_out(out), m_separator(separator) {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            std::string& e = m_utf8[b];
            if (b < 0x20 && b != '\t')
                e = {'\xE2', '\x90', char(0x80 + b)};
            else if (codec.isUtf8() || b < 0x80)
                e = std::string(1, char(byte));
            else
                e = codec.utf8Of(byte);
            m_plain[b] = b >= 0x20 && b != '"' && b != separator && (codec.isUtf8() || b < 0x80);
        }
        m_utf8Input = codec.isUtf8();
    }

    // The bytes of a line's field, quotes around it left out, and whether it is quoted.
    struct Field {
        std::uint64_t bytes = 0;
        bool quoted = false;
        std::uint64_t row() const { return bytes + (quoted ? 2 : 0) + 2; }
    };
    Field measure(std::string_view line) const {
        Field f{0, line.empty()};
        for (const char c : line) {
            const auto b = static_cast<unsigned char>(c);
            f.bytes += m_utf8[b].size() + (c == '"');
            f.quoted = f.quoted || c == '"' || c == m_separator;
        }
        return f;
    }

    // Writes the line's row.
    void row(std::string_view line, const Field& field) {
        if (line.size() <= kKeptRow && line == m_lastLine && !m_lastRow.empty()) {
            m_out << m_lastRow;
            return;
        }
        const bool keep = line.size() <= kKeptRow;
        std::string row;
        const auto put = [&](std::string_view bytes) {
            if (keep)
                row += bytes;
            else
                m_out << bytes;
        };
        if (field.quoted)
            put("\"");
        writeField(line, put);
        put(field.quoted ? "\"\r\n" : "\r\n");
        if (keep) {
            m_out << row;
            m_lastLine.assign(line);
            m_lastRow = std::move(row);
        }
    }

    // Writes the row of the first characters of the line that takes exactly room bytes, without
    // its CR LF: unquoted where that prefix needs no quotes, else quoted. False where no prefix
    // takes exactly that many bytes (a character or a doubled quote would be cut), and nothing is written.
    bool cutRow(std::string_view line, std::uint64_t room) {
        for (const bool quoted : {false, true}) {
            if (quoted && room < 2)
                break;
            const std::uint64_t want = quoted ? room - 2 : room;
            std::uint64_t bytes = 0;
            std::size_t at = 0; // bytes of the line taken
            while (at < line.size() && bytes < want) {
                const std::size_t n = characterLength(line, at);
                std::uint64_t grows = 0;
                bool special = false;
                for (std::size_t i = at; i < at + n; ++i) {
                    const char c = line[i];
                    grows += m_utf8[static_cast<unsigned char>(c)].size() + (c == '"');
                    special = special || c == '"' || c == m_separator;
                }
                if (bytes + grows > want || (special && !quoted))
                    break;
                bytes += grows;
                at += n;
            }
            if (bytes != want)
                continue;
            if (quoted)
                m_out << "\"";
            writeField(line.substr(0, at), [&](std::string_view s) { m_out << s; });
            if (quoted)
                m_out << "\"";
            return true;
        }
        return false;
    }

private:
    // The bytes of the character that starts at `at`: a whole UTF-8 sequence, or one byte.
    std::size_t characterLength(std::string_view line, std::size_t at) const {
        std::size_t n = 1;
        if (m_utf8Input)
            while (at + n < line.size() && (static_cast<unsigned char>(line[at + n]) & 0xC0) == 0x80)
                ++n;
        return n;
    }

    template <class Put> void writeField(std::string_view line, Put&& put) const {
        std::size_t from = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            if (m_plain[b])
                continue;
            put(line.substr(from, i - from));
            put(m_utf8[b]);
            if (b == '"')
                put("\"");
            from = i + 1;
        }
        put(line.substr(from));
    }

    BufferedWriter& m_out;
    char m_separator;
    bool m_utf8Input = false;
    std::string m_utf8[256]; // each byte of the text in the file: UTF-8, control characters as symbols
    bool m_plain[256];       // bytes written as they are, without quotes
    std::string m_lastLine;
    std::string m_lastRow;
};

// Writes the rows; with options.exactSize the file ends exactly there, its last row cut short.
void WriteRows(LineSource& lines, ConversionContext& context, char separator) {
    const std::optional<std::uint64_t> size = context.options.exactSize;
    ReplacementFile::Replace(context.path, context.outputFor(context.path), [&](BufferedWriter& out) {
        RowWriter rows(out, lines.codec(), separator);
        lines.rewind();
        std::string_view line;
        while ((!size || out.bytesWritten() < *size) && lines.next(line)) {
            const RowWriter::Field field = rows.measure(line);
            if (!size || out.bytesWritten() + field.row() <= *size) {
                rows.row(line, field);
            } else if (!rows.cutRow(line, *size - out.bytesWritten())) {
                throw Error("The last row cannot be cut short to end at " + std::to_string(*size) +
                            (*size == 1 ? " byte" : " bytes") + ": that would split a character or a doubled quote.");
            }
        }
        if (size && out.bytesWritten() != *size)
            throw Error::cannotPad(out.bytesWritten(), *size);
    });
}

} // namespace

// Any size from 0 up: the last row is cut short at it.
extern const FileFormat kCsvFormat{
    "CSV",
    kCsvExtensions,
    "text/csv",
    Family::Text,
    [](LineSource& lines, ConversionContext& context) { WriteRows(lines, context, ','); },
    false,
    PaddingRule{0, 1, true},
    {},
    -1};

extern const FileFormat kTsvFormat{
    "TSV",
    kTsvExtensions,
    "text/tab-separated-values",
    Family::Text,
    [](LineSource& lines, ConversionContext& context) { WriteRows(lines, context, '\t'); },
    false,
    PaddingRule{0, 1, true},
    {},
    -1};

} // namespace padwright
