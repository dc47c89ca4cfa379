// Converts one plain text file into a Word 97-2003 document or an Excel 97-2003 workbook with the
// native writers, as the built-in Word and Excel servers do on Save As; bench/office-binary.sh times it.
//   build/bin/bench-office-binary doc|xls <plain text> <output>
#include "Error.h"
#include "content/LineSource.h"
#include "content/office/NativeFormats.h"
#include "text/Ansi.h"

#include <cstdio>
#include <cstring>
#include <vector>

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
            std::vector<std::string_view> columnA;
            std::string_view line;
            while (lines.next(line))
                columnA.push_back(line);
            WriteExcel97Workbook(columnA, lines.codec(), argv[3], ConversionContext{});
        }
    } catch (const Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
