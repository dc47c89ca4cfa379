#pragma once

#include "NameRecords.h"
#include "content/ContentWriter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// A whole run described in a TOML file: a seed, a total budget and groups of files, each a folder of
// `count` files or a tree (`depth`, `fan_out`, `files_per_folder`), of some `types`, with a `size`
// (fixed, a list, or a `uniform`, `log-normal` or `pareto` distribution between `min` and `max`) and
// `exact`. The content options (`char`, `line`, `random`, `compressibility`, `convert`) hold for
// the whole plan. The same plan gives the same names, sizes and bytes on every machine: every draw
// comes from our own seeded generator.
struct Plan {
    NameRecords names;                // in the order of the groups, each file with its size and exactness
    ContentSettings content;          // the run's content with the plan's options
    std::uint64_t bytes = 0;          // the planned sizes added up: at most the total
    std::vector<std::string> dropped; // what the total left out, one line per group: "tree: 7 files (1.2 MiB)"
};

// Reads the text of a plan, named fileName in messages, over the content options given elsewhere
// (base). Throws Error naming the file, the line and the key of what is wrong, before anything is
// written: a key it does not know, a size that does not parse, min above max, a total below the
// plan's first file, no group.
Plan ParsePlan(std::string_view text, const std::string& fileName, const ContentSettings& base);

} // namespace padwright
