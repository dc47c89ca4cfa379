/*
 * Cuts the name list of a run into shards and joins the manifests of the shards into one.
 * NamesOfShard gives each shard its own stretch of the list, with repeated names numbered as the
 * whole run would number them. MergeManifests reads the shard setting of each manifest, checks
 * that the other settings agree, puts the manifests in shard order and appends their entries.
 * Differing settings or shard counts are thrown as an Error naming both manifests.
 */
#include "Shard.h"

#include "Error.h"
#include "formats/FormatTable.h"
#include "names/NameList.h"
#include "names/UniqueName.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <unordered_set>

namespace padwright {
namespace {

constexpr const char* kShardSetting = "shard";

// The "K/N" of a manifest's shard setting, or nothing where it has none.
std::optional<Shard> ShardOf(const Manifest& manifest, const std::string& name) {
    for (const auto& [key, value] : manifest.settings) {
        if (key != kShardSetting)
            continue;
        Shard shard;
        const std::size_t slash = value.find('/');
        const char* end = value.data() + value.size();
        // from_chars must stop exactly at the slash and at the end, so "2/3x" is refused; so are
        // "0/3" and "4/3", as K runs from 1 to N.
        if (slash == std::string::npos ||
            std::from_chars(value.data(), value.data() + slash, shard.index).ptr != value.data() + slash ||
            std::from_chars(value.data() + slash + 1, end, shard.count).ptr != end || shard.index < 1 ||
            shard.index > shard.count)
            throw Error("The manifest \"" + name + "\" has the shard \"" + value + "\", which is no K/N.");
        return shard;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> WithoutShard(std::vector<std::pair<std::string, std::string>> s) {
    std::erase_if(s, [](const auto& setting) { return setting.first == kShardSetting; });
    return s;
}

} // namespace

ShardNames NamesOfShard(const NameRecords& names, Shard shard) {
    if (shard.whole())
        return {names, 0}; // numbered as always, against the folder's own files
    // Positions count the non-blank names only, so blank lines do not shift the shares.
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!IsBlankLine(names[i].name))
            kept.push_back(i);
    const std::size_t n = kept.size();
    // Rounding down at both ends makes one shard end where the next begins: 10 names in 3 shards
    // give 0 to 3, 3 to 6 and 6 to 10, the end left out. index must be at least 1, as the
    // subtraction is unsigned.
    const std::size_t begin = (shard.index - 1) * n / shard.count;
    const std::size_t end = shard.index * n / shard.count;
    ShardNames out;
    out.first = begin;
    // The names the whole run takes, numbered as it numbers names it meets twice.
    std::unordered_set<std::string> taken;
    const auto key = [](std::string_view line) {
        try {
            return NameInFolder("/", line);
        } catch (const std::exception&) {
            return std::string(line); // the run refuses it as it refuses it whole
        }
    };
    // Starts at 0 and not at begin, because earlier names decide the numbering: with a.txt, b.txt,
    // a.txt, c.txt in 2 shards, the second shard finds a.txt taken and gives its own the name "a
    // (2).txt".
    for (std::size_t k = 0; k < end; ++k) {
        NameRecord item = names[kept[k]];
        const std::string name = FirstFreeName(
            item.name, [&](const std::string& candidate) { return taken.count(key(candidate)) > 0; },
            ExtensionLengthOf);
        taken.insert(key(name));
        if (k >= begin) {
            item.name = name;
            out.names.push_back(item);
        }
    }
    return out;
}

// names runs parallel to manifests, one for each, and serves the messages only.
Manifest MergeManifests(const std::vector<Manifest>& manifests, const std::vector<std::string>& names) {
    if (manifests.empty())
        throw Error("No manifest to merge.");
    std::vector<std::size_t> order(manifests.size());
    std::vector<std::optional<Shard>> shards;
    for (std::size_t i = 0; i < manifests.size(); ++i) {
        order[i] = i;
        shards.push_back(ShardOf(manifests[i], names[i]));
    }
    const auto settings = WithoutShard(manifests[0].settings);
    for (std::size_t i = 1; i < manifests.size(); ++i) {
        if (shards[i].has_value() != shards[0].has_value())
            throw Error("The manifests \"" + names[0] + "\" and \"" + names[i] +
                        "\" cannot be merged: one is of a shard of a run and the other is not.");
        if (shards[i] && shards[i]->count != shards[0]->count)
            throw Error("The manifests \"" + names[0] + "\" and \"" + names[i] + "\" are of runs split in " +
                        std::to_string(shards[0]->count) + " and in " + std::to_string(shards[i]->count) + " shards.");
        const auto other = WithoutShard(manifests[i].settings);
        // The pairs are compared in their order, so the same settings in another order count as
        // different; the message then says just "settings", as it does for a setting only the
        // later manifest has.
        if (other == settings)
            continue;
        // Name the first setting that differs.
        std::string what = "settings";
        for (const auto& setting : settings) {
            const auto it =
                std::find_if(other.begin(), other.end(), [&](const auto& o) { return o.first == setting.first; });
            if (it == other.end() || it->second != setting.second) {
                what = "\"" + setting.first + "\" (" + setting.second + " and " +
                       (it == other.end() ? std::string("none") : it->second) + ")";
                break;
            }
        }
        throw Error("The manifests \"" + names[0] + "\" and \"" + names[i] + "\" were made with different " + what +
                    ".");
    }
    bool complete = true;
    // Looking at the first is enough, as the loop above refused a mix.
    if (shards[0]) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return shards[a]->index < shards[b]->index; });
        // Once sorted, equal shard numbers are neighbours, so one pass finds a repeat.
        for (std::size_t i = 1; i < order.size(); ++i)
            if (shards[order[i]]->index == shards[order[i - 1]]->index)
                throw Error("The manifests \"" + names[order[i - 1]] + "\" and \"" + names[order[i]] +
                            "\" are both of shard " + shards[order[i]]->text() + ".");
        // The numbers now differ and lie between 1 and N, so N manifests mean that every shard is
        // there: 1/3 and 3/3 alone are 2 of 3, not complete.
        complete = order.size() == shards[0]->count;
    }
    Manifest merged;
    merged.folder = manifests[0].folder;
    merged.settings = settings;
    std::unordered_set<std::string> paths;
    for (const std::size_t i : order) {
        complete = complete && manifests[i].complete;
        for (const ManifestEntry& entry : manifests[i].entries) {
            if (!paths.insert(entry.path).second)
                throw Error("The manifests list \"" + entry.path + "\" twice; \"" + names[i] +
                            "\" is not of another shard of the same run.");
            merged.entries.push_back(entry);
        }
    }
    merged.complete = complete;
    return merged;
}

} // namespace padwright
