#pragma once

#include "run/GenerationRun.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace padwright::cli {

// How padwright-cli shows a run: each finished path on standard output as it is settled (in list
// order), a progress line on a terminal, and at the end the elapsed time or what went wrong.
class CliReport : public RunObserver {
public:
    explicit CliReport(bool progressOnTerminal) : m_progress(progressOnTerminal) {}

    void fileStarted(std::size_t number, std::size_t count, const std::filesystem::path& path) override;
    void progress(std::size_t number, std::uint64_t done, std::uint64_t total) override;
    void fileFinished(const FileReport& file) override;

    // Prints the end of the run and returns the exit status: 0 done, 1 a failure, stopStatus stopped.
    int finish(const RunSummary& summary, int stopStatus);

private:
    using Clock = std::chrono::steady_clock;
    struct InFlight {
        std::string name;
        std::uint64_t done = 0, total = 0;
    };
    void clearLocked();

    const bool m_progress;
    std::mutex m_mutex;
    std::size_t m_count = 0;
    std::map<std::size_t, InFlight> m_inFlight; // by number: the first is the one shown
    Clock::time_point m_started = Clock::now();
    Clock::time_point m_lastShown{};
    bool m_shown = false;
};

} // namespace padwright::cli
