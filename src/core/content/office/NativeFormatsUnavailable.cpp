#include "NativeFormats.h"

#include "Error.h"

namespace padwright {

void WriteWord97Document(LineSource&, const std::filesystem::path&) {
    throw Error("The Word 97-2003 document format is not available yet.");
}

void WriteExcel97Workbook(std::span<const std::string_view>, const AnsiCodec&, const std::filesystem::path&) {
    throw Error("The Excel 97-2003 workbook format is not available yet.");
}

} // namespace padwright
