#include "AppIdentity.h"
#include "CliOptions.h"
#include "CliReport.h"
#include "Error.h"
#include "Verify.h"
#include "names/NameList.h"
#include "platform/Process.h"
#include "run/GenerationRun.h"

#include <iostream>

using namespace padwright;

namespace {

int Generate(const cli::CliOptions& options) {
    GenerationRun run(
        RunSettings{options.folder, options.names, options.sizes, options.content, options.convert, options.jobs});
    run.watch(&platform::WatchStopRequests());
    cli::CliReport report(options, platform::IsStandardErrorTerminal());
    return report.finish(run.run(report), platform::StopRequestExitStatus());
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
    if (options.help) {
        std::cout << cli::UsageText();
        return 0;
    }
    if (options.version) {
        std::cout << cli::VersionText();
        return 0;
    }
    for (const std::string& warning : options.warnings)
        std::cerr << "padwright-cli: " << warning << "\n";
    try {
        if (options.printNames) {
            // A dry run: the folder is neither created nor probed.
            for (const std::string& name : PlanUniqueNames(NormaliseFolder(options.folder), options.names))
                std::cout << name << '\n';
            return std::cout.flush() ? 0 : 1;
        }
        return Generate(options);
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return 1;
    }
}
