#pragma once

#include "ExitStatus.h"

#include <string>
#include <vector>

namespace padwright::cli {

// padwright-cli verify MANIFEST [--folder DIR]: re-hashes every file the manifest lists and prints
// one line per file that is missing, of the wrong size, changed or unreadable, then a summary.
// args are the arguments after "verify". Returns Done when all hold, Failed otherwise, Usage for
// wrong usage.
ExitStatus RunVerify(const std::vector<std::string>& args);

extern const char* const kVerifyUsage;

} // namespace padwright::cli
