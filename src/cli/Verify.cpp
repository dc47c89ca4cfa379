#include "Verify.h"

#include "CommandLine.h"
#include "Error.h"
#include "Paths.h"
#include "StandardOutput.h"
#include "run/Manifest.h"

#include <iostream>

namespace padwright::cli {

const char* const kVerifyUsage = "Usage: padwright-cli verify MANIFEST [--folder DIR]\n"
                                 "Re-hash the files a manifest (.json, .csv or .sha256) lists and report those that\n"
                                 "are missing, of another size or changed. DIR defaults to the manifest's folder.\n";

namespace {

// Wrong usage of verify: the message, the usage, and Usage.
ExitStatus VerifyUsageError(const std::string& message) {
    std::cerr << "padwright-cli: verify: " << message << "\n" << kVerifyUsage;
    return ExitStatus::Usage;
}

} // namespace

ExitStatus RunVerify(const std::vector<std::string>& args) {
    const QCommandLineOption help{{"h", "help"}};
    const QCommandLineOption folderOption{{"f", "folder"}, {}, "DIR"};
    QCommandLineParser parser;
    parser.addOption(help);
    parser.addOption(folderOption);
    try {
        ParseCommandLine(parser, args); // the forms the run takes: "--folder DIR", "-fDIR" ...
    } catch (const UsageError& e) {
        return VerifyUsageError(e.message);
    }
    if (parser.isSet(help)) {
        StandardOutput out;
        out.write(kVerifyUsage);
        if (out.flush())
            return ExitStatus::Done;
        std::cerr << "padwright-cli: verify: " << out.failure() << "\n";
        return ExitStatus::Failed;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return VerifyUsageError("no manifest given");
    if (positional.size() > 1)
        return VerifyUsageError("one manifest at a time");
    const std::string manifestPath = Bytes(positional.first());
    const bool haveFolder = parser.isSet(folderOption);
    const std::string folder = Bytes(parser.value(folderOption));
    const std::filesystem::path path = Utf8Path(manifestPath);
    Manifest manifest;
    try {
        manifest = LoadManifest(path);
    } catch (const Error& e) {
        std::cerr << "padwright-cli: verify: " << e.what() << "\n";
        return ExitStatus::Failed;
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
        return ExitStatus::Failed;
    }
    return ok == total ? ExitStatus::Done : ExitStatus::Failed;
}

} // namespace padwright::cli
