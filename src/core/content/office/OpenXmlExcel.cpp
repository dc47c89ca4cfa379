#include "Error.h"
#include "OpenXmlFormats.h"
#include "content/ReplacementFile.h"
#include "text/Ansi.h"
#include "text/Paths.h"

#include <xlsxwriter.h>

namespace padwright {
namespace {

// Past this many bytes of text the sheet's XML may pass 4 GiB and needs Zip64: a byte grows to
// at most 7 (a control character written as "_x0001_"), besides some 60 per row.
constexpr std::uint64_t kZip64Threshold = 512ull << 20;
// How much text is passed to done at a time.
constexpr std::size_t kDoneBatch = 8u << 20;

struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

Error workbookError(const std::filesystem::path& path, lxw_error e) {
    return Error("Cannot write the workbook \"" + PathUtf8(path) + "\": " + lxw_strerror(e), path, lxw_strerror(e));
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The value as the null-terminated UTF-8 the library takes. NUL becomes U+2400. The format reads
// "_xHHHH_" as the character HHHH (the library writes control characters so), so a text that holds
// such a sequence itself gets its underscore escaped as "_x005F_", or it would read back changed.
void toUtf8(std::string& out, std::string_view value, const AnsiCodec& codec) {
    out.clear();
    if (codec.isUtf8()) {
        out.append(value);
    } else {
        for (const char c : value) {
            if ((unsigned char)c < 0x80)
                out += c;
            else
                codec.appendUtf8(out, (unsigned char)c);
        }
    }
    for (std::size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at))
        out.replace(at, 1, "\xE2\x90\x80");
    for (std::size_t at = out.find("_x"); at != std::string::npos; at = out.find("_x", at + 1)) {
        if (at + 7 <= out.size() && isHex(out[at + 2]) && isHex(out[at + 3]) && isHex(out[at + 4]) &&
            isHex(out[at + 5]) && out[at + 6] == '_') {
            out.insert(at + 1, "x005F_");
            at += 6; // onto the sequence's own "_x"; its closing "_" may open the next one
        }
    }
}

} // namespace

void WriteExcelWorkbook(std::span<const std::string_view> columnA, const AnsiCodec& codec,
                        const std::filesystem::path& path, const std::function<void(std::string_view)>& done) {
    ReplacementFile file(path);
    std::uint64_t textBytes = 0;
    for (const std::string_view v : columnA)
        textBytes += v.size();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = textBytes > kZip64Threshold ? LXW_TRUE : LXW_FALSE;
    const std::string tempName = PathUtf8(file.tempPath());
    std::unique_ptr<lxw_workbook, WorkbookCloser> workbook(workbook_new_opt(tempName.c_str(), &options));
    lxw_worksheet* sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!sheet)
        throw workbookError(path, LXW_ERROR_MEMORY_MALLOC_FAILED);
    std::string utf8;
    const char* doneUpTo = nullptr; // start of the stretch not yet handed to done
    for (std::size_t row = 0; row < columnA.size(); ++row) {
        const std::string_view value = columnA[row];
        if (value.empty())
            continue;
        toUtf8(utf8, value, codec);
        if (const lxw_error e = worksheet_write_string(sheet, lxw_row_t(row), 0, utf8.c_str(), nullptr))
            throw workbookError(path, e);
        if (!done)
            continue;
        const char* const end = value.data() + value.size();
        if (!doneUpTo || value.data() < doneUpTo)
            doneUpTo = value.data(); // a new stretch: the values do not follow each other here
        else if (std::size_t(end - doneUpTo) >= kDoneBatch) {
            done(std::string_view(doneUpTo, std::size_t(end - doneUpTo)));
            doneUpTo = end;
        }
    }
    if (const lxw_error e = workbook_close(workbook.release()))
        throw workbookError(path, e);
    file.commit();
}

} // namespace padwright
