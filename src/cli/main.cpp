#include "AppIdentity.h"
#include "CliOptions.h"
#include "CliReport.h"
#include "Error.h"
#include "StandardOutput.h"
#include "Verify.h"
#include "names/NameList.h"
#include "platform/Process.h"
#include "run/GenerationRun.h"

#include <iostream>

using namespace padwright;

namespace {

// Writes text to standard output: 0, or 1 with a message when it cannot be written.
int Print(const std::vector<std::string>& lines) {
    cli::StandardOutput out;
    for (const std::string& line : lines)
        out.write(line);
    if (out.flush())
        return 0;
    std::cerr << "padwright-cli: " << out.failure() << "\n";
    return 1;
}

int Generate(const cli::CliOptions& options) {
    RunSettings settings{options.folder,  options.names, options.sizes, options.content,
                         options.convert, options.jobs,  options.modes, options.pastLimit};
    cli::CliReport report(options, settings, platform::IsStandardErrorTerminal());
    GenerationRun run(std::move(settings));
    run.watch(&platform::WatchStopRequests());
    const RunSummary summary = run.run(report);
    // Only once the run has ended: the request that stopped it is known then.
    return report.finish(summary, platform::StopRequestExitStatus());
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "verify")
        return cli::RunVerify(std::vector<std::string>(args.begin() + 1, args.end()));
    cli::CliOptions options;
    try {
        options = cli::ParseArguments(args);
    } catch (const cli::UsageError& e) {
        std::cerr << "padwright-cli: " << e.message << "\nTry 'padwright-cli --help' for more information.\n";
        return 2;
    } catch (const std::exception& e) { // a name list that cannot be read, or no memory for it
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return 1;
    }
    if (options.help)
        return Print({cli::UsageText()});
    if (options.version)
        return Print({cli::VersionText()});
    for (const std::string& warning : options.warnings)
        std::cerr << "padwright-cli: " << warning << "\n";
    try {
        if (options.printNames) {
            // A dry run: the folder is neither created nor probed.
            std::vector<std::string> names = PlanUniqueNames(NormaliseFolder(options.folder), options.names);
            for (std::string& name : names)
                name += options.nullSeparated ? '\0' : '\n';
            return Print(names);
        }
        return Generate(options);
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return 1;
    }
}
