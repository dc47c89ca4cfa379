#pragma once

#include "content/ConversionContext.h"

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace padwright {

class AnsiCodec;
class LineSource;

// The two Office Open XML formats, written without Office. Both replace the file at path only
// once the document is complete, so a failure leaves what was there before; the context gives
// their exact-size layout and where the document goes.

// Each line becomes one paragraph of a Word document (.docx), written as it streams from lines.
// XML 1.0 cannot hold most control characters: a tab becomes a tab stop, characters 11 and 12 a
// line and a page break (as the word processor itself reads them in text), and the others the
// visible symbols of the Control Pictures block (U+2400 + code).
void WriteWordDocument(LineSource& lines, const std::filesystem::path& path, const ConversionContext& context);

// The values of column A as the workbook writer takes them.
class SheetColumn {
public:
    virtual ~SheetColumn() = default;
    // The next value and its row, counted from 1; rows ascend. False after the last value.
    virtual bool next(std::uint32_t& row, std::string_view& value) = 0;
    // At least the number of bytes of all values together.
    virtual std::uint64_t textBytes() const = 0;
    // Throws Cancelled when the run was asked to stop.
    virtual void checkStop() const = 0;
};

// The values go down column A of the only sheet of an Excel workbook (.xlsx), written as they
// stream from column; empty values leave their cells empty. The character NUL, which the format
// cannot hold, becomes U+2400; other control characters but the tab are written as "_xHHHH_".
void WriteExcelWorkbook(SheetColumn& column, const AnsiCodec& codec, const std::filesystem::path& path,
                        const ConversionContext& context);

} // namespace padwright
