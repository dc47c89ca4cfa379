#include "BuiltinServers.h"
#include "Error.h"
#include "Formats.h"
#include "NativeFormats.h"
#include "OpenXmlFormats.h"
#include "content/LineSource.h"
#include "text/Ansi.h"
#include "text/Paths.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace padwright::office {
namespace {

// The limits of a sheet in the workbook format: rows per sheet, characters per cell.
constexpr int kMaxRows = 1048576;
constexpr std::size_t kMaxCellCharacters = 32767;

std::string withSeparators(std::uint64_t n) {
    std::string s = std::to_string(n);
    for (int at = int(s.size()) - 3; at > 0; at -= 3)
        s.insert(std::size_t(at), ",");
    return s;
}

// Characters as the application counts them (UTF-16 units), of bytes in the code page of codec.
std::size_t characterCount(std::string_view bytes, const AnsiCodec& codec) {
    if (!codec.isUtf8())
        return bytes.size();
    std::size_t n = 0;
    for (const char c : bytes) {
        const auto b = (unsigned char)c;
        n += (b & 0xC0) != 0x80;
        n += b >= 0xF0; // four-byte sequences are two units
    }
    return n;
}

// Where the line that starts at p ends, before end: at its CR or LF, or at end.
const char* lineEnd(const char* p, const char* end) {
    while (p != end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

// The length of the line break at p, before end, as a line source reads it: CR LF is one break.
std::size_t breakLength(const char* p, const char* end) {
    return *p == '\r' && p + 1 != end && p[1] == '\n' ? 2 : 1;
}

bool within(std::string_view text, std::string_view part) {
    const auto at = std::uintptr_t(part.data());
    const auto begin = std::uintptr_t(text.data());
    return at >= begin && at - begin <= text.size() && part.size() <= text.size() - (at - begin);
}

// Column A of a sheet, held as views of the converter's line source (which outlives the
// workbook). A value set in the row after the last one that is also the line after the last one
// in the text only lengthens a run of such lines, so that a column of any length takes a few
// bytes, and the writer reads the lines straight from the text again.
class ColumnA {
public:
    const LineSource* source = nullptr;

    void set(std::uint32_t row, std::string_view value) {
        const char* const end = value.data() + value.size();
        const bool wholeLine = lineEnd(value.data(), end) == end;
        if (!m_runs.empty()) {
            Run& last = m_runs.back();
            const std::uint32_t nextRow = last.row + last.count;
            if (row == nextRow && last.lines && wholeLine && follows(last.end, value)) {
                ++last.count;
                last.end = end;
                return;
            }
            if (row < nextRow) {
                overwrite({row, 1, value.data(), end, wholeLine});
                return;
            }
        }
        m_runs.push_back({row, 1, value.data(), end, wholeLine});
    }

    void clear() { m_runs = {}; }

    std::uint64_t textBytes() const {
        std::uint64_t n = 0;
        for (const Run& r : m_runs)
            n += std::uint64_t(r.end - r.begin);
        return n;
    }

    // Every row up to the last one set, an empty value where none was set. The text read to find
    // them does not stay resident.
    std::vector<std::string_view> rows() const {
        std::vector<std::string_view> out;
        Cursor cells(*this);
        std::uint32_t row = 0;
        std::string_view value;
        while (cells.next(row, value)) {
            out.resize(row);
            out[row - 1] = value;
        }
        return out;
    }

    // The values in row order, for the workbook writer. It lets go of the text behind it, in
    // batches, as it goes.
    class Cursor : public SheetColumn {
    public:
        explicit Cursor(const ColumnA& column) : m_column(column) {}

        bool next(std::uint32_t& row, std::string_view& value) override {
            const auto& runs = m_column.m_runs;
            while (m_run < runs.size() && m_index == runs[m_run].count) {
                release(runs[m_run].end);
                ++m_run;
                m_index = 0;
            }
            if (m_run == runs.size())
                return false;
            const Run& r = runs[m_run];
            if (m_index == 0) {
                m_at = r.begin;
                m_releasedUpTo = r.begin;
            }
            row = r.row + m_index++;
            if (r.count == 1) {
                value = std::string_view(r.begin, std::size_t(r.end - r.begin));
                return true;
            }
            value = takeLine(m_at, r.end);
            if (std::size_t(m_at - m_releasedUpTo) >= kReleaseBatch)
                release(m_at);
            return true;
        }
        std::uint64_t textBytes() const override { return m_column.textBytes(); }
        void checkStop() const override {
            if (m_column.source)
                m_column.source->checkCancel();
        }

    private:
        static constexpr std::size_t kReleaseBatch = 8u << 20;

        void release(const char* upTo) {
            const Run& r = m_column.m_runs[m_run];
            if (m_column.source && r.count > 1 && upTo > m_releasedUpTo)
                m_column.source->release(std::string_view(m_releasedUpTo, std::size_t(upTo - m_releasedUpTo)));
            m_releasedUpTo = upTo;
        }

        const ColumnA& m_column;
        std::size_t m_run = 0;
        std::uint32_t m_index = 0;
        const char* m_at = nullptr;
        const char* m_releasedUpTo = nullptr;
    };

private:
    // Values of the rows from row on: with lines, count lines of the source's text that follow one
    // another from begin to end; else one value, begin to end as it is.
    struct Run {
        std::uint32_t row;
        std::uint32_t count;
        const char* begin;
        const char* end;
        bool lines;
    };

    // The line at p, before end; p moves past it and the line break after it.
    static std::string_view takeLine(const char*& p, const char* end) {
        const char* const stop = lineEnd(p, end);
        const std::string_view line(p, std::size_t(stop - p));
        p = stop == end ? end : stop + breakLength(stop, end);
        return line;
    }

    // Whether value is the line that follows, in the source's text, the line that ends at lineEnd.
    bool follows(const char* lineEnd, std::string_view value) const {
        if (!source)
            return false;
        const std::string_view text = source->text();
        const std::string_view gap(lineEnd, std::size_t(std::max(value.data() - lineEnd, std::ptrdiff_t(0))));
        if (!within(text, gap) || !within(text, value) || gap.empty())
            return false;
        const char* const textEnd = text.data() + text.size();
        return (*lineEnd == '\r' || *lineEnd == '\n') && gap.size() == breakLength(lineEnd, textEnd);
    }

    template <class Fn> void forEach(Fn fn) const {
        for (const Run& r : m_runs) {
            const char* p = r.begin;
            for (std::uint32_t i = 0; i < r.count; ++i)
                fn(r.row + i,
                   r.count == 1 ? std::string_view(r.begin, std::size_t(r.end - r.begin)) : takeLine(p, r.end));
        }
    }

    // Sets a row before the end of the column: runs become single values, one of which changes.
    void overwrite(const Run& value) {
        std::vector<Run> singles;
        forEach([&](std::uint32_t row, std::string_view v) {
            singles.push_back({row, 1, v.data(), v.data() + v.size(), true});
        });
        const auto at = std::lower_bound(singles.begin(), singles.end(), value.row,
                                         [](const Run& r, std::uint32_t row) { return r.row < row; });
        if (at != singles.end() && at->row == value.row)
            *at = value;
        else
            singles.insert(at, value);
        m_runs = std::move(singles);
    }

    std::vector<Run> m_runs;
};

// The values of a sheet: column A only, all from one text.
struct SheetValues {
    ColumnA columnA;

    const AnsiCodec& codec() const { return columnA.source ? columnA.source->codec() : AnsiCodec::system(); }
};

class Cell : public Dispatch {
public:
    Cell(std::shared_ptr<SheetValues> values, int row) : m_values(std::move(values)), m_row(row) {}

    void moveTo(int row) noexcept { m_row = row; }

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (!SameMember(member, "Value"))
            ThrowUnknownMember(member);
        ExpectCall(kind, args, CallKind::Set, 1);
        const CodePageText* text = args[0].as<CodePageText>();
        if (!text)
            ThrowTypeMismatch();
        // Past the last row, only a cell left empty loses nothing.
        if (m_row > kMaxRows) {
            if (!text->bytes.empty())
                throw Error::formatLimit("Row " + withSeparators(std::uint64_t(m_row)) +
                                         " is past the end of the sheet: a sheet has at most 1,048,576 rows.");
            return {};
        }
        const std::size_t length = characterCount(text->bytes, text->source->codec());
        if (length > kMaxCellCharacters)
            throw Error::formatLimit("Cell A" + std::to_string(m_row) + " cannot hold " + withSeparators(length) +
                                     " characters: a cell holds at most 32,767 characters.");
        ColumnA& column = m_values->columnA;
        if (!column.source)
            column.source = text->source;
        else if (text->source != column.source)
            throw Error("The values of a sheet must come from one text.");
        column.set(std::uint32_t(m_row), text->bytes);
        return {};
    }

private:
    std::shared_ptr<SheetValues> m_values;
    int m_row;
};

class Worksheet : public Dispatch {
public:
    explicit Worksheet(std::shared_ptr<SheetValues> values) : m_values(std::move(values)) {}

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (!SameMember(member, "Cells"))
            ThrowUnknownMember(member);
        ExpectCall(kind, args, CallKind::Get, 2);
        const int row = args[0].toInt();
        const int column = args[1].toInt();
        // A row past the end of the sheet is refused when its cell is given a value (see Cell).
        if (row < 1 || column < 1)
            throw Error("Cells are counted from row 1 and column 1.");
        if (column != 1)
            throw Error("This sheet holds values in column A only.");
        // A cell the client no longer holds is handed out again for the next one: filling a sheet
        // cell by cell makes no object per cell.
        if (m_cell && m_cell.use_count() == 1)
            m_cell->moveTo(row);
        else
            m_cell = std::make_shared<Cell>(m_values, row);
        return DispatchPtr(m_cell);
    }

private:
    std::shared_ptr<SheetValues> m_values;
    std::shared_ptr<Cell> m_cell;
};

class Workbook : public Dispatch {
public:
    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (SameMember(member, "ActiveSheet")) {
            ExpectCall(kind, args, CallKind::Get, 0);
            return DispatchPtr(m_sheet);
        }
        if (SameMember(member, "SaveAs")) {
            ExpectCall(kind, args, CallKind::Call, 2);
            const std::filesystem::path path = Utf8Path(args[0].toString());
            const int format = args[1].toInt();
            if (format == kExcelXmlWorkbook) {
                ColumnA::Cursor cells(m_values->columnA);
                WriteExcelWorkbook(cells, m_values->codec(), path, heldFile());
            } else if (format == kExcelWorkbook97) {
                WriteExcel97Workbook(
                    m_values->columnA.rows(), m_values->codec(), path,
                    [source = m_values->columnA.source](std::string_view done) {
                        if (source) {
                            source->checkCancel();
                            source->release(done);
                        }
                    },
                    heldFile());
            } else {
                throw Error("The file format " + std::to_string(format) + " is not supported.");
            }
            return {};
        }
        if (SameMember(member, "Close")) {
            ExpectCall(kind, args, CallKind::Call, 1);
            args[0].toBool(); // saved or not, nothing is written on closing
            m_values->columnA.clear();
            return {};
        }
        ThrowUnknownMember(member);
    }

private:
    // The file the values were read from, where its writer holds it: the workbook takes its place through it.
    platform::File* heldFile() const { return m_values->columnA.source ? m_values->columnA.source->file() : nullptr; }

    std::shared_ptr<SheetValues> m_values = std::make_shared<SheetValues>();
    DispatchPtr m_sheet = std::make_shared<Worksheet>(m_values);
};

class Workbooks : public Dispatch {
public:
    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (!SameMember(member, "Add"))
            ThrowUnknownMember(member);
        ExpectCall(kind, args, CallKind::Get, 0);
        return DispatchPtr(std::make_shared<Workbook>());
    }
};

class ExcelApplication : public Dispatch {
public:
    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (SameMember(member, "Visible") || SameMember(member, "DisplayAlerts")) {
            // Nothing is ever shown and nothing asks: saving always replaces the file.
            ExpectCall(kind, args, CallKind::Set, 1);
            args[0].toBool();
            return {};
        }
        if (SameMember(member, "Workbooks")) {
            ExpectCall(kind, args, CallKind::Get, 0);
            return DispatchPtr(m_workbooks);
        }
        if (SameMember(member, "Quit")) {
            ExpectCall(kind, args, CallKind::Call, 0);
            return {};
        }
        ThrowUnknownMember(member);
    }

private:
    std::shared_ptr<Workbooks> m_workbooks = std::make_shared<Workbooks>();
};

} // namespace

DispatchPtr CreateExcelApplication() {
    return std::make_shared<ExcelApplication>();
}

} // namespace padwright::office
