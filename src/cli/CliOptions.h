#pragma once

#include "content/ContentWriter.h"
#include "content/Conversion.h"

#include <optional>
#include <string>
#include <vector>

namespace padwright::cli {

struct CliOptions {
    std::vector<std::string> names; // in the order they were given
    std::string folder = ".";
    ContentSettings content;
    ConvertOptions convert;
    bool help = false;
    bool version = false;
};

// Wrong usage: the message says what is wrong; the tool exits with 2.
struct UsageError {
    std::string message;
};

// Parses the arguments (without the program name). Throws UsageError.
CliOptions ParseArguments(const std::vector<std::string>& args);

// "1024", "10MB", "1GiB" ...: KB/MB/GB and KiB/MiB/GiB are 1024-based. Throws UsageError.
std::int64_t ParseSizeArgument(const std::string& text);

std::string UsageText();

} // namespace padwright::cli
