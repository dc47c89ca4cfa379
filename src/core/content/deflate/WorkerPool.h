#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace padwright {

// Threads that run short tasks for every compressor of the process, so that one large document and
// many files at once share the same cores: as many threads as the process has processor cores,
// whatever the number of streams. It also holds the budget of blocks in flight for all of them, so
// that the memory the blocks take stays bounded however many files are written at once.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The pool of the process, started on first use.
    static WorkerPool& shared();

    unsigned threads() const noexcept { return unsigned(m_threads.size()); }
    // Runs task on one of the threads, in the order posted.
    void post(std::function<void()> task);

    // The blocks all streams together may have in flight.
    std::size_t budget() const noexcept { return m_budget; }
    // Takes a slot of that budget if one is free; give() returns it.
    bool tryTake();
    // Waits for a free slot: for a stream that has no block in flight to wait for instead.
    void take();
    void give();

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::condition_variable m_given;
    std::deque<std::function<void()>> m_tasks;
    bool m_ending = false;
    const std::size_t m_budget;
    std::size_t m_taken = 0;
    std::vector<std::thread> m_threads;
};

} // namespace padwright
