#pragma once

#include "content/ConversionContext.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace padwright {

class AnsiCodec;
class LineSource;
class SheetColumn;

// The two binary Office 97-2003 formats, written without Office. Both replace the file at path
// only once the document is complete, so a failure leaves what was there before; the context
// gives their exact-size layout and where the document goes.

// Each line becomes one paragraph of a Word 97-2003 document.
void WriteWord97Document(LineSource& lines, const std::filesystem::path& path, const ConversionContext& context);

// The values of column go down column A of the only sheet of an Excel 97-2003 workbook, in the
// code page of codec, read once to find the strings and their sizes; the values must stay valid
// until the writer returns, which reads those that hold a string again, in the order they came, to
// write them. Fails with an error naming the limit when a value that is not empty lies past row
// 65,536, or a value has more than 32,767 characters.
// done, when given, is called at least once per half megabyte of strings written, with the stretch
// of memory from the end of the last stretch (or from the first string, or from a string that lies
// before it) to the end of the string reached: the caller may let go of that memory, and may throw
// from done to stop the writer, which then leaves the file at path untouched.
void WriteExcel97Workbook(SheetColumn& column, const AnsiCodec& codec, const std::filesystem::path& path,
                          const ConversionContext& context, const std::function<void(std::string_view)>& done = {});

} // namespace padwright
