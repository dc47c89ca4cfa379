#include "BuiltinServers.h"
#include "Error.h"
#include "Formats.h"
#include "NativeFormats.h"
#include "OpenXmlFormats.h"
#include "content/LineSource.h"
#include "text/Ansi.h"
#include "text/Paths.h"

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

// The values of a sheet: column A only, held as views of the converter's line source (which
// outlives the workbook), one after the other so that a writer can take them as they are.
struct SheetValues {
    std::vector<std::string_view> columnA;
    const LineSource* source = nullptr;

    const AnsiCodec& codec() const { return source ? source->codec() : AnsiCodec::system(); }
};

class Cell : public Dispatch {
public:
    Cell(std::shared_ptr<SheetValues> values, int row) : m_values(std::move(values)), m_row(row) {}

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
                throw Error("Row " + withSeparators(std::uint64_t(m_row)) +
                            " is past the end of the sheet: a sheet has at most 1,048,576 rows.");
            return {};
        }
        const std::size_t length = characterCount(text->bytes, text->source->codec());
        if (length > kMaxCellCharacters)
            throw Error("Cell A" + std::to_string(m_row) + " cannot hold " + withSeparators(length) +
                        " characters: a cell holds at most 32,767 characters.");
        auto& column = m_values->columnA;
        if (!m_values->source)
            m_values->source = text->source;
        else if (text->source != m_values->source)
            throw Error("The values of a sheet must come from one text.");
        if (column.size() < std::size_t(m_row))
            column.resize(std::size_t(m_row));
        column[std::size_t(m_row - 1)] = text->bytes;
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
        return DispatchPtr(std::make_shared<Cell>(m_values, row));
    }

private:
    std::shared_ptr<SheetValues> m_values;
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
            if (format == kExcelXmlWorkbook)
                WriteExcelWorkbook(m_values->columnA, m_values->codec(), path,
                                   [source = m_values->source](std::string_view done) { source->release(done); });
            else if (format == kExcelWorkbook97)
                WriteExcel97Workbook(m_values->columnA, m_values->codec(), path,
                                     [source = m_values->source](std::string_view done) {
                                         if (source) {
                                             source->checkCancel();
                                             source->release(done);
                                         }
                                     });
            else
                throw Error("The file format " + std::to_string(format) + " is not supported.");
            return {};
        }
        if (SameMember(member, "Close")) {
            ExpectCall(kind, args, CallKind::Call, 1);
            args[0].toBool(); // saved or not, nothing is written on closing
            m_values->columnA = {};
            return {};
        }
        ThrowUnknownMember(member);
    }

private:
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
