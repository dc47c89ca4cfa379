#pragma once

#include "ExitStatus.h"

#include <string>
#include <vector>

namespace padwright::cli {

// padwright-cli manifest merge A B ...: prints the manifest of the whole run that the manifests of its
// shards make, in their form.
ExitStatus RunManifestCommand(const std::vector<std::string>& args);

} // namespace padwright::cli
