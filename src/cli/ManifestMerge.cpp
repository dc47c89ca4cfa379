/*
 * Runs the manifest command: it checks the command word and the names' endings, loads each
 * manifest, merges them and prints the result. Wrong usage is found before a manifest is loaded
 * and ends with the usage text; failures while loading, merging or writing end with Failed.
 */
#include "ManifestMerge.h"

#include "Error.h"
#include "Paths.h"
#include "StandardOutput.h"
#include "run/Manifest.h"
#include "run/Shard.h"

#include <iostream>

namespace padwright::cli {
namespace {

const char* const kManifestUsage =
    "Usage: padwright-cli manifest merge MANIFEST...\n"
    "Print the one manifest of a run from the manifests of its shards (--shard K/N), in their\n"
    "form (.json, .csv or .sha256); manifests of different settings are refused.\n";

ExitStatus ManifestUsageError(const std::string& message) {
    std::cerr << "padwright-cli: manifest: " << message << "\n" << kManifestUsage;
    return ExitStatus::Usage;
}

} // namespace

ExitStatus RunManifestCommand(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "-h" || args[0] == "--help")) {
        StandardOutput out;
        out.write(kManifestUsage);
        return out.flush() ? ExitStatus::Done : ExitStatus::Failed;
    }
    if (args.empty() || args[0] != "merge")
        return ManifestUsageError(args.empty() ? "no command given" : "unknown command \"" + args[0] + "\"");
    const std::vector<std::string> names(args.begin() + 1, args.end());
    if (names.empty())
        return ManifestUsageError("merge: no manifest given");
    const std::optional<ManifestFormat> format = ManifestFormatFor(Utf8Path(names[0]));
    // The first name is checked again here on purpose: with an unknown ending its format is empty,
    // and two empty formats would compare equal, so the test for a missing format must come first.
    // "a.json b.csv" is refused at b.csv.
    for (const std::string& name : names)
        if (!ManifestFormatFor(Utf8Path(name)) || ManifestFormatFor(Utf8Path(name)) != format)
            return ManifestUsageError("merge: \"" + name +
                                      "\": the manifests must all end in one of .json, .csv "
                                      "or .sha256");
    try {
        std::vector<Manifest> manifests;
        for (const std::string& name : names)
            manifests.push_back(LoadManifest(Utf8Path(name)));
        // The whole text is made before anything is written, so a manifest that cannot be loaded
        // or merged leaves standard output empty.
        const std::string text = ManifestText(MergeManifests(manifests, names), Utf8Path(names[0]));
        StandardOutput out;
        out.write(text);
        // A failed write shows here, since write returns nothing that is checked.
        if (!out.flush()) {
            std::cerr << "padwright-cli: manifest: " << out.failure() << "\n";
            return ExitStatus::Failed;
        }
        return ExitStatus::Done;
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: manifest: " << WithFullStop(MessageOf(e)) << "\n";
        return ExitStatus::Failed;
    }
}

} // namespace padwright::cli
