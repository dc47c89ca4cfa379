#pragma once

#include "Manifest.h"
#include "NameRecords.h"

#include <cstddef>
#include <string>
#include <vector>

namespace padwright {

// The K-th of N parts of a run, so that N machines together write the files of one run.
struct Shard {
    std::size_t index = 1; // K, from 1
    std::size_t count = 1; // N
    bool whole() const noexcept { return count <= 1; }
    std::string text() const { return std::to_string(index) + "/" + std::to_string(count); }
};

// The names of one shard of a run: the non-blank names from position floor((K-1)n/N) up to
// floor(Kn/N), so that the shards hold every name once and in list order. A name the list holds
// twice is numbered as one run into an empty folder numbers it ("a (2).txt"), so that no two shards
// write the same name. first: the position in the whole run of the shard's first name, from which
// its files' random seeds count. The whole run (1/1) is the names as they are.
struct ShardNames {
    NameRecords names;
    std::size_t first = 0;
};
ShardNames NamesOfShard(const NameRecords& names, Shard shard);

// The manifest of the whole run from the manifests of its shards (each with the setting "shard"
// K/N), in the order of their shards, without that setting; complete only when every shard is
// there and complete. Manifests without a "shard" setting are joined in the order given. Throws
// Error when they differ in any other setting, repeat a shard or a path, or mix sharded and not.
Manifest MergeManifests(const std::vector<Manifest>& manifests, const std::vector<std::string>& names);

} // namespace padwright
