#pragma once

#include "CommandLine.h"
#include "content/ContentWriter.h"
#include "run/Plan.h"
#include "run/Shard.h"

#include <string>

namespace padwright::cli {

// "2/3": the second of three shards. Throws UsageError for anything but 1 <= K <= N.
Shard ParseShardArgument(const std::string& text);

// The plan in the file, over the content options of the command line, and the SHA-256 of its text.
// Throws UsageError for a plan that is wrong, Error for a file that cannot be read.
struct PlanFile {
    Plan plan;
    std::string sha256;
};
PlanFile ReadPlanArgument(const std::string& path, const ContentSettings& base);

} // namespace padwright::cli
