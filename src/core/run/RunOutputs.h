#pragma once

#include "run/GenerationRun.h"
#include "run/HashingStage.h"
#include "run/Manifest.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace padwright {

// The checksums of a run's finished files, taken on a hashing thread as each file is finished so
// that the hashing runs beside the writing, and the run's manifest made of them.
class RunChecksums {
public:
    // Called on the hashing thread for each file, in the order the files were added, after the
    // checksum is recorded: digest is null when the file could not be hashed, and error says why.
    using Hashed = std::function<void(const FileReport& file, const FileDigest* digest, const std::string& error)>;
    explicit RunChecksums(Hashed hashed = {});
    RunChecksums(const RunChecksums&) = delete;
    RunChecksums& operator=(const RunChecksums&) = delete;

    // Any thread; returns at once. Files are added in list order (as a run reports them).
    void add(const FileReport& file);
    // Waits until every file added has been hashed and reported.
    void finish();
    // How many files added are not hashed yet.
    std::size_t pending() const;
    // Drops the files not being hashed yet: their checksums are not wanted any more.
    void cancel();

    // The files hashed so far, in list order, with the settings that made them (sizes and modes: the
    // size and mode of each name, where they have their own). The manifest is complete only when
    // the run completed and each of its files was hashed.
    Manifest manifest(const RunSummary& summary, const ContentSettings& content, const ConvertOptions& convert,
                      const std::vector<std::int64_t>& sizes = {}, const std::vector<ContentMode>& modes = {}) const;

private:
    void done(std::size_t number, const FileDigest& digest, const std::string& error);

    Hashed m_hashed;
    mutable std::mutex m_mutex;
    std::map<std::size_t, FileReport> m_waiting; // by number, until hashed
    struct HashedFile {
        std::filesystem::path path;
        FileDigest digest;
        bool plainText = false; // past a limit of its type: it kept its plain text
    };
    std::vector<HashedFile> m_digests; // in list order
    bool m_allHashed = true;
    HashingStage m_stage; // last: its thread calls back into the members above
};

} // namespace padwright
