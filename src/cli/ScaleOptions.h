#pragma once

#include "CommandLine.h"
#include "run/Shard.h"

#include <string>

namespace padwright::cli {

// "2/3": the second of three shards. Throws UsageError for anything but 1 <= K <= N.
Shard ParseShardArgument(const std::string& text);

} // namespace padwright::cli
