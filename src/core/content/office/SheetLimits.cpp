#include "SheetLimits.h"

#include <string>

namespace padwright::office {
namespace {

std::string withSeparators(std::uint64_t n) {
    std::string s = std::to_string(n);
    for (int at = int(s.size()) - 3; at > 0; at -= 3)
        s.insert(std::size_t(at), ",");
    return s;
}

} // namespace

Error CellTooLong(std::uint64_t row, std::uint64_t characters) {
    return Error::formatLimit("Cell A" + std::to_string(row) + " cannot hold " + withSeparators(characters) +
                              " characters: a cell holds at most " +
                              withSeparators(std::uint64_t(kXmlWorkbookLimits.cellCharacters)) + " characters.");
}

Error RowPastSheet(std::uint64_t row) {
    return Error::formatLimit("Row " + withSeparators(row) + " is past the end of the sheet: a sheet has at most " +
                              withSeparators(std::uint64_t(kXmlWorkbookLimits.rows)) + " rows.");
}

} // namespace padwright::office
