#pragma once

#include "ExitStatus.h"

#include <string>
#include <vector>

namespace padwright::cli {

// padwright-cli suite upload|names ...: writes a test suite and its manifest.
ExitStatus RunSuiteCommand(const std::vector<std::string>& args);

} // namespace padwright::cli
