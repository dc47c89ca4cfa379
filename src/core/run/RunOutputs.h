#pragma once

#include "Error.h"
#include "run/GenerationRun.h"
#include "run/HashingStage.h"
#include "run/Manifest.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace padwright {

// What a run leaves besides its files, for the window and padwright-cli alike: the checksum of each
// finished file, taken on a hashing thread of its own as the files are finished so that the hashing
// runs beside the writing, and the manifests made of them once the run has ended. A manifest asked
// for while files are still being hashed is written once the last of them is, and the caller goes on
// meanwhile.
// A manifest that waited for the last checksums of its run, written (no error) or not (the error says why).
struct SavedManifest {
    std::filesystem::path path;
    std::optional<Error> error;
};

// The settings with what the run's sounds and videos are made with, where its names have any: their
// sample rate, and their frames' size and rate.
std::vector<std::pair<std::string, std::string>>
WithMediaSettings(std::vector<std::pair<std::string, std::string>> settings, const NameRecords& names,
                  const ContentSettings& content, const ConvertOptions& convert);

class RunOutputs {
public:
    // Called on the hashing thread for each file, in the order the files were added, after the
    // checksum is recorded: digest is null when the file could not be hashed, and error says why.
    using Hashed = std::function<void(const FileReport& file, const FileDigest* digest, const std::string& error)>;
    // Called on the hashing thread each time the last file waiting has been hashed, once the
    // manifests that waited for it are written, with what became of them (often none).
    using Settled = std::function<void(const std::vector<SavedManifest>& saved)>;

    // The settings of the run are those its manifests record (ManifestSettings, with the size and
    // mode of each name where names carry their own).
    explicit RunOutputs(const RunSettings& settings, Hashed hashed = {}, Settled settled = {});
    // The same with the settings its manifests record given: those of a whole run, of which this run
    // writes a part (a shard, a plan).
    RunOutputs(std::vector<std::pair<std::string, std::string>> settings, const ContentSettings& content,
               Hashed hashed = {}, Settled settled = {});
    // Drops what is not hashed yet, and the manifests waiting for it; the file being hashed is finished.
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;

    // Any thread; returns at once. Files are added in list order (as a run reports them).
    void add(const FileReport& file);
    // Once, when the run has ended: its outcome and folder go into its manifests.
    void ended(const RunSummary& summary);
    // Whether the run has ended, having finished a file: whether there is a manifest to save.
    bool wroteFiles() const;
    // The run's folder as every message shows it, once it has ended.
    std::string folder() const;

    // Saves the manifest of the ended run as path (SaveManifest). When every file is hashed, at once:
    // returns true, or throws the Error that SaveManifest throws. Else returns false, and the
    // manifest is written once the last file is hashed, and told to Settled.
    bool saveManifest(const std::filesystem::path& path);
    // The files hashed so far, in list order, with the settings that made them. The manifest is
    // complete only when the run completed and each of its files was hashed.
    Manifest manifest() const;

    // How many files added are not hashed yet.
    std::size_t pending() const;
    // Whether nothing is left to do: no file waits for its checksum, no manifest for its files.
    bool idle() const;
    // Drops the files not being hashed yet, unless a manifest waits for them: their checksums are
    // not wanted any more.
    void cancel();
    // Waits until every file added has been hashed and every manifest waiting for them is written.
    void finish();

private:
    void done(std::size_t number, const FileDigest& digest, const std::string& error);
    Manifest manifestLocked() const;

    const std::vector<std::pair<std::string, std::string>> m_settings; // as the manifests record them
    ContentSettings m_content; // what the files were written as, for their entries; without the password
    const Hashed m_hashed;
    const Settled m_settled;

    mutable std::mutex m_mutex;
    std::optional<RunSummary> m_summary;         // once the run has ended
    std::map<std::size_t, FileReport> m_waiting; // by number, until hashed
    struct HashedFile {
        std::filesystem::path path;
        FileDigest digest;
        bool plainText = false; // past a limit of its type: it kept its plain text
        FileShape shape{};
    };
    std::vector<HashedFile> m_digests; // in list order
    bool m_allHashed = true;
    std::vector<std::filesystem::path> m_saveTo; // manifests waiting for the last checksums
    bool m_saving = false;                       // those being written now
    HashingStage m_stage;                        // last: its thread calls back into the members above
};

} // namespace padwright
