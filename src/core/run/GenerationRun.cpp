#include "GenerationRun.h"

#include "DosyaKaydet.h"
#include "Paths.h"
#include "formats/FormatTable.h"
#include "names/NameList.h"
#include "names/UniqueName.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace padwright {
namespace {

using Clock = std::chrono::steady_clock;

// One name of the batch and what became of it.
struct Slot {
    enum class State { Waiting, Writing, Done, Cut, Failed };
    std::string_view line;           // the list line, inside the run's folder (held by the settings)
    std::int64_t contentSize = 0;    // the size its content is written for
    ContentMode mode{};              // the mode its content is written in
    bool pastLimit = false;          // meant to meet a limit of its type: see NameSpec::pastLimit
    std::atomic<bool> cancel{false}; // the file's own stop flag, read by the writers
    State state = State::Waiting;
    std::filesystem::path path;
    // Once written, while it may still have to go again (a failure before it in the list): the file,
    // closed, which removes it through the folder it holds.
    std::optional<platform::File> file;
    std::uint64_t size = 0;
    double seconds = 0;
    std::string limit; // the format's error that a file past a limit met
};

Error AsError(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return *error;
    return Error(MessageOf(e));
}

// Plain files this small spend their time in the file system's locks on the folder, which files
// written at once only queue for: a batch of nothing else has one writer. Where more than one file
// may be written at once, the run's own thread claims the names ahead of it instead, so that the
// two halves of each file's work in the file system, its name in the folder and its content, go on
// at once.
constexpr std::int64_t kSmallFile = 64 * 1024;
// How many claimed names may wait for the writer; it is woken once a few of them are waiting.
constexpr std::size_t kClaimedAhead = 64;
constexpr std::size_t kWakeWriterAt = 8;

bool IsSmallPlainFile(const RunSettings& settings, std::size_t i) {
    const NameSpec spec = settings.names[i];
    if (spec.size.value_or(settings.content.size) > kSmallFile || settings.content.exactSize)
        return false;
    return ConvertedFormat(spec.name, settings.content.convert) == nullptr;
}

std::uint64_t PlannedBytes(const Slot& slot) {
    return std::uint64_t(std::max<std::int64_t>(slot.contentSize, 0));
}

} // namespace

// The state the workers share; everything but the slots' stop flags is guarded by `mutex`.
class Batch {
public:
    // indexes: the place in settings.names of each line. claimAhead: whether the names are claimed
    // by claimAhead() rather than by the workers.
    Batch(const RunSettings& settings, RunObserver& observer, const TargetFolder& target,
          const std::vector<std::size_t>& indexes, bool claimAhead)
        : m_settings(settings), m_observer(observer), m_folder(target.folder), m_opened(target.opened),
          m_count(indexes.size()), m_slots(std::make_unique<Slot[]>(indexes.size())),
          m_ahead(claimAhead ? kClaimedAhead : 0), m_claiming(claimAhead) {
        m_reported.reserve(m_count);
        for (std::size_t i = 0; i < m_count; ++i) {
            const NameSpec spec = settings.names[indexes[i]];
            Slot& slot = m_slots[i];
            slot.line = spec.name;
            slot.contentSize = spec.size.value_or(settings.content.size);
            slot.mode = spec.mode.value_or(settings.content.mode);
            slot.pastLimit = spec.pastLimit;
            m_bytes += PlannedBytes(slot);
        }
    }

    std::size_t count() const { return m_count; }
    // The lengths asked for every file of the batch, added up.
    std::uint64_t bytes() const { return m_bytes; }

    // Writes files in list order until none is left or the batch must end: claiming each name
    // itself, or taking the names claimAhead() claimed.
    void work() {
        for (;;) {
            std::size_t i = 0;
            std::optional<platform::File> file;
            {
                std::unique_lock lock(m_mutex);
                if (m_ahead.empty()) {
                    if (endingLocked() || m_next >= m_count)
                        return;
                    i = m_next++;
                    m_taken = m_next;
                    try {
                        file.emplace(claim(i));
                    } catch (const std::exception& e) {
                        failLocked(i, AsError(e));
                        return;
                    }
                } else {
                    while (!m_stopping && m_taken == m_next && m_claiming) {
                        ++m_writersWaiting;
                        m_claimedSome.wait(lock);
                        --m_writersWaiting;
                    }
                    // The names claimed before a name that failed are written, as one at a time.
                    if (m_stopping || m_taken == m_next || m_taken >= m_failed)
                        return;
                    i = m_taken++;
                    file = std::move(m_ahead[i % m_ahead.size()]);
                    m_ahead[i % m_ahead.size()].reset();
                    if (m_claimerWaiting && m_next - m_taken <= m_ahead.size() / 2)
                        m_takenSome.notify_one();
                }
                m_slots[i].state = Slot::State::Writing;
            }
            write(i, std::move(*file));
        }
    }

    // Claims the names in list order ahead of the writers, until all are claimed, the batch ends or
    // stopAsked() (looked at between names, and at least every 20 ms while the writers are behind).
    template <typename StopAsked> void claimAhead(const StopAsked& stopAsked) {
        std::unique_lock lock(m_mutex);
        bool drain = false; // a name failed while files claimed ahead waited: try it again without them
        while (!endingLocked() && m_next < m_count && !stopAsked()) {
            if (m_next - m_taken >= m_ahead.size() || (drain && m_taken < m_next)) {
                m_claimerWaiting = true;
                m_takenSome.wait_for(lock, std::chrono::milliseconds(20));
                m_claimerWaiting = false;
                continue;
            }
            // Only this thread claims, and no writer looks at a slot from m_next on: the name is created
            // outside the lock, which the writers need.
            const std::size_t i = m_next;
            std::optional<platform::File> file;
            lock.unlock();
            std::optional<Error> error;
            try {
                file.emplace(claim(i));
            } catch (const std::exception& e) {
                error = AsError(e);
            }
            lock.lock();
            if (error && !drain && m_taken < i) {
                // The files claimed ahead are held open: a name may have failed for them alone (too
                // many open files). It fails for good only when it fails again once they are written,
                // which a writer waiting for more names must be woken for.
                drain = true;
                m_claimedSome.notify_all();
                continue;
            }
            m_next = i + 1;
            if (error) {
                failLocked(i, std::move(*error));
                break;
            }
            drain = false;
            m_ahead[i % m_ahead.size()] = std::move(file);
            if (m_writersWaiting > 0 && (m_next - m_taken >= kWakeWriterAt || m_next == m_count))
                m_claimedSome.notify_all();
        }
        m_claiming = false;
        m_claimedSome.notify_all();
    }

    // Cuts every file being written (a stop).
    void stopAll() {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (std::size_t i = 0; i < m_next; ++i)
            m_slots[i].cancel.store(true);
        wakeAllLocked();
    }

    // After every worker has ended: the files a one-at-a-time run would not have made go again.
    // Names claimed ahead that no writer took were never begun: they go without a word.
    void settle(RunSummary& summary) {
        for (std::size_t i = m_taken; i < m_next; ++i) {
            std::optional<platform::File>& file = m_ahead[i % m_ahead.size()];
            if (file) {
                file->remove();
                file.reset();
            }
        }
        for (std::size_t i = 0; i < m_taken; ++i) {
            Slot& slot = m_slots[i];
            const bool after = m_failed < m_count && i > m_failed;
            if (after && (slot.state == Slot::State::Done || slot.state == Slot::State::Failed) && slot.file)
                slot.file->remove();
            else if (slot.state != Slot::State::Cut)
                continue;
            summary.removed.push_back(slot.path); // in list order
        }
        summary.count = m_count;
        summary.files = std::move(m_reported);
        for (const FileReport& f : summary.files)
            summary.bytes += f.size;
        if (m_failed < m_count) {
            summary.outcome = RunSummary::Outcome::Failed;
            summary.failure = m_failure;
        } else if (summary.files.size() < m_count) {
            summary.outcome = RunSummary::Outcome::Stopped;
        }
    }

private:
    bool endingLocked() const { return m_stopping || m_failed < m_count; }

    void wakeAllLocked() {
        m_claimedSome.notify_all();
        m_takenSome.notify_all();
    }

    // Creates the file of slot i under the first free form of its name, and keeps its path. A line
    // that leads out of the folder fails here like a name the system refuses.
    platform::File claim(std::size_t i) {
        platform::File file = CreateUniqueFile(*m_opened, m_folder, m_slots[i].line);
        m_slots[i].path = file.path();
        return file;
    }

    void write(std::size_t i, platform::File file) {
        Slot& slot = m_slots[i];
        const std::size_t number = i + 1;
        m_observer.fileStarted(number, m_count, slot.path, PlannedBytes(slot));
        const auto started = Clock::now();
        RunControl control;
        control.cancel = &slot.cancel;
        control.progress = [this, number](std::uint64_t done, std::uint64_t total) {
            m_observer.progress(number, done, total);
        };
        control.converting = [this, number] { m_observer.converting(number); };
        try {
            // Every file of the run its own random text, by its place in the list whatever the order of
            // writing: the first has the seed itself, the second seed + 1...
            ContentSettings content = m_settings.content;
            content.size = slot.contentSize;
            content.mode = slot.mode;
            if (content.random.enabled)
                content.random.seed += number - 1;
            std::uint64_t size = 0;
            std::string limit;
            try {
                size = DosyaKaydet(file, content, m_settings.convert, control);
            } catch (const Error& e) {
                if (!slot.pastLimit || e.kind() != Error::Kind::FormatLimit)
                    throw;
                // The outcome meant: the format's error, and the plain text left as it was written.
                limit = e.what();
                size = file.storedSize();
            }
            if (slot.pastLimit && limit.empty())
                throw Error("\"" + PathUtf8(slot.path.filename()) +
                            "\" was meant to lie past a limit of its type, yet it was converted");
            std::lock_guard lock(m_mutex);
            slot.size = size;
            slot.limit = std::move(limit);
            slot.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            slot.state = Slot::State::Done;
            slot.file = std::move(file);
            m_observer.fileWritten(number);
            reportLocked();
        } catch (const Cancelled&) {
            // The file was ours from its exclusive creation: a cut file goes again.
            file.remove();
            std::lock_guard lock(m_mutex);
            slot.state = Slot::State::Cut;
            reportLocked();
        } catch (const std::exception& e) {
            std::lock_guard lock(m_mutex);
            slot.file = std::move(file);
            failLocked(i, AsError(e));
        }
    }

    // The first failure in list order wins; the files after it are cut.
    void failLocked(std::size_t i, Error error) {
        m_slots[i].state = Slot::State::Failed;
        if (i >= m_failed)
            return;
        m_failed = i;
        m_failure = std::move(error);
        for (std::size_t j = i + 1; j < m_next; ++j)
            m_slots[j].cancel.store(true);
        wakeAllLocked();
    }

    // Passes finished files on in list order, up to the first one not settled yet.
    void reportLocked() {
        while (m_reportNext < m_count && m_reportNext < m_failed) {
            Slot& slot = m_slots[m_reportNext];
            if (slot.state == Slot::State::Done) {
                // A file passed on is settled: its slot needs its file, path and limit no more.
                slot.file.reset();
                m_reported.push_back(
                    FileReport{m_reportNext + 1, std::move(slot.path), slot.size, slot.seconds, std::move(slot.limit)});
                m_observer.fileFinished(m_reported.back());
            } else if (slot.state != Slot::State::Cut) {
                return;
            }
            ++m_reportNext;
        }
    }

    const RunSettings& m_settings;
    RunObserver& m_observer;
    const std::string m_folder;                             // with its trailing separator
    const std::shared_ptr<const platform::Folder> m_opened; // as it was checked
    const std::size_t m_count;
    std::unique_ptr<Slot[]> m_slots;
    std::uint64_t m_bytes = 0;

    std::mutex m_mutex;
    std::size_t m_next = 0;          // the next name to claim
    std::size_t m_reportNext = 0;    // the next file to pass on
    std::size_t m_failed = SIZE_MAX; // the first failing file, SIZE_MAX while none
    bool m_stopping = false;
    std::optional<Error> m_failure;
    std::vector<FileReport> m_reported;

    // Names claimed ahead: those from m_taken up to m_next wait for a writer, their files in m_ahead
    // by their place modulo its size.
    std::size_t m_taken = 0;
    std::vector<std::optional<platform::File>> m_ahead;
    bool m_claiming; // claimAhead() may claim more
    std::size_t m_writersWaiting = 0;
    bool m_claimerWaiting = false;
    std::condition_variable m_claimedSome; // for writers waiting for names claimed ahead
    std::condition_variable m_takenSome;   // for claimAhead() waiting for room
};

std::string HumanBytes(std::uint64_t n) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double v = double(n);
    int u = 0;
    while (v >= 1024 && u < 4) {
        v /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", v, units[u]);
    return buf;
}

std::string ProgressText(const std::string& fileName, std::uint64_t done, std::uint64_t total, std::size_t number,
                         std::size_t count) {
    const int percent = total ? int(done * 100 / total) : 100;
    return fileName + ": " + std::to_string(percent) + " % (" + HumanBytes(done) + " of " + HumanBytes(total) +
           "), file " + std::to_string(number) + " of " + std::to_string(count);
}

std::string BatchProgressText(std::size_t doneFiles, std::size_t count, std::size_t inFlight, std::uint64_t doneBytes,
                              std::uint64_t totalBytes) {
    double share = 1;
    if (totalBytes > 0)
        share = double(doneBytes) / double(totalBytes);
    else if (count > 0)
        share = double(doneFiles) / double(count);
    const int percent = std::min(100, int(share * 100));
    return std::to_string(doneFiles) + " of " + std::to_string(count) + " done, " + std::to_string(inFlight) +
           " being written: " + std::to_string(percent) + " % (" + HumanBytes(doneBytes) + " of " +
           HumanBytes(totalBytes) + ")";
}

GenerationRun::GenerationRun(RunSettings settings) : m_settings(std::move(settings)) {}

unsigned GenerationRun::defaultJobs() {
    return std::max(1u, std::thread::hardware_concurrency());
}

void GenerationRun::stop() {
    m_stop.store(true);
    std::lock_guard lock(m_batchMutex);
    if (m_batch)
        m_batch->stopAll();
}

void GenerationRun::watch(const std::atomic<bool>* flag) noexcept {
    m_watched = flag;
}

const TargetFolder& GenerationRun::prepare() {
    if (!m_target)
        m_target = PrepareTargetFolder(m_settings.folder);
    return *m_target;
}

RunSummary GenerationRun::run(RunObserver& observer) {
    RunSummary summary;
    summary.target = prepare();
    if (summary.target.status != TargetFolder::Status::Ready) {
        summary.outcome = RunSummary::Outcome::FolderProblem;
        return summary;
    }
    std::vector<std::size_t> indexes; // of the non-blank names
    for (std::size_t i = 0; i < m_settings.names.size(); ++i)
        if (!IsBlankLine(m_settings.names[i].name))
            indexes.push_back(i);

    const unsigned wanted = m_settings.jobs ? m_settings.jobs : defaultJobs();
    const bool small =
        std::all_of(indexes.begin(), indexes.end(), [this](std::size_t i) { return IsSmallPlainFile(m_settings, i); });
    const std::size_t workers = small ? 1 : std::clamp<std::size_t>(indexes.size(), 1, wanted);
    const bool claimAhead = small && wanted > 1 && indexes.size() > 1;

    const std::uint32_t start = platform::TickCount();
    Batch batch(m_settings, observer, summary.target, indexes, claimAhead);
    {
        std::lock_guard lock(m_batchMutex);
        m_batch = &batch;
    }
    const auto stopAsked = [this] { return stopRequested() || (m_watched && m_watched->load()); };
    observer.runStarted(batch.count(), batch.bytes());

    // The workers write; this thread claims the names ahead of them where it does, then watches for
    // a stop and passes it on to the files in flight.
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    std::size_t running = workers;
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            batch.work();
            std::lock_guard lock(doneMutex);
            --running;
            doneSignal.notify_one();
        });
    if (claimAhead)
        batch.claimAhead(stopAsked);
    {
        std::unique_lock lock(doneMutex);
        bool stopped = false;
        while (running > 0) {
            if (!stopped && stopAsked()) {
                stopped = true;
                m_stop.store(true);
                batch.stopAll();
            }
            doneSignal.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    for (std::thread& t : threads)
        t.join();
    {
        std::lock_guard lock(m_batchMutex);
        m_batch = nullptr;
    }
    summary.elapsedMs = platform::TickCount() - start;
    batch.settle(summary);
    return summary;
}

} // namespace padwright
