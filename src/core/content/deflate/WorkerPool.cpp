/*
 * Starts queued tasks in the order posted on a fixed set of threads, and separately counts slots
 * that limit work in flight. The two are not tied: post() takes no slot, so callers pair take() or
 * tryTake() with give() themselves. One mutex guards both.
 */
#include "WorkerPool.h"

#include <QThread>
#include <algorithm>

namespace padwright {

// Zero threads counts as one: 0 gives one thread and 4 slots, 4 give 10 slots.
WorkerPool::WorkerPool(unsigned threads) : m_budget(2 * std::size_t(std::max(1u, threads)) + 2) {
    m_threads.reserve(std::max(1u, threads));
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_posted.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

WorkerPool& WorkerPool::shared() {
    // The cores this process may run on (taskset), not all the machine has.
    static WorkerPool pool(unsigned(std::max(1, QThread::idealThreadCount())));
    return pool;
}

void WorkerPool::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
}

bool WorkerPool::tryTake() {
    std::lock_guard lock(m_mutex);
    if (m_taken >= m_budget)
        return false;
    ++m_taken;
    return true;
}

void WorkerPool::take() {
    std::unique_lock lock(m_mutex);
    m_given.wait(lock, [this] { return m_taken < m_budget; });
    ++m_taken;
}

void WorkerPool::give() {
    {
        std::lock_guard lock(m_mutex);
        --m_taken;
    }
    m_given.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_posted.wait(lock, [this] { return m_ending || !m_tasks.empty(); });
            // Ending alone stops no thread: tasks still queued at destruction are run before the
            // join returns.
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Run with the mutex released, so that tasks overlap and may themselves call post() or
        // give().
        task();
    }
}

} // namespace padwright
