#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

namespace padwright {

namespace platform {
class File;
}
class AnsiCodec;
class LineSource;

// The two binary Office 97-2003 formats, written without Office. Both replace the file at path
// only once the document is complete, so a failure leaves what was there before.

// Each line becomes one paragraph of a Word 97-2003 document.
void WriteWord97Document(LineSource& lines, const std::filesystem::path& path);

// The values go down column A of the only sheet of an Excel 97-2003 workbook, in the code page
// of codec. Fails with an error naming the limit when a value that is not empty lies past row
// 65,536, or a value has more than 32,767 characters.
// done, when given, is called at least once per half megabyte of values read or written, with the
// stretch of memory from the end of the last stretch (or from the first value, or from a value
// that lies before it) to the end of the value reached: the caller may let go of that memory, and
// may throw from done to stop the writer, which then leaves the file at path untouched. held, when
// it is the file at path, is that file as its writer holds it (ReplacementFile).
void WriteExcel97Workbook(std::span<const std::string_view> columnA, const AnsiCodec& codec,
                          const std::filesystem::path& path, const std::function<void(std::string_view)>& done = {},
                          platform::File* held = nullptr);

} // namespace padwright
