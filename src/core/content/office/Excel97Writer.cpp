// An Excel 97-2003 workbook (BIFF8): one sheet whose column A holds the values as shared strings.
#include "Bytes.h"
#include "CompoundFile.h"
#include "Error.h"
#include "NativeFormats.h"
#include "OpenXmlFormats.h"
#include "Rc4CryptoApi.h"
#include "SheetLimits.h"
#include "Utf16Text.h"
#include "content/Padding.h"
#include "files/ReplacementFile.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace padwright {
namespace {

using office::Bytes;
using office::CompoundFileWriter;

constexpr std::size_t kMaxRows = std::size_t(office::kWorkbook97Limits.rows);
constexpr std::size_t kMaxCellCharacters = std::size_t(office::kWorkbook97Limits.cellCharacters);
constexpr std::size_t kMaxRecordData = 8224;
constexpr unsigned kCellXf = 15;
// How much of the values passes between two calls of done at most: with two bytes a character
// at worst, the output grows by about a megabyte between two chances to stop.
constexpr std::size_t kDoneBatch = 512u << 10;
// The most bytes of values copied for looking up equal ones.
constexpr std::size_t kHeldBytes = 16u << 20;

enum Record : unsigned {
    kBof = 0x0809,
    kEof = 0x000A,
    kFilePass = 0x002F,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kWsBool = 0x0081,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kWindow2 = 0x023E,
};

std::string Grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(std::size_t(i), ",");
    return digits;
}

// Hands the stretches of the values that the writer is through with to done, in batches.
class DoneStretches {
public:
    explicit DoneStretches(std::function<void(std::string_view)> done) : m_done(std::move(done)) {}

    void passed(std::string_view value) {
        if (!m_done)
            return;
        const char* const end = value.data() + value.size();
        if (!m_from || value.data() < m_last)
            m_from = value.data(); // a new stretch: this value does not follow the ones before
        m_pending += value.size();
        if (m_pending >= kDoneBatch)
            flush(end);
        m_last = end;
    }
    // n bytes of values that are not part of the stretches (copies of them): they count toward
    // the next call of done all the same.
    void skipped(std::size_t n) {
        if (m_done && (m_pending += n) >= kDoneBatch)
            flush(m_last);
    }
    void finish() {
        if (m_done && m_from && m_last > m_from)
            flush(m_last);
    }

private:
    void flush(const char* end) {
        m_done(std::string_view(m_from, std::size_t(end - m_from)));
        m_from = end;
        m_pending = 0;
    }

    std::function<void(std::string_view)> m_done;
    const char* m_from = nullptr;
    const char* m_last = nullptr;
    std::size_t m_pending = 0;
};

struct SharedString {
    std::string_view bytes;       // the value, or a copy of it
    std::uint32_t characters = 0; // UTF-16 code units
    bool compressed = true;       // every character below U+0100: stored one byte each
    bool held = false;            // bytes is a copy
};

// Records into the Workbook stream, or only counted when there is no stream yet: the sheet's
// position and the stream's size come from a first, counting run over the same records. With a
// cipher, the data of each record is encrypted at its place in the stream, but for the records a
// reader needs before it has the key (the BOF and the FILEPASS) and the sheet's position in its
// BOUNDSHEET; the record headers stay plain.
class Biff {
public:
    explicit Biff(CompoundFileWriter* out, office::Rc4CryptoApi* cipher = nullptr) : m_out(out), m_cipher(cipher) {}

    std::uint64_t position() const { return m_position; }

    void record(unsigned type, std::string_view data) {
        begin(type);
        add(data);
        end();
    }
    void begin(unsigned type) {
        m_type = type;
        m_data.clear();
        m_size = 0;
    }
    // Bytes into the record begun last; in a counting run only their number matters.
    void add(std::string_view data) {
        if (m_out)
            m_data += data;
        m_size += data.size();
    }
    void addCount(std::size_t n) { m_size += n; }
    std::size_t room() const { return kMaxRecordData - m_size; }
    std::size_t size() const { return m_size; }
    void end() {
        if (m_out) {
            if (m_cipher && m_type != kBof && m_type != kFilePass) {
                const std::size_t plain = m_type == kBoundSheet ? 4 : 0;
                m_cipher->encrypt(m_position + 4 + plain, m_data.data() + plain, m_data.size() - plain);
            }
            Bytes header;
            header.u16(m_type).u16(unsigned(m_size));
            m_out->write(header);
            m_out->write(m_data);
        }
        m_position += 4 + m_size;
    }
    bool counting() const { return m_out == nullptr; }

private:
    CompoundFileWriter* m_out;
    office::Rc4CryptoApi* m_cipher;
    std::uint64_t m_position = 0;
    unsigned m_type = 0;
    std::string m_data;
    std::size_t m_size = 0;
};

Bytes BeginOfFile(unsigned kind) {
    Bytes b;
    b.u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x00000006);
    return b;
}

Bytes Font() {
    Bytes b;
    b.u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0); // 10 pt, automatic colour, normal
    b.u8(5).u8(0).raw("Arial");
    return b;
}

Bytes CellFormat(bool style, bool usedAttributes) {
    Bytes b;
    b.u16(0).u16(0);                       // font, number format "General"
    b.u16(style ? 0xFFF5 : 0x0001);        // locked; a style has no parent, a cell has style 0
    b.u8(0x20).u8(0).u8(0);                // bottom aligned
    b.u8(usedAttributes ? 0 : 0xF4);       // style 1 to 14 leave every attribute to the parent
    b.u32(0).u32(0).u16(0x40 | 0x41 << 7); // no borders; automatic pattern colours
    return b;
}

void SharedStrings(Biff& biff, const std::vector<SharedString>& strings, std::uint32_t total, const AnsiCodec& codec,
                   Bytes& extSst, DoneStretches& finished) {
    const std::size_t perBucket = std::max<std::size_t>(8, (strings.size() + 127) / 128);
    extSst.u16(unsigned(perBucket));
    biff.begin(kSst);
    biff.add(Bytes().u32(total).u32(std::uint32_t(strings.size())));
    office::Utf16Stream decode(codec);
    std::vector<char16_t> units;
    std::string chars;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const SharedString& s = strings[i];
        const std::size_t width = s.compressed ? 1 : 2;
        const unsigned options = s.compressed ? 0 : 1;
        // The count and options of a string stay in one record together with its first character.
        if (biff.room() < 3 + width) {
            biff.end();
            biff.begin(kContinue);
        }
        if (i % perBucket == 0)
            extSst.u32(std::uint32_t(biff.position() + 4 + biff.size())).u16(unsigned(4 + biff.size())).u16(0);
        biff.add(Bytes().u16(s.characters).u8(options));
        if (!biff.counting()) {
            units.clear();
            const auto put = [&](char16_t u) { units.push_back(u); };
            decode.feed(s.bytes, put);
            decode.finish(put);
        }
        std::size_t done = 0;
        while (done < s.characters) {
            const std::size_t n = std::min<std::size_t>(s.characters - done, biff.room() / width);
            if (biff.counting()) {
                biff.addCount(n * width);
            } else {
                chars.clear();
                for (std::size_t k = done; k < done + n; ++k) {
                    chars += char(units[k] & 0xFF);
                    if (width == 2)
                        chars += char(units[k] >> 8);
                }
                biff.add(chars);
            }
            done += n;
            // A string split across records goes on with its option byte.
            if (done < s.characters) {
                biff.end();
                biff.begin(kContinue);
                biff.add(Bytes().u8(options));
            }
        }
        if (biff.counting())
            continue;
        if (s.held)
            finished.skipped(s.bytes.size());
        else
            finished.passed(s.bytes);
    }
    biff.end();
}

// The whole Workbook stream, with a FILEPASS record after its BOF where filePass holds its data.
// Returns the position of the sheet.
std::uint64_t Workbook(Biff& biff, std::uint64_t sheetAt, std::string_view filePass,
                       const std::vector<SharedString>& strings, const std::vector<std::int32_t>& cells,
                       std::uint32_t cellCount, const AnsiCodec& codec, DoneStretches& done) {
    biff.record(kBof, BeginOfFile(0x0005));
    if (!filePass.empty())
        biff.record(kFilePass, filePass);
    biff.record(kCodePage, Bytes().u16(1200));
    biff.record(kWindow1, Bytes().u16(0).u16(0).u16(0x3000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(600));
    for (int i = 0; i < 4; ++i)
        biff.record(kFont, Font());
    for (unsigned i = 0; i < kCellXf; ++i)
        biff.record(kXf, CellFormat(true, i == 0));
    biff.record(kXf, CellFormat(false, true));
    biff.record(kStyle, Bytes().u16(0x8000).u8(0).u8(0xFF)); // built-in "Normal" on style 0
    biff.record(kBoundSheet, Bytes().u32(std::uint32_t(sheetAt)).u8(0).u8(0).u8(6).u8(0).raw("Sheet1"));
    Bytes extSst;
    SharedStrings(biff, strings, cellCount, codec, extSst, done);
    biff.record(kExtSst, extSst);
    biff.record(kEof, {});

    const std::uint64_t sheet = biff.position();
    biff.record(kBof, BeginOfFile(0x0010));
    biff.record(kWsBool, Bytes().u16(0x04C1));
    std::size_t first = cells.size(), last = 0;
    for (std::size_t row = 0; row < cells.size(); ++row)
        if (cells[row] >= 0) {
            first = std::min(first, row);
            last = row + 1;
        }
    if (first == cells.size())
        first = 0;
    biff.record(kDimensions,
                Bytes().u32(std::uint32_t(first)).u32(std::uint32_t(last)).u16(0).u16(last ? 1 : 0).u16(0));
    for (std::size_t row = 0; row < cells.size(); ++row)
        if (cells[row] >= 0)
            biff.record(kLabelSst, Bytes().u16(unsigned(row)).u16(0).u16(kCellXf).u32(std::uint32_t(cells[row])));
    // Grid, headers, zeros, outline symbols shown; the sheet selected and shown.
    biff.record(kWindow2, Bytes().u16(0x06B6).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u16(0).u16(0));
    biff.record(kEof, {});
    return sheet;
}

} // namespace

void WriteExcel97Workbook(SheetColumn& column, const AnsiCodec& codec, const std::filesystem::path& path,
                          const ConversionContext& context, const std::function<void(std::string_view)>& done) {
    // Equal values share one string, as in every workbook: a repeated line is stored once. A
    // workbook of an exact size gives each value a string of its own, so that it grows with its text.
    // The strings are looked up in copies of their own, up to kHeldBytes of them: comparing a value
    // with one in the text would bring back text that its reader has let go of.
    const bool shareEqual = !context.options.exact();
    std::vector<SharedString> strings;
    std::vector<std::int32_t> cells; // by row from row 1; an empty value leaves its cell empty
    std::deque<std::string> held;
    std::size_t heldBytes = 0;
    std::unordered_map<std::string_view, std::int32_t> index;
    office::Utf16Stream decode(codec);
    std::uint32_t cellCount = 0;
    std::size_t sinceStop = 0;
    std::uint32_t row = 0;
    std::string_view value;
    while (column.next(row, value)) {
        if (value.empty())
            continue;
        // Empty values past the last row lose nothing: only a value that holds something must fit.
        if (row > kMaxRows)
            throw Error::formatLimit("An Excel 97-2003 worksheet holds at most " + Grouped(kMaxRows) + " rows; line " +
                                     Grouped(row) + " of the text holds a value.");
        if ((sinceStop += value.size()) >= kDoneBatch) {
            column.checkStop();
            sinceStop = 0;
        }
        cells.resize(std::max<std::size_t>(cells.size(), row), -1);
        ++cellCount;
        if (shareEqual) {
            if (const auto it = index.find(value); it != index.end()) {
                cells[row - 1] = it->second;
                continue;
            }
        }
        const auto id = std::int32_t(strings.size());
        cells[row - 1] = id;
        SharedString s{value};
        std::size_t units = 0;
        const auto count = [&](char16_t u) {
            ++units;
            s.compressed = s.compressed && u < 0x100;
        };
        decode.feed(value, count);
        decode.finish(count);
        if (units > kMaxCellCharacters)
            throw Error::formatLimit("An Excel 97-2003 cell holds at most " + Grouped(kMaxCellCharacters) +
                                     " characters; line " + Grouped(row) + " has " + Grouped(units) + ".");
        s.characters = std::uint32_t(units);
        if (shareEqual && heldBytes + value.size() <= kHeldBytes) {
            s.bytes = held.emplace_back(value);
            s.held = true;
            heldBytes += value.size();
            index.emplace(s.bytes, id);
        }
        strings.push_back(s);
    }

    // RC4 CryptoAPI encryption, named by the FILEPASS record's type 1.
    std::unique_ptr<office::Rc4CryptoApi> cipher;
    std::string filePass;
    if (context.options.encryption) {
        cipher = std::make_unique<office::Rc4CryptoApi>(context.options.encryption, 1024);
        filePass = Bytes().u16(1).raw(cipher->header()).str();
    }
    DoneStretches none({});
    Biff counter(nullptr);
    const std::uint64_t sheetAt = Workbook(counter, 0, filePass, strings, cells, cellCount, codec, none);
    if (counter.position() > CompoundFileWriter::kMaxStreamSize)
        throw Error("The text is too large for an Excel 97-2003 workbook: its strings may take at most 2 GB.");

    ReplacementFile file(path, context.outputFor(path));
    // The class of Excel 97-2003 workbooks, {00020820-0000-0000-C000-000000000046}.
    const CompoundFileWriter::ClassId excel{0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    CompoundFileWriter out(file.writer(), {{"Workbook", counter.position()}}, excel, context.options.exactSize);
    Biff biff(&out, cipher.get());
    DoneStretches written(done);
    Workbook(biff, sheetAt, filePass, strings, cells, cellCount, codec, written);
    written.finish();
    out.endStream();
    out.finish();
    file.commit();
}

} // namespace padwright
