/*
 * Pairs each finished file of a run with its checksum and builds the run's manifest from them. A
 * report waits in m_waiting under its number from add until the stage hands its digest to done,
 * which moves it to m_digests; m_mutex guards both. A file that fails to hash or is cancelled
 * clears m_allHashed for good, so no later manifest is complete.
 */
#include "RunChecksums.h"

#include "Paths.h"

namespace padwright {

RunChecksums::RunChecksums(Hashed hashed)
    : m_hashed(std::move(hashed)),
      m_stage([this](std::size_t tag, const std::filesystem::path&, const FileDigest& digest,
                     const std::string& error) { done(tag, digest, error); }) {}

void RunChecksums::add(const FileReport& file) {
    std::lock_guard lock(m_mutex);
    // Entered before the stage knows the file, since done looks the number up with at, which
    // throws for one not there.
    m_waiting[file.number] = file;
    m_stage.add(file.path, file.number);
}

void RunChecksums::finish() {
    // Called without the lock: done needs m_mutex to record the files still being hashed.
    m_stage.finish();
}

std::size_t RunChecksums::pending() const {
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

void RunChecksums::cancel() {
    std::lock_guard lock(m_mutex);
    for (const std::size_t number : m_stage.cancel()) {
        m_waiting.erase(number);
        m_allHashed = false;
    }
}

void RunChecksums::done(std::size_t number, const FileDigest& digest, const std::string& error) {
    FileReport file;
    {
        std::lock_guard lock(m_mutex);
        file = m_waiting.at(number);
        m_waiting.erase(number);
        if (error.empty())
            m_digests.push_back({file.path, digest, !file.limit.empty()});
        else
            m_allHashed = false;
    }
    // Outside the lock: whoever is told may be adding the next file under a lock of its own.
    if (m_hashed)
        m_hashed(file, error.empty() ? &digest : nullptr, error);
}

Manifest RunChecksums::manifest(const RunSummary& summary, const ContentSettings& content,
                                const ConvertOptions& convert, const std::vector<std::int64_t>& sizes,
                                const std::vector<ContentMode>& modes) const {
    Manifest manifest;
    manifest.folder = summary.target.folder;
    manifest.settings = ManifestSettings(content, convert, sizes, modes);
    const std::filesystem::path folder = Utf8Path(summary.target.folder);
    std::lock_guard lock(m_mutex);
    // Files still waiting have no entry yet, so a manifest asked for early can be had but is not
    // complete.
    manifest.complete = m_allHashed && m_waiting.empty() && summary.outcome == RunSummary::Outcome::Completed;
    for (const HashedFile& file : m_digests)
        manifest.entries.push_back(
            ManifestEntryFor(file.path, folder, content, file.digest.size, file.digest.sha256, file.plainText));
    return manifest;
}

} // namespace padwright
