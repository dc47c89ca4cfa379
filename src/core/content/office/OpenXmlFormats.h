#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace padwright {

class AnsiCodec;
class LineSource;

// The two Office Open XML formats, written without Office. Both replace the file at path only
// once the document is complete, so a failure leaves what was there before.

// Each line becomes one paragraph of a Word document (.docx), written as it streams from lines.
// XML 1.0 cannot hold most control characters: a tab becomes a tab stop, characters 11 and 12 a
// line and a page break (as the word processor itself reads them in text), and the others the
// visible symbols of the Control Pictures block (U+2400 + code).
void WriteWordDocument(LineSource& lines, const std::filesystem::path& path);

// The values go down column A of the only sheet of an Excel workbook (.xlsx); empty values leave
// their cells empty. The character NUL, which the format cannot hold, becomes U+2400. When the
// values lie one after the other in one text, done is told of each stretch of it (some megabytes)
// that the writer has finished with, so that the text's owner can let go of that memory.
void WriteExcelWorkbook(std::span<const std::string_view> columnA, const AnsiCodec& codec,
                        const std::filesystem::path& path, const std::function<void(std::string_view)>& done = {});

} // namespace padwright
