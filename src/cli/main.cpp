#include "AppIdentity.h"
#include "CliOptions.h"
#include "Error.h"
#include "content/Generation.h"
#include "names/NameList.h"
#include "platform/Platform.h"
#include "text/Paths.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

using namespace padwright;

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnInterrupt(int) {
    g_stop.store(true);
}

void InstallInterruptHandler() {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sa.sa_flags = SA_RESETHAND; // a second Ctrl-C ends the process at once
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::string HumanBytes(std::uint64_t n) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double v = double(n);
    int u = 0;
    while (v >= 1024 && u < 4) {
        v /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
    return buf;
}

// Progress on a terminal, once a file has taken more than a moment.
class ProgressLine {
public:
    explicit ProgressLine(bool enabled) : m_enabled(enabled) {}
    void start(const std::string& name) {
        m_name = name;
        m_started = Clock::now();
        m_last = m_started;
    }
    void update(std::uint64_t done, std::uint64_t total) {
        if (!m_enabled)
            return;
        const auto now = Clock::now();
        if (now - m_started < std::chrono::milliseconds(500) || now - m_last < std::chrono::milliseconds(200))
            return;
        m_last = now;
        const int percent = total ? int(done * 100 / total) : 100;
        std::fprintf(stderr, "\r\033[K%s: %3d%% (%s of %s)", m_name.c_str(), percent, HumanBytes(done).c_str(),
                     HumanBytes(total).c_str());
        m_shown = true;
    }
    void clear() {
        if (m_shown)
            std::fputs("\r\033[K", stderr);
        m_shown = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool m_enabled;
    bool m_shown = false;
    std::string m_name;
    Clock::time_point m_started, m_last;
};

int Generate(const cli::CliOptions& options) {
    const TargetFolder target = PrepareTargetFolder(options.folder);
    switch (target.status) {
    case TargetFolder::Status::Ready:
        break;
    case TargetFolder::Status::CreateFailed:
    case TargetFolder::Status::CreateError:
        std::cerr << "padwright-cli: cannot create folder \"" << target.folder << "\": " << target.message << "\n";
        return 1;
    case TargetFolder::Status::Invalid:
        std::cerr << "padwright-cli: Invalid directory! " << target.folder << "\n";
        return 1;
    case TargetFolder::Status::NotWritable:
        std::cerr << "padwright-cli: Cannot write to directory! " << target.folder << "\n";
        return 1;
    }

    ProgressLine progress(::isatty(STDERR_FILENO) != 0);
    RunControl control;
    control.cancel = &g_stop;
    control.progress = [&progress](std::uint64_t done, std::uint64_t total) { progress.update(done, total); };

    std::uint64_t written = 0;
    const std::uint32_t start = platform::TickCount();
    for (const std::string& name : options.names) {
        if (IsBlankLine(name))
            continue;
        progress.start(name);
        try {
            const auto path = GenerateFile(target.folder + name, options.content, options.convert, control,
                                           target.folder);
            progress.clear();
            std::cout << PathUtf8(path) << std::endl;
            ++written;
        } catch (const Cancelled& stopped) {
            progress.clear();
            std::cerr << "padwright-cli: stopped; " << written << " file(s) written; \"" << PathUtf8(stopped.path())
                      << "\" was cut short\n";
            return 130;
        } catch (const Error& e) {
            progress.clear();
            std::cerr << "padwright-cli: " << WithFullStop(e.what()) << "\n";
            return 1;
        }
        if (g_stop.load()) {
            std::cerr << "padwright-cli: stopped; " << written << " file(s) written\n";
            return 130;
        }
    }
    const std::uint32_t elapsed = platform::TickCount() - start;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", elapsed / 1000.0);
    std::cerr << "Elapsed Time: " << seconds << " seconds";
    if (written > 0)
        std::cerr << " (" << written << " file(s) saved to " << target.folder << ")";
    std::cerr << "\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> args(argv + 1, argv + argc);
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
        InstallInterruptHandler();
        return Generate(options);
    } catch (const std::exception& e) {
        std::cerr << "padwright-cli: " << WithFullStop(MessageOf(e)) << "\n";
        return 1;
    }
}
