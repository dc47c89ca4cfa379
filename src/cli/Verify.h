#pragma once

#include <string>
#include <vector>

namespace padwright::cli {

// padwright-cli verify MANIFEST [--folder DIR]: re-hashes every file the manifest lists and prints
// one line per file that is missing, of the wrong size, changed or unreadable, then a summary.
// args are the arguments after "verify". Returns the exit status: 0 all hold, 1 otherwise, 2 usage.
int RunVerify(const std::vector<std::string>& args);

extern const char* const kVerifyUsage;

} // namespace padwright::cli
