#include "CliOptions.h"

#include "Error.h"
#include "names/Formula.h"
#include "names/NameList.h"
#include "text/Paths.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace padwright::cli {
namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

} // namespace

std::vector<std::string> ReadNameListArgument(const std::string& path) {
    if (path == "-")
        return NameListLines(ReadNameListStandardInput());
    return NameListLines(ReadNameListFile(Utf8Path(path)));
}

std::int64_t ParseSizeArgument(const std::string& text) {
    std::int64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr == first || value < 0)
        throw UsageError{"invalid size \"" + text + "\" (a whole number of bytes, optionally with KB, MB or GB)"};
    const std::string unit = Lower(std::string(ptr, last));
    int shift = 0;
    if (unit.empty() || unit == "b")
        shift = 0;
    else if (unit == "kb" || unit == "kib" || unit == "k")
        shift = 10;
    else if (unit == "mb" || unit == "mib" || unit == "m")
        shift = 20;
    else if (unit == "gb" || unit == "gib" || unit == "g")
        shift = 30;
    else
        throw UsageError{"invalid size unit \"" + std::string(ptr, last) + "\" (use KB, MB, GB, KiB, MiB or GiB)"};
    if (value > (std::numeric_limits<std::int64_t>::max() >> shift))
        throw UsageError{"size \"" + text + "\" is too large"};
    return value << shift;
}

CliOptions ParseArguments(const std::vector<std::string>& args, const ListReader& readList) {
    CliOptions o;
    bool namesGiven = false; // by --formula or --list, which may add none
    bool charGiven = false;
    bool lineGiven = false;
    bool onlyNames = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* option) -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError{std::string("option ") + option + " needs a value"};
            return args[++i];
        };
        if (onlyNames || a.empty() || a[0] != '-' || a == "-") {
            o.names.push_back(a);
        } else if (a == "--") {
            onlyNames = true;
        } else if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "-V" || a == "--version") {
            o.version = true;
        } else if (a == "-f" || a == "--folder") {
            o.folder = value("--folder");
        } else if (a == "-s" || a == "--size") {
            o.content.size = ParseSizeArgument(value("--size"));
        } else if (a == "-c" || a == "--char") {
            o.content.character = value("--char");
            o.content.mode = ContentMode::Char;
            charGiven = true;
        } else if (a == "-l" || a == "--line") {
            o.content.line = value("--line");
            o.content.mode = ContentMode::Lines;
            lineGiven = true;
        } else if (a == "--formula") {
            const std::string& formula = value("--formula");
            const std::vector<std::string> names = ExpandFormula(formula);
            if (names.empty())
                throw UsageError{"--formula \"" + formula + "\": " + kNoWildcardMessage +
                                 " (use one of the wildcards * $ % & #)"};
            o.names.insert(o.names.end(), names.begin(), names.end());
            namesGiven = true;
        } else if (a == "--list") {
            const std::vector<std::string> names = readList(value("--list"));
            o.names.insert(o.names.end(), names.begin(), names.end());
            namesGiven = true;
        } else if (a == "--print-names") {
            o.printNames = true;
        } else if (a == "--no-convert") {
            o.content.convert = ConversionSwitches::none();
        } else if (a == "--dpi") {
            const std::string& text = value("--dpi");
            int dpi = 0;
            const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), dpi);
            if (ec != std::errc() || ptr != text.data() + text.size() || dpi < 24 || dpi > 2400)
                throw UsageError{"invalid --dpi \"" + text + "\" (a whole number from 24 to 2400)"};
            o.convert.pdfDpi = dpi;
        } else {
            throw UsageError{"unknown option \"" + a + "\""};
        }
    }
    if (charGiven && lineGiven)
        throw UsageError{"--char and --line cannot be used together"};
    if (!o.help && !o.version && o.names.empty() && !namesGiven)
        throw UsageError{"no file names given"};
    return o;
}

std::string UsageText() {
    return R"USAGE(Usage: padwright-cli [options] [NAME...]

Writes one filler file per NAME into the folder, never overwriting a file: a taken
name gets " (2)", " (3)" ... before its extension. Names ending in .pdf, .doc, .docx,
.xls, .xlsx, .rtf, .json or .zip become real documents of that type. Names come
from NAME arguments, --formula and --list, in the order they are given; blank
names are skipped.

Options:
  -f, --folder DIR   output folder, created if missing (default: the current folder)
  -s, --size N       text length in bytes; KB, MB, GB (or KiB, MiB, GiB) multiply
                     by 1024, 1024^2, 1024^3 (default: 0)
  -c, --char C       fill with the character C (default: A)
  -l, --line TEXT    fill with TEXT repeated, each followed by CR LF
      --formula PAT  add the names of a file-name formula: one kind of wildcard,
                     the first that PAT holds of * (a-z), $ (0-999), % (aeiou),
                     & (the other consonants), # (0-9), is replaced by each value
                     of its series: "test$.txt" gives test0.txt .. test999.txt
      --list FILE    add the names of a name-list file, one per line (UTF-8,
                     UTF-16 with a byte-order mark, or Windows-1252); - reads
                     standard input
      --print-names  print the paths the names would get, write nothing
      --no-convert   keep the plain text whatever the extension
      --dpi R        resolution of the page canvas of PDF files (default: 96)
  -h, --help         show this help
  -V, --version      show the version

Each written path is printed on standard output; the elapsed time, progress and
errors go to standard error. Exit status: 0 done, 1 a file could not be written
or a name list read, 2 wrong usage, 130 stopped by Ctrl-C.
)USAGE";
}

} // namespace padwright::cli
