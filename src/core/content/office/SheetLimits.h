#pragma once

#include "content/FileFormat.h"

namespace padwright::office {

// The sheet of an Excel 97-2003 workbook, and the sheet of the XML workbook (which the
// application also keeps while a text is put into its cells).
inline constexpr FormatLimits kWorkbook97Limits{65536, 32767};
inline constexpr FormatLimits kXmlWorkbookLimits{1048576, 32767};

} // namespace padwright::office
