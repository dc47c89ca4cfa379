// Converts one plain text file into a Word 97-2003 document with the native writer, as the built-in
// Word server does on Save As, or into an Excel 97-2003 workbook as a run does, through the built-in
// Excel server; bench/office-binary.sh times it.
//   build/bin/bench-office-binary doc|xls <plain text> <output>
#include "Error.h"
#include "content/LineSource.h"
#include "content/office/Formats.h"
#include "content/office/NativeFormats.h"
#include "content/office/OfficeConversion.h"
#include "text/Ansi.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using namespace padwright;
    if (argc != 4 || (std::strcmp(argv[1], "doc") != 0 && std::strcmp(argv[1], "xls") != 0)) {
        std::fprintf(stderr, "usage: %s doc|xls <plain text> <output>\n", argv[0]);
        return 2;
    }
    try {
        LineSource lines(argv[2]);
        if (std::strcmp(argv[1], "doc") == 0) {
            WriteWord97Document(lines, argv[3], ConversionContext{});
        } else {
            ConversionContext context(argv[3]);
            ConvertToExcel(lines, context, office::kExcelWorkbook97);
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
