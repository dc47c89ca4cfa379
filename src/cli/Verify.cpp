#include "Verify.h"

#include "Error.h"
#include "Paths.h"
#include "StandardOutput.h"
#include "run/Manifest.h"

#include <iostream>

namespace padwright::cli {

const char* const kVerifyUsage = "Usage: padwright-cli verify MANIFEST [--folder DIR]\n"
                                 "Re-hash the files a manifest (.json, .csv or .sha256) lists and report those that\n"
                                 "are missing, of another size or changed. DIR defaults to the manifest's folder.\n";

int RunVerify(const std::vector<std::string>& args) {
    std::string manifestPath, folder;
    bool haveFolder = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-h" || a == "--help") {
            StandardOutput out;
            out.write(kVerifyUsage);
            if (out.flush())
                return 0;
            std::cerr << "padwright-cli: verify: " << out.failure() << "\n";
            return 1;
        }
        if (a == "-f" || a == "--folder") {
            if (i + 1 == args.size()) {
                std::cerr << "padwright-cli: verify: missing value after '" << a << "'\n";
                return 2;
            }
            folder = args[++i];
            haveFolder = true;
        } else if (a.rfind("--folder=", 0) == 0) {
            folder = a.substr(9);
            haveFolder = true;
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << "padwright-cli: verify: unknown option \"" << a << "\"\n" << kVerifyUsage;
            return 2;
        } else if (manifestPath.empty()) {
            manifestPath = a;
        } else {
            std::cerr << "padwright-cli: verify: one manifest at a time\n" << kVerifyUsage;
            return 2;
        }
    }
    if (manifestPath.empty()) {
        std::cerr << "padwright-cli: verify: no manifest given\n" << kVerifyUsage;
        return 2;
    }
    const std::filesystem::path path = Utf8Path(manifestPath);
    Manifest manifest;
    try {
        manifest = LoadManifest(path);
    } catch (const Error& e) {
        std::cerr << "padwright-cli: verify: " << e.what() << "\n";
        return 1;
    }
    const std::filesystem::path root =
        haveFolder ? Utf8Path(folder) : (path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
    const bool haveSizes = ManifestFormatFor(path) != ManifestFormat::Sha256;
    std::size_t ok = 0, missing = 0, wrongSize = 0, changed = 0, unreadable = 0, outside = 0;
    StandardOutput out;
    const auto report = [&out](const std::string& line) {
        out.write(line);
        out.write('\n');
    };
    VerifyManifest(manifest, root, haveSizes, [&](const VerifyResult& r) {
        switch (r.state) {
        case VerifyResult::State::Ok:
            ++ok;
            break;
        case VerifyResult::State::Missing:
            ++missing;
            report("missing: " + r.entry.path);
            break;
        case VerifyResult::State::WrongSize:
            ++wrongSize;
            report("wrong size: " + r.entry.path + " (" + std::to_string(r.actualSize) + " bytes, expected " +
                   std::to_string(r.entry.size) + ")");
            break;
        case VerifyResult::State::Changed:
            ++changed;
            report("changed: " + r.entry.path);
            break;
        case VerifyResult::State::Unreadable:
            ++unreadable;
            report("unreadable: " + r.entry.path + " (" + r.reason + ")");
            break;
        case VerifyResult::State::Outside:
            ++outside;
            report("outside the folder: " + r.entry.path + " (" + r.reason + ")");
            break;
        }
    });
    const std::size_t total = manifest.entries.size();
    std::string summary = std::to_string(total) + (total == 1 ? " file" : " files") +
                          " checked: " + std::to_string(ok) + " OK, " + std::to_string(missing) + " missing, " +
                          std::to_string(wrongSize) + " of the wrong size, " + std::to_string(changed) + " changed";
    if (unreadable)
        summary += ", " + std::to_string(unreadable) + " unreadable";
    if (outside)
        summary += ", " + std::to_string(outside) + " outside the folder";
    report(summary + ".");
    if (!manifest.complete)
        std::cerr << "padwright-cli: verify: warning: the run that wrote this manifest did not complete\n";
    if (!out.flush()) {
        std::cerr << "padwright-cli: verify: " << out.failure() << "\n";
        return 1;
    }
    return ok == total ? 0 : 1;
}

} // namespace padwright::cli
