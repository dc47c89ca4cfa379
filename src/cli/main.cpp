#include "AppIdentity.h"
#include "CliOptions.h"
#include "CliReport.h"
#include "Error.h"
#include "ExitStatus.h"
#include "ManifestMerge.h"
#include "OutputSink.h"
#include "Paths.h"
#include "Serve.h"
#include "StandardOutput.h"
#include "Suite.h"
#include "Verify.h"
#include "formats/FormatTable.h"
#include "names/NameList.h"
#include "platform/ByteSink.h"
#include "platform/Process.h"
#include "run/GenerationRun.h"

#include <iostream>
#include <optional>

using namespace padwright;

namespace {

// Writes text to standard output: Done, or Failed with a message when it cannot be written.
cli::ExitStatus Print(const std::string& text) {
    cli::StandardOutput out;
    out.write(text);
    if (out.flush())
        return cli::ExitStatus::Done;
    std::cerr << "padwright-cli: " << out.failure() << "\n";
    return cli::ExitStatus::Failed;
}

// The dry run: the folder is neither created nor probed. Each path is printed as it is planned; a
// name the run would refuse ends it there, as it ends the run.
cli::ExitStatus PrintNames(const cli::CliOptions& options) {
    cli::StandardOutput out;
    const char end = options.nullSeparated ? '\0' : '\n';
    std::optional<std::string> refusal;
    try {
        UniqueNamePlan plan(NormaliseFolder(options.folder), ExtensionLengthOf);
        const ShardNames shard = NamesOfShard(options.names, options.shard);
        for (const NameRecord& item : shard.names)
            if (const std::optional<std::string> name = plan.next(item.name)) {
                out.write(*name);
                out.write(end);
            }
    } catch (const std::exception& e) {
        refusal = MessageOf(e);
    }
    const bool printed = out.flush();
    if (refusal)
        std::cerr << "padwright-cli: " << WithFullStop(*refusal) << "\n";
    if (!printed)
        std::cerr << "padwright-cli: " << out.failure() << "\n";
    return refusal || !printed ? cli::ExitStatus::Failed : cli::ExitStatus::Done;
}

cli::ExitStatus Generate(const cli::CliOptions& options) {
    // The files of a stream without a folder are made in a scratch folder, each emptied once sent.
    const std::unique_ptr<cli::OutputSink> sink = cli::MakeOutputSink(options);
    std::optional<cli::ScratchFolder> scratch;
    if (sink && !options.folderGiven)
        scratch.emplace();
    const std::string folder = scratch ? PathUtf8(scratch->path()) : options.folder;
    ShardNames shard = NamesOfShard(options.names, options.shard);
    RunSettings settings{folder, std::move(shard.names), options.content, options.convert, options.jobs, shard.first};
    // Unless it is to be kept in a folder too, a file written straight through goes to standard output as it
    // is made, with no bytes on the disk; the others are sent from the scratch folder.
    if (options.stream.toStandardOutput && scratch)
        settings.stream = &platform::StandardOutputSink();
    cli::CliReport report(options, settings, platform::IsStandardErrorTerminal());
    GenerationRun run(std::move(settings));
    run.watch(&platform::WatchStopRequests());
    RunSummary summary;
    if (sink) {
        cli::SinkObserver observer(*sink, report, run, Utf8Path(folder), scratch.has_value());
        summary = run.run(observer);
        if (observer.failure()) {
            summary.outcome = RunSummary::Outcome::Failed;
            summary.failure = observer.failure();
        }
        sink->finish(summary.outcome == RunSummary::Outcome::Completed);
        if (scratch) { // what the end of the run names, as the stream holds it
            summary.target.folder = sink->where();
            for (FileReport& file : summary.files)
                file.path = file.path.lexically_relative(scratch->path());
            for (std::filesystem::path& path : summary.removed)
                path = path.lexically_relative(scratch->path());
        }
    } else {
        summary = run.run(report);
    }
    // Only once the run has ended: the request that stopped it is known then.
    return report.finish(summary, platform::LastStopRequest() == platform::StopRequest::Terminate
                                      ? cli::ExitStatus::Terminated
                                      : cli::ExitStatus::Interrupted);
}

cli::ExitStatus Main(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "verify")
        return cli::RunVerify(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "serve")
        return cli::RunServe(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "suite")
        return cli::RunSuiteCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!args.empty() && args[0] == "manifest")
        return cli::RunManifestCommand(std::vector<std::string>(args.begin() + 1, args.end()));
    cli::CliOptions options;
    try {
        options = cli::ParseArguments(args);
    } catch (const cli::UsageError& e) {
        std::cerr << "padwright-cli: " << e.message << "\nTry 'padwright-cli --help' for more information.\n";
        return cli::ExitStatus::Usage;
    } catch (const std::exception& e) { // a name list that cannot be read, or no memory for it
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return cli::ExitStatus::Failed;
    }
    if (options.help)
        return Print(cli::UsageText());
    if (options.version)
        return Print(cli::VersionText());
    for (const std::string& warning : options.warnings)
        std::cerr << "padwright-cli: " << warning << "\n";
    if (options.printNames)
        return PrintNames(options);
    try {
        return Generate(options);
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return cli::ExitStatus::Failed;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    return int(Main(std::vector<std::string>(argv + 1, argv + argc)));
}
