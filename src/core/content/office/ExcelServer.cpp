#include "BuiltinServers.h"
#include "Error.h"
#include "Formats.h"
#include "NativeFormats.h"
#include "OpenXmlFormats.h"
#include "Paths.h"
#include "SheetLimits.h"
#include "content/LineSource.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace padwright::office {
namespace {

// The limits of a sheet in the workbook format: rows per sheet, characters per cell.
constexpr int kMaxRows = int(kXmlWorkbookLimits.rows);
constexpr std::size_t kMaxCellCharacters = std::size_t(kXmlWorkbookLimits.cellCharacters);

// Characters as the application counts them (UTF-16 units), of bytes in the code page of codec.
std::size_t characterCount(std::string_view bytes, const AnsiCodec& codec) {
    return codec.isUtf8() ? Utf16Units(bytes) : bytes.size();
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
            if (row == nextRow && last.lines && wholeLine && follows(last, value)) {
                ++last.count;
                last.end = end;
                last.breakAfter = breakAfter(end);
                return;
            }
            if (row < nextRow) {
                overwrite({row, 1, value.data(), end, wholeLine, breakAfter(end)});
                return;
            }
        }
        m_runs.push_back({row, 1, value.data(), end, wholeLine, breakAfter(end)});
    }

    // Lets go of the memory behind the part of stretch that lies in the source's text.
    void release(std::string_view stretch) const {
        if (!source)
            return;
        const std::string_view text = source->text();
        const char* const from = std::max(stretch.data(), text.data());
        const char* const to = std::min(stretch.data() + stretch.size(), text.data() + text.size());
        if (from < to)
            source->release(std::string_view(from, std::size_t(to - from)));
    }

    void clear() { m_runs = {}; }

    std::uint64_t textBytes() const {
        std::uint64_t n = 0;
        for (const Run& r : m_runs)
            n += std::uint64_t(r.end - r.begin);
        return n;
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
            // What lies behind the line handed out now: the writer is through with it.
            if (std::size_t(m_at - m_releasedUpTo) >= kReleaseBatch)
                release(m_at);
            value = takeLine(m_at, r.end);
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
    // another from begin to end; else one value, begin to end as it is. breakAfter: the length of
    // the line break that follows end in the source's text, 0 where none does.
    struct Run {
        std::uint32_t row;
        std::uint32_t count;
        const char* begin;
        const char* end;
        bool lines;
        std::uint8_t breakAfter;
    };

    // The line at p, before end; p moves past it and the line break after it.
    static std::string_view takeLine(const char*& p, const char* end) {
        const char* const stop = lineEnd(p, end);
        const std::string_view line(p, std::size_t(stop - p));
        p = stop == end ? end : stop + breakLength(stop, end);
        return line;
    }

    // The length of the line break at end, in the source's text, or 0. It is looked at as the value
    // before it is set, while the reader is there: by the time the next value comes, the text
    // behind it may have been let go of, and reading it again would bring it back.
    std::uint8_t breakAfter(const char* end) const {
        if (!source)
            return 0;
        const std::string_view text = source->text();
        const char* const textEnd = text.data() + text.size();
        if (!within(text, std::string_view(end, 0)) || end == textEnd || (*end != '\r' && *end != '\n'))
            return 0;
        return std::uint8_t(breakLength(end, textEnd));
    }

    // Whether value is the line that follows, in the source's text, the last line of run.
    bool follows(const Run& run, std::string_view value) const {
        return source && run.breakAfter > 0 && value.data() == run.end + run.breakAfter &&
               within(source->text(), value);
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
            singles.push_back({row, 1, v.data(), v.data() + v.size(), true, breakAfter(v.data() + v.size())});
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
    // The first row past the end of the sheet given a value, 0 while there is none. That value is
    // kept in the column, the ones after it are not: a workbook saved in the older format with its
    // fewer rows names the first value past its own end, one saved in the current format this row.
    std::uint64_t pastEnd = 0;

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
        // Past the last row, only a cell left empty loses nothing; which limit a value there passes
        // is told when the workbook is saved.
        if (m_row > kMaxRows && (text->bytes.empty() || m_values->pastEnd))
            return {};
        const std::size_t length = characterCount(text->bytes, text->source->codec());
        if (m_row <= kMaxRows && length > kMaxCellCharacters)
            throw CellTooLong(std::uint64_t(m_row), length);
        ColumnA& column = m_values->columnA;
        if (!column.source)
            column.source = text->source;
        else if (text->source != column.source)
            throw Error("The values of a sheet must come from one text.");
        column.set(std::uint32_t(m_row), text->bytes);
        if (m_row > kMaxRows)
            m_values->pastEnd = std::uint64_t(m_row);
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
    explicit Workbook(ConversionContext& context) : m_context(context) {}

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (SameMember(member, "ActiveSheet")) {
            ExpectCall(kind, args, CallKind::Get, 0);
            return DispatchPtr(m_sheet);
        }
        if (SameMember(member, "SaveAs")) {
            ExpectCall(kind, args, CallKind::Call, 2);
            const std::filesystem::path path = Utf8Path(args[0].toString());
            const int format = args[1].toInt();
            ColumnA::Cursor cells(m_values->columnA);
            if (format == kExcelXmlWorkbook) {
                if (m_values->pastEnd)
                    throw RowPastSheet(m_values->pastEnd);
                WriteExcelWorkbook(cells, m_values->codec(), path, m_context);
            } else if (format == kExcelWorkbook97) {
                const ColumnA& column = m_values->columnA;
                WriteExcel97Workbook(cells, m_values->codec(), path, m_context,
                                     [&column, &cells](std::string_view done) {
                                         column.release(done);
                                         cells.checkStop();
                                     });
            } else {
                throw Error("The file format " + std::to_string(format) + " is not supported.");
            }
            return {};
        }
        if (SameMember(member, "Close")) {
            ExpectCall(kind, args, CallKind::Call, 1);
            args[0].toBool(); // saved or not, nothing is written on closing
            m_values->columnA.clear();
            m_values->pastEnd = 0;
            return {};
        }
        ThrowUnknownMember(member);
    }

private:
    ConversionContext& m_context;
    std::shared_ptr<SheetValues> m_values = std::make_shared<SheetValues>();
    DispatchPtr m_sheet = std::make_shared<Worksheet>(m_values);
};

class Workbooks : public Dispatch {
public:
    explicit Workbooks(ConversionContext& context) : m_context(context) {}

    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        if (!SameMember(member, "Add"))
            ThrowUnknownMember(member);
        ExpectCall(kind, args, CallKind::Get, 0);
        return DispatchPtr(std::make_shared<Workbook>(m_context));
    }

private:
    ConversionContext& m_context;
};

class ExcelApplication : public Dispatch {
public:
    explicit ExcelApplication(ConversionContext& context) : m_workbooks(std::make_shared<Workbooks>(context)) {}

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
    std::shared_ptr<Workbooks> m_workbooks;
};

} // namespace

DispatchPtr CreateExcelApplication(ConversionContext& context) {
    return std::make_shared<ExcelApplication>(context);
}

} // namespace padwright::office
