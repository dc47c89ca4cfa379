#include "CliReport.h"

#include "text/Paths.h"

#include <cstdio>
#include <iostream>

namespace padwright::cli {

void CliReport::fileStarted(std::size_t number, std::size_t count, const std::filesystem::path& path) {
    std::lock_guard lock(m_mutex);
    m_count = count;
    m_inFlight[number].name = PathUtf8(path.filename());
}

void CliReport::progress(std::size_t number, std::uint64_t done, std::uint64_t total) {
    if (!m_progress)
        return;
    std::lock_guard lock(m_mutex);
    const auto it = m_inFlight.find(number);
    if (it == m_inFlight.end())
        return;
    it->second.done = done;
    it->second.total = total;
    // Once the run has taken more than a moment, a few times a second, for the first file in flight.
    const auto now = Clock::now();
    if (now - m_started < std::chrono::milliseconds(500) || now - m_lastShown < std::chrono::milliseconds(200))
        return;
    m_lastShown = now;
    const auto& [first, file] = *m_inFlight.begin();
    std::fprintf(stderr, "\r\033[K%s", ProgressText(file.name, file.done, file.total, first, m_count).c_str());
    m_shown = true;
}

void CliReport::clearLocked() {
    if (m_shown)
        std::fputs("\r\033[K", stderr);
    m_shown = false;
}

void CliReport::fileFinished(const FileReport& file) {
    std::lock_guard lock(m_mutex);
    m_inFlight.erase(file.number);
    clearLocked();
    std::cout << PathUtf8(file.path) << std::endl;
}

int CliReport::finish(const RunSummary& summary, int stopStatus) {
    std::lock_guard lock(m_mutex);
    clearLocked();
    const TargetFolder& target = summary.target;
    auto removedText = [&summary] {
        std::string text;
        for (const auto& path : summary.removed)
            text += (text.empty() ? "\"" : ", \"") + PathUtf8(path) + "\"";
        return text;
    };
    switch (summary.outcome) {
    case RunSummary::Outcome::FolderProblem:
        if (target.status == TargetFolder::Status::CreateFailed || target.status == TargetFolder::Status::CreateError)
            std::cerr << "padwright-cli: cannot create folder \"" << target.folder << "\": " << target.message << "\n";
        else
            std::cerr << "padwright-cli: " << target.problem() << " " << target.folder << "\n";
        return 1;
    case RunSummary::Outcome::Failed:
        std::cerr << "padwright-cli: " << WithFullStop(summary.failure->what()) << "\n";
        if (!summary.removed.empty())
            std::cerr << "padwright-cli: removed what was started after it: " << removedText() << "\n";
        return 1;
    case RunSummary::Outcome::Stopped:
        std::cerr << "padwright-cli: stopped; " << summary.files.size() << " file(s) written and kept";
        if (!summary.removed.empty())
            std::cerr << "; " << removedText() << (summary.removed.size() == 1 ? " was" : " were")
                      << " cut short and removed";
        std::cerr << "\n";
        return stopStatus;
    case RunSummary::Outcome::Completed:
        break;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", summary.elapsedMs / 1000.0);
    std::cerr << "Elapsed Time: " << seconds << " seconds";
    if (!summary.files.empty())
        std::cerr << " (" << summary.files.size() << " file(s) saved to " << target.folder << ")";
    std::cerr << "\n";
    return 0;
}

} // namespace padwright::cli
