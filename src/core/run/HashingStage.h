#pragma once

#include "run/Sha256.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace padwright {

// Hashes finished files on a thread of its own, so the next files are written while the last
// ones are hashed (a file just written is read back from the page cache). Files are hashed in the
// order they are added and done is called for each, in that order, on the hashing thread.
class HashingStage {
public:
    // error is empty when the file was hashed, else the reason it could not be.
    using Done = std::function<void(std::size_t tag, const std::filesystem::path& path, const FileDigest& digest,
                                    const std::string& error)>;
    explicit HashingStage(Done done);
    ~HashingStage(); // finishes the files added so far
    HashingStage(const HashingStage&) = delete;
    HashingStage& operator=(const HashingStage&) = delete;

    // Any thread; returns at once. tag comes back with the file's digest.
    void add(std::filesystem::path path, std::size_t tag = 0);
    // Waits until every file added has been hashed and reported.
    void finish();
    // Drops the files not started yet and returns their tags; the file being hashed is finished.
    std::vector<std::size_t> cancel();

private:
    void work();

    Done m_done;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::pair<std::filesystem::path, std::size_t>> m_queue;
    bool m_busy = false;
    bool m_closing = false;
    std::thread m_thread;
};

} // namespace padwright
