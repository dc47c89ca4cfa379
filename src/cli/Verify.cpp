#include "Verify.h"

#include "Error.h"
#include "run/Manifest.h"
#include "text/Paths.h"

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
            std::cout << kVerifyUsage;
            return 0;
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
    std::size_t ok = 0, missing = 0, wrongSize = 0, changed = 0, unreadable = 0;
    VerifyManifest(manifest, root, haveSizes, [&](const VerifyResult& r) {
        switch (r.state) {
        case VerifyResult::State::Ok:
            ++ok;
            break;
        case VerifyResult::State::Missing:
            ++missing;
            std::cout << "missing: " << r.entry.path << "\n";
            break;
        case VerifyResult::State::WrongSize:
            ++wrongSize;
            std::cout << "wrong size: " << r.entry.path << " (" << r.actualSize << " bytes, expected " << r.entry.size
                      << ")\n";
            break;
        case VerifyResult::State::Changed:
            ++changed;
            std::cout << "changed: " << r.entry.path << "\n";
            break;
        case VerifyResult::State::Unreadable:
            ++unreadable;
            std::cout << "unreadable: " << r.entry.path << " (" << r.reason << ")\n";
            break;
        }
    });
    const std::size_t total = manifest.entries.size();
    std::cout << total << (total == 1 ? " file" : " files") << " checked: " << ok << " OK, " << missing << " missing, "
              << wrongSize << " of the wrong size, " << changed << " changed";
    if (unreadable)
        std::cout << ", " << unreadable << " unreadable";
    std::cout << ".\n";
    if (!manifest.complete)
        std::cerr << "padwright-cli: verify: warning: the run that wrote this manifest did not complete\n";
    std::cout.flush();
    return ok == total && std::cout ? 0 : 1;
}

} // namespace padwright::cli
