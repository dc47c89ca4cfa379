#pragma once

#include "content/ConversionContext.h"

#include <filesystem>

namespace padwright {

// Turn the plain file at path into a Word document (.doc, .docx) or an Excel workbook (.xls,
// .xlsx) by automating the application registered under "Word.Application" or
// "Excel.Application". The calls, their order and their clean-up are fixed; see the .cpp.
//
// Where the documents are written: these functions only call members by name; the built-in
// servers (BuiltinServers.h) answer them and call the writers on SaveAs, with the format
// numbers of Formats.h.
//   file   member called here             server class (file)                writer (file)
//   .doc   Document.SaveAs, format 0      WordDocument (WordServer.cpp)      WriteWord97Document (Word97Writer.cpp)
//   .docx  Document.SaveAs, format 12     WordDocument (WordServer.cpp)      WriteWordDocument (OpenXmlWord.cpp)
//   .xls   Workbook.SaveAs, format 56     Workbook (ExcelServer.cpp)         WriteExcel97Workbook (Excel97Writer.cpp)
//   .xlsx  Workbook.SaveAs, format 51     Workbook (ExcelServer.cpp)         WriteExcelWorkbook (OpenXmlExcel.cpp)
// The text reaches a server before SaveAs: Document.Content.Text (TextRange) takes the whole line
// source, Worksheet.Cells(row, 1).Value (Cell) one line each.
// saveFormat is the number SaveAs takes for the file's type (Formats.h).
void ConvertToWord(LineSource& lines, ConversionContext& context, int saveFormat);
void ConvertToExcel(LineSource& lines, ConversionContext& context, int saveFormat);

} // namespace padwright
