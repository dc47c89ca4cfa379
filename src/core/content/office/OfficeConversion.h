#pragma once

#include "content/Conversion.h"

namespace padwright {

// Turn the plain file at path into a Word document (.doc, .docx) or an Excel workbook (.xls,
// .xlsx) by automating the application registered under "Word.Application" or
// "Excel.Application". The calls, their order and their clean-up are fixed; see the .cpp.
void ConvertToWord(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options);
void ConvertToExcel(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options);

} // namespace padwright
