#pragma once

#include "CliOptions.h"
#include "run/GenerationRun.h"
#include "run/RunChecksums.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace padwright::cli {

// How padwright-cli shows a run: each finished file on standard output as it is settled (in list
// order) as a path, a checksum and path, or a JSON object; a progress line on a terminal; at the end
// the elapsed time or what went wrong, and the manifest when one is asked for.
class CliReport : public RunObserver {
public:
    CliReport(const CliOptions& options, bool progressOnTerminal);

    void fileStarted(std::size_t number, std::size_t count, const std::filesystem::path& path) override;
    void progress(std::size_t number, std::uint64_t done, std::uint64_t total) override;
    void fileFinished(const FileReport& file) override;

    // Finishes the files still being hashed, writes the manifest, prints the end of the run and
    // returns the exit status: 0 done, 1 a failure, stopStatus stopped.
    int finish(const RunSummary& summary, int stopStatus);

private:
    using Clock = std::chrono::steady_clock;
    struct InFlight {
        std::string name;
        std::uint64_t done = 0, total = 0;
    };
    void clearLocked();
    void printLocked(const FileReport& file, const FileDigest* digest);
    void hashed(const FileReport& file, const FileDigest* digest, const std::string& error);
    int endLocked(const RunSummary& summary, int status);

    const CliOptions& m_options;
    const bool m_progress;
    std::mutex m_mutex;
    std::size_t m_count = 0;
    std::map<std::size_t, InFlight> m_inFlight; // by number: the first is the one shown
    Clock::time_point m_started = Clock::now();
    Clock::time_point m_lastShown{};
    bool m_shown = false;

    std::optional<RunChecksums> m_checksums; // last: it calls back into the members above
};

} // namespace padwright::cli
