/*
 * Records the checksum of each finished file and writes the manifests of a run once nothing waits
 * for hashing. add puts a report in m_waiting, done moves it to m_digests with its digest, and
 * ended supplies the folder and outcome, without which a manifest has no entries. A path given to
 * saveManifest too early is kept in m_saveTo and written by the done that empties m_waiting.
 * m_mutex guards this state, and both callbacks and disk writes happen outside it.
 */
#include "RunOutputs.h"

#include "Paths.h"
#include "formats/FormatTable.h"

#include <string>
#include <utility>

namespace padwright {

std::vector<std::pair<std::string, std::string>> WithMediaSettings(std::vector<std::pair<std::string, std::string>> out,
                                                                   const NameRecords& names,
                                                                   const ContentSettings& content,
                                                                   const ConvertOptions& o) {
    // One sound or video among the names is enough, and its settings are then added once: a frame
    // of 640 by 360 is recorded as "640x360".
    bool sound = false, video = false;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (const FileFormat* format = ConvertedFormat(names[i].name, content.convert)) {
            sound = sound || format->family == Family::Sound;
            video = video || format->family == Family::Video;
        }
    if (sound)
        out.emplace_back("sample_rate", std::to_string(o.sampleRate));
    if (video) {
        out.emplace_back("frame", std::to_string(o.frameWidth) + "x" + std::to_string(o.frameHeight));
        out.emplace_back("fps", std::to_string(o.fps));
    }
    return out;
}

RunOutputs::RunOutputs(const RunSettings& settings, Hashed hashed, Settled settled)
    : RunOutputs(WithMediaSettings(ManifestSettings(settings.content, settings.convert,
                                                    settings.names.sizes(settings.content.size),
                                                    settings.names.modes(settings.content.mode)),
                                   settings.names, settings.content, settings.convert),
                 settings.content, std::move(hashed), std::move(settled)) {}

RunOutputs::RunOutputs(std::vector<std::pair<std::string, std::string>> settings, const ContentSettings& content,
                       Hashed hashed, Settled settled)
    : m_settings(std::move(settings)), m_content(content), m_hashed(std::move(hashed)), m_settled(std::move(settled)),
      m_stage([this](std::size_t tag, const std::filesystem::path&, const FileDigest& digest,
                     const std::string& error) { done(tag, digest, error); }) {
    m_content.encryption.withholdPassword(); // the entries need the method alone
}

RunOutputs::~RunOutputs() {
    {
        std::lock_guard lock(m_mutex);
        // Cleared before the stage is cancelled, so that a file still being hashed cannot set off
        // a manifest when its done runs.
        m_saveTo.clear();
    }
    m_stage.cancel();
}

void RunOutputs::add(const FileReport& file) {
    std::lock_guard lock(m_mutex);
    // Both steps are under one lock, which done takes too, so it cannot look for a number before
    // it is entered.
    m_waiting[file.number] = file;
    m_stage.add(file.path, file.number);
}

void RunOutputs::ended(const RunSummary& summary) {
    std::lock_guard lock(m_mutex);
    m_summary = summary;
}

bool RunOutputs::wroteFiles() const {
    std::lock_guard lock(m_mutex);
    return m_summary && !m_summary->files.empty();
}

std::string RunOutputs::folder() const {
    std::lock_guard lock(m_mutex);
    return m_summary ? m_summary->target.folder : std::string();
}

bool RunOutputs::saveManifest(const std::filesystem::path& path) {
    Manifest manifest;
    {
        std::lock_guard lock(m_mutex);
        // The check and the queueing share one lock with done, so the last file cannot settle in
        // between and leave the path unwritten.
        if (!m_waiting.empty()) {
            m_saveTo.push_back(path);
            return false;
        }
        manifest = manifestLocked();
    }
    // Written without the lock, so that files can be added and recorded during a slow write.
    SaveManifest(manifest, path);
    return true;
}

Manifest RunOutputs::manifest() const {
    std::lock_guard lock(m_mutex);
    return manifestLocked();
}

// The caller holds m_mutex, which is not recursive: done needs a manifest in the midst of its own
// locked step, where manifest() would deadlock.
Manifest RunOutputs::manifestLocked() const {
    Manifest manifest;
    manifest.settings = m_settings;
    manifest.complete =
        m_allHashed && m_waiting.empty() && m_summary && m_summary->outcome == RunSummary::Outcome::Completed;
    if (!m_summary)
        return manifest; // the files are told once the run has ended
    manifest.folder = m_summary->target.folder;
    const std::filesystem::path folder = Utf8Path(manifest.folder);
    for (const HashedFile& file : m_digests) {
        manifest.entries.push_back(
            ManifestEntryFor(file.path, folder, m_content, file.digest.size, file.digest.sha256, file.plainText));
        manifest.entries.back().shape = file.shape;
    }
    return manifest;
}

std::size_t RunOutputs::pending() const {
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

bool RunOutputs::idle() const {
    std::lock_guard lock(m_mutex);
    // m_saving covers the time when done has emptied m_saveTo but the manifests are not yet on
    // disk.
    return m_waiting.empty() && m_saveTo.empty() && !m_saving;
}

void RunOutputs::cancel() {
    std::lock_guard lock(m_mutex);
    if (!m_saveTo.empty())
        return;
    for (const std::size_t number : m_stage.cancel()) {
        m_waiting.erase(number);
        m_allHashed = false;
    }
}

void RunOutputs::finish() {
    m_stage.finish();
}

void RunOutputs::done(std::size_t number, const FileDigest& digest, const std::string& error) {
    FileReport file;
    std::vector<SavedManifest> saved;
    Manifest manifest;
    bool settled = false;
    {
        std::lock_guard lock(m_mutex);
        file = std::move(m_waiting.at(number));
        m_waiting.erase(number);
        if (error.empty())
            m_digests.push_back({file.path, digest, !file.limit.empty(), file.shape});
        else
            m_allHashed = false;
        settled = m_waiting.empty();
        if (settled && !m_saveTo.empty()) {
            // Taking the whole list leaves m_saveTo empty, so each queued path is written once.
            for (std::filesystem::path& path : std::exchange(m_saveTo, {}))
                saved.push_back({std::move(path), std::nullopt});
            // Made after the file is recorded and erased from m_waiting, both of which
            // manifestLocked looks at.
            manifest = manifestLocked();
            m_saving = true;
        }
    }
    // Outside the lock: whoever is told may be adding the next file under a lock of its own.
    if (m_hashed)
        m_hashed(file, error.empty() ? &digest : nullptr, error);
    if (!settled)
        return;
    for (SavedManifest& save : saved) {
        // Each path has its own try: of two paths, a failure of the first is noted with it and the
        // second is still written.
        try {
            SaveManifest(manifest, save.path);
        } catch (const Error& e) {
            save.error = e;
        }
    }
    if (!saved.empty()) {
        std::lock_guard lock(m_mutex);
        m_saving = false;
    }
    // When hashing overtakes the writing, m_waiting empties between two files, so one run can
    // settle several times.
    if (m_settled)
        m_settled(saved);
}

} // namespace padwright
