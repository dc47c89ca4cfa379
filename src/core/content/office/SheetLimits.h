#pragma once

#include "Error.h"
#include "content/FileFormat.h"

#include <cstdint>

namespace padwright::office {

// The sheet of an Excel 97-2003 workbook, and the sheet of the XML workbook (which the
// application also keeps while a text is put into its cells). An OpenDocument spreadsheet
// takes the XML workbook's limits.
inline constexpr FormatLimits kWorkbook97Limits{65536, 32767};
inline constexpr FormatLimits kXmlWorkbookLimits{1048576, 32767};

// The errors of a value past the XML workbook's limits: one of that many characters (UTF-16
// units) in column A of the row, and one in a row past the end of the sheet.
Error CellTooLong(std::uint64_t row, std::uint64_t characters);
Error RowPastSheet(std::uint64_t row);

} // namespace padwright::office
