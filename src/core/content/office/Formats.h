#pragma once

// The file formats that SaveAs takes, by the numbers the office applications use for them.
namespace padwright::office {

inline constexpr int kWordDocument97 = 0;    // .doc, Word 97-2003
inline constexpr int kWordXmlDocument = 12;  // .docx
inline constexpr int kExcelWorkbook97 = 56;  // .xls, Excel 97-2003
inline constexpr int kExcelXmlWorkbook = 51; // .xlsx

} // namespace padwright::office
