#pragma once

#include "CliOptions.h"
#include "ExitStatus.h"
#include "StandardOutput.h"
#include "run/FilesInFlight.h"
#include "run/GenerationRun.h"
#include "run/RunOutputs.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace padwright::cli {

// How padwright-cli shows a run: each finished file on standard output as it is settled (in list
// order) as a path, a checksum and path, or a JSON object; a progress line on a terminal; at the end
// the elapsed time or what went wrong, and the manifest when one is asked for. Standard output that
// cannot be written does not stop the run: its files are written, and the run ends with status 1.
class CliReport : public RunObserver {
public:
    // settings: the run's, which its manifest records.
    CliReport(const CliOptions& options, const RunSettings& settings, bool progressOnTerminal);

    void runStarted(std::size_t count, std::uint64_t bytes) override;
    void fileStarted(std::size_t number, std::size_t count, const std::filesystem::path& path,
                     std::uint64_t size) override;
    void progress(std::size_t number, std::uint64_t done, std::uint64_t total) override;
    void converting(std::size_t number) override;
    void fileWritten(std::size_t number) override;
    void fileFinished(const FileReport& file) override;
    void fileSetAside(std::size_t number) override;

    // Finishes the files still being hashed, writes the manifest, prints the end of the run and
    // returns the exit status: Done, Failed, or stopStatus when the run was stopped.
    ExitStatus finish(const RunSummary& summary, ExitStatus stopStatus);

private:
    using Clock = std::chrono::steady_clock;
    void clearLocked();
    void printLocked(const FileReport& file, const FileDigest* digest);
    void flushDueLocked();
    void hashed(const FileReport& file, const FileDigest* digest, const std::string& error);
    ExitStatus endLocked(const RunSummary& summary, ExitStatus status);

    const CliOptions& m_options;
    const bool m_progress;
    StandardOutput m_out;
    std::mutex m_mutex;
    FilesInFlight m_inFlight;
    Clock::time_point m_started = Clock::now();
    Clock::time_point m_lastShown{};
    bool m_shown = false;
    Clock::time_point m_lastFlushed{};
    std::atomic<bool> m_held{false}; // standard output holds what no reader has seen yet

    std::optional<RunOutputs> m_outputs; // last: it calls back into the members above
};

} // namespace padwright::cli
