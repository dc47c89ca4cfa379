#pragma once

#include "content/ContentWriter.h"
#include "content/Conversion.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace padwright::cli {

struct CliOptions {
    std::vector<std::string> names; // in the order they were given
    std::string folder = ".";
    ContentSettings content;
    ConvertOptions convert;
    unsigned jobs = 0;       // files written at once; 0: one per processor core
    bool printNames = false; // print the names a run would write, write nothing
    bool help = false;
    bool version = false;
};

// Wrong usage: the message says what is wrong; the tool exits with 2.
struct UsageError {
    std::string message;
};

// The names of a name-list file, decoded as the window's "Open..." decodes it; "-" reads standard input.
// Fails with padwright::Error when the file cannot be read or decoded.
std::vector<std::string> ReadNameListArgument(const std::string& path);
using ListReader = std::function<std::vector<std::string>(const std::string& path)>;

// Parses the arguments (without the program name). Names come from NAME arguments, --formula and
// --list, joined in the order they are given. Throws UsageError; readList's errors pass through.
CliOptions ParseArguments(const std::vector<std::string>& args, const ListReader& readList = ReadNameListArgument);

// "1024", "10MB", "1GiB" ...: KB/MB/GB and KiB/MiB/GiB are 1024-based. Throws UsageError.
std::int64_t ParseSizeArgument(const std::string& text);

std::string UsageText();

} // namespace padwright::cli
