#include "CliReport.h"

#include "Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <iostream>

namespace padwright::cli {

namespace {

std::string Json(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + PathUtf8(path) + "\"";
}

const char* OutcomeName(RunSummary::Outcome outcome) {
    switch (outcome) {
    case RunSummary::Outcome::Completed:
        return "completed";
    case RunSummary::Outcome::FolderProblem:
    case RunSummary::Outcome::Failed:
        return "failed";
    case RunSummary::Outcome::Stopped:
        return "stopped";
    }
    return "failed";
}

// What the manifests record: the settings of the whole run, the names of every shard among them,
// and a shard says which it is. A plan's sizes are its own: it stands for them by the digest of its text.
std::vector<std::pair<std::string, std::string>> RecordedSettings(const CliOptions& o) {
    const bool plan = !o.planSha256.empty();
    auto settings = WithMediaSettings(
        ManifestSettings(o.content, o.convert, plan ? std::vector<std::int64_t>{} : o.names.sizes(o.content.size),
                         o.names.modes(o.content.mode)),
        o.names, o.content, o.convert);
    if (plan) {
        std::erase_if(settings, [](const auto& s) { return s.first == "text_size" || s.first == "exact_size"; });
        settings.emplace(settings.begin(), "plan_sha256", o.planSha256);
    }
    if (!o.shard.whole())
        settings.emplace_back("shard", o.shard.text());
    return settings;
}

} // namespace

CliReport::CliReport(const CliOptions& options, const RunSettings& settings, bool progressOnTerminal)
    : m_options(options), m_progress(progressOnTerminal) {
    // With a checksum asked for, a file is printed once it is hashed: the hashing runs beside the writing.
    if (options.hash || !options.manifest.empty())
        m_outputs.emplace(RecordedSettings(options), settings.content,
                          [this](const FileReport& file, const FileDigest* digest, const std::string& error) {
                              hashed(file, digest, error);
                          });
}

// The files in flight are kept only for the progress line of a terminal.
void CliReport::runStarted(std::size_t count, std::uint64_t bytes) {
    if (!m_progress)
        return;
    std::lock_guard lock(m_mutex);
    m_inFlight.runStarted(count, bytes);
}

void CliReport::fileStarted(std::size_t number, std::size_t count, const std::filesystem::path& path,
                            std::uint64_t size) {
    if (!m_progress)
        return;
    std::lock_guard lock(m_mutex);
    m_inFlight.started(number, count, path, size);
}

void CliReport::fileWritten(std::size_t number) {
    if (!m_progress)
        return;
    std::lock_guard lock(m_mutex);
    m_inFlight.written(number);
}

void CliReport::converting(std::size_t number) {
    if (!m_progress)
        return;
    std::lock_guard lock(m_mutex);
    m_inFlight.converting(number);
}

void CliReport::fileSetAside(std::size_t number) {
    if (!m_progress)
        return;
    std::lock_guard lock(m_mutex);
    m_inFlight.setAside(number);
}

void CliReport::progress(std::size_t number, std::uint64_t done, std::uint64_t total) {
    if (!m_progress && !m_held.load(std::memory_order_relaxed))
        return;
    std::lock_guard lock(m_mutex);
    flushDueLocked(); // the paths held back while a long file is written
    if (!m_progress || !m_inFlight.progress(number, done, total))
        return;
    // Once the run has taken more than a moment, a few times a second: the file in flight, or the batch.
    const auto now = Clock::now();
    if (now - m_started < std::chrono::milliseconds(500) || now - m_lastShown < std::chrono::milliseconds(200))
        return;
    m_lastShown = now;
    std::fprintf(stderr, "\r\033[K%s", m_inFlight.text().c_str());
    m_shown = true;
}

void CliReport::clearLocked() {
    if (m_shown)
        std::fputs("\r\033[K", stderr);
    m_shown = false;
}

void CliReport::printLocked(const FileReport& file, const FileDigest* digest) {
    const std::string path = PathUtf8(file.path);
    // A file past a limit of its type, as meant: the format's error, and the plain text kept.
    if (!file.limit.empty())
        std::cerr << "padwright-cli: " << path << " keeps its plain text: " << WithFullStop(file.limit) << "\n";
    if (m_options.stream.takesStandardOutput()) // the file itself goes there
        return;
    if (m_options.json) {
        // What the manifest says of it, beside where it lies.
        ManifestEntry entry =
            ManifestEntryFor(file.path, file.path.parent_path(), m_options.content, file.size, {}, !file.limit.empty());
        entry.shape = file.shape;
        QJsonObject o = ManifestEntryObject(entry);
        o.insert("path", QString::fromStdString(path));
        o.insert("seconds", file.seconds);
        if (digest)
            o.insert("sha256", QString::fromStdString(digest->sha256));
        else
            o.remove("sha256");
        if (!file.limit.empty())
            o.insert("limit", QString::fromStdString(file.limit));
        m_out.write(Json(o));
        m_out.write('\n');
    } else {
        if (digest && m_options.hash) {
            m_out.write(digest->sha256);
            m_out.write("  ");
        }
        m_out.write(path);
        m_out.write(m_options.nullSeparated ? '\0' : '\n');
    }
    m_held.store(true, std::memory_order_relaxed);
    flushDueLocked();
}

void CliReport::flushDueLocked() {
    // A reader sees each file within a moment of its being settled, without a system call per file
    // in a batch of many small ones.
    const auto now = Clock::now();
    if (!m_held.load(std::memory_order_relaxed) || now - m_lastFlushed < std::chrono::milliseconds(100))
        return;
    m_out.flush();
    m_lastFlushed = now;
    m_held.store(false, std::memory_order_relaxed);
}

void CliReport::fileFinished(const FileReport& file) {
    std::lock_guard lock(m_mutex);
    if (m_progress)
        m_inFlight.finished(file.number);
    clearLocked();
    if (m_outputs)
        m_outputs->add(file);
    else
        printLocked(file, nullptr);
}

void CliReport::hashed(const FileReport& file, const FileDigest* digest, const std::string& error) {
    std::lock_guard lock(m_mutex);
    clearLocked();
    if (!digest)
        std::cerr << "padwright-cli: " << WithFullStop(error) << "\n";
    printLocked(file, digest);
}

ExitStatus CliReport::finish(const RunSummary& summary, ExitStatus stopStatus) {
    if (m_outputs) {
        m_outputs->finish(); // outside the lock: each file hashed reports under it
        m_outputs->ended(summary);
    }
    std::lock_guard lock(m_mutex);
    clearLocked();
    const TargetFolder& target = summary.target;
    auto removedText = [&summary] {
        std::string text;
        for (const auto& path : summary.removed)
            text += (text.empty() ? "" : ", ") + Quoted(path);
        return text;
    };
    switch (summary.outcome) {
    case RunSummary::Outcome::FolderProblem:
        if (target.status == TargetFolder::Status::CreateFailed || target.status == TargetFolder::Status::CreateError)
            std::cerr << "padwright-cli: cannot create folder \"" << target.folder << "\": " << target.message << "\n";
        else
            std::cerr << "padwright-cli: " << target.problem() << " " << target.folder << "\n";
        return ExitStatus::Failed;
    case RunSummary::Outcome::Failed:
        std::cerr << "padwright-cli: " << WithFullStop(summary.failure->what()) << "\n";
        if (!summary.removed.empty())
            std::cerr << "padwright-cli: removed what was started after it: " << removedText() << "\n";
        // A file too small for the damage asked of it: the damage was the wrong one to ask.
        return endLocked(summary,
                         summary.failure->kind() == Error::Kind::CannotDamage ? ExitStatus::Usage : ExitStatus::Failed);
    case RunSummary::Outcome::Stopped:
        std::cerr << "padwright-cli: stopped; " << summary.files.size() << " of " << summary.count
                  << " file(s) written; "
                  << StopText(summary, [](const std::filesystem::path& path) { return Quoted(path); }) << "\n";
        return endLocked(summary, stopStatus);
    case RunSummary::Outcome::Completed:
        break;
    }
    const ExitStatus status = endLocked(summary, ExitStatus::Done);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", summary.elapsedMs / 1000.0);
    std::cerr << "Elapsed Time: " << seconds << " seconds";
    if (!summary.files.empty()) {
        std::cerr << " (" << summary.files.size() << " file(s) saved to " << target.folder;
        const auto kept = std::count_if(summary.files.begin(), summary.files.end(),
                                        [](const FileReport& file) { return !file.limit.empty(); });
        if (kept > 0)
            std::cerr << "; " << kept << " past a limit of their type kept their plain text";
        std::cerr << ")";
    }
    std::cerr << "\n";
    return status;
}

// The manifest, saying whether the run completed, and the summary object of --json.
ExitStatus CliReport::endLocked(const RunSummary& summary, ExitStatus status) {
    if (!m_options.manifest.empty()) {
        try {
            m_outputs->saveManifest(Utf8Path(m_options.manifest)); // every file is hashed: at once
        } catch (const Error& e) {
            std::cerr << "padwright-cli: " << WithFullStop(e.what()) << "\n";
            if (status == ExitStatus::Done)
                status = ExitStatus::Failed;
        }
    }
    if (m_options.json) {
        m_out.write(Json({{"summary", true},
                          {"outcome", OutcomeName(summary.outcome)},
                          {"files", double(summary.files.size())},
                          {"bytes", double(summary.bytes)},
                          {"seconds", summary.elapsedMs / 1000.0}}));
        m_out.write('\n');
    }
    // The files are written, but what was printed of them is lost: the run fails.
    if (!m_options.stream.takesStandardOutput() && !m_out.flush()) { // else the files' sink says it
        std::cerr << "padwright-cli: " << m_out.failure() << "\n";
        if (status == ExitStatus::Done)
            status = ExitStatus::Failed;
    }
    return status;
}

} // namespace padwright::cli
