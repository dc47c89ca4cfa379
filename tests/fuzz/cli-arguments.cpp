// The argument parser of padwright-cli: the input is the argument list, the arguments split at NUL.
#include "CliOptions.h"
#include "Error.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192)
        return 0;
    std::vector<std::string> args;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // A list file is read by its name: here a name that starts with "!" cannot be read.
    const auto readList = [](const std::string& path) -> std::string {
        if (path.starts_with("!"))
            throw padwright::Error("Cannot open file \"" + path + "\"");
        return path + ".txt\n\n";
    };
    try {
        const padwright::cli::CliOptions options = padwright::cli::ParseArguments(args, readList);
        if (!options.help && !options.version && options.names.empty() && args.empty())
            std::abort();
        if (options.content.size < 0 || options.convert.pdfDpi < 24 || options.convert.pdfDpi > 2400)
            std::abort();
    } catch (const padwright::cli::UsageError&) {
    } catch (const padwright::Error&) {
    }
    return 0;
}
