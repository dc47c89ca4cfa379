#include "HashingStage.h"

#include "Error.h"

namespace padwright {

HashingStage::HashingStage(Done done) : m_done(std::move(done)), m_thread([this] { work(); }) {}

HashingStage::~HashingStage() {
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HashingStage::add(std::filesystem::path path, std::size_t tag) {
    {
        std::lock_guard lock(m_mutex);
        m_queue.emplace_back(std::move(path), tag);
    }
    m_changed.notify_all();
}

void HashingStage::finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

std::vector<std::size_t> HashingStage::cancel() {
    std::vector<std::size_t> dropped;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& file : m_queue)
            dropped.push_back(file.second);
        m_queue.clear();
    }
    m_changed.notify_all();
    return dropped;
}

void HashingStage::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing; });
        if (m_queue.empty())
            return; // closing, and nothing left
        const auto [path, tag] = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        FileDigest digest;
        std::string error;
        try {
            digest = HashFile(path);
        } catch (const std::exception& e) {
            error = e.what();
        }
        m_done(tag, path, digest, error);
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace padwright
