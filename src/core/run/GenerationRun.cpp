#include "GenerationRun.h"

#include "DosyaKaydet.h"
#include "Paths.h"
#include "StampTime.h"
#include "formats/FormatTable.h"
#include "names/NameList.h"
#include "names/UniqueName.h"
#include "platform/Platform.h"

#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace padwright {
namespace {

using Clock = std::chrono::steady_clock;

// One name of the batch and what became of it.
struct Slot {
    enum class State { Waiting, Claimed, Writing, Done, Cut, Failed };
    std::string_view line;           // the list line, inside the run's folder (held by the settings)
    std::int64_t contentSize = 0;    // the size its content is written for
    ContentMode mode{};              // the mode its content is written in
    bool exactSize = false;          // its size is the finished file's
    bool pastLimit = false;          // meant to meet a limit of its type: see NameRecord::pastLimit
    std::atomic<bool> cancel{false}; // the file's own stop flag, read by the writers
    State state = State::Waiting;
    bool again = false;        // cut to be written again later: a file before it is tried again on its own
    bool crowded = false;      // other files were being written when it was begun
    std::uint64_t begunAt = 0; // how many files had been begun when it was, itself included
    std::filesystem::path path;
    // Once written (or failed): the file as its writer left it, reached through the folder it was
    // made in, for removing it should it go again.
    std::optional<platform::File> file;
    std::uint64_t size = 0;
    double seconds = 0;
    std::string limit; // the format's error that a file past a limit met
    FileShape shape;
    bool streamed = false; // its bytes went to the run's stream
};

Error AsError(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return *error;
    return Error(MessageOf(e));
}

// A failure for want of room on the disk or of open files: one that files written at the same time
// may have caused, and that the same file written on its own may not meet.
bool ForWantOfRoom(const Error& error) {
    switch (error.errnum()) {
    case ENOSPC:
    case EMFILE:
    case ENFILE:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return true;
    default:
        return false;
    }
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
constexpr std::size_t kNone = SIZE_MAX;

bool IsSmallPlainFile(const RunSettings& settings, std::size_t i) {
    const NameRecord item = settings.names[i];
    if (item.size.value_or(settings.content.size) > kSmallFile || item.exact.value_or(settings.content.exactSize))
        return false;
    return WrittenFormat(FindFormat(item.name), settings.content) == nullptr && !settings.content.damage;
}

std::uint64_t PlannedBytes(const Slot& slot) {
    return std::uint64_t(std::max<std::int64_t>(slot.contentSize, 0));
}

} // namespace

// The state the workers share; everything but the slots' stop flags is guarded by `mutex`.
//
// The names are claimed in list order: slots before m_taken are a writer's (being written or
// settled), those from m_taken to m_next are claimed ahead and wait for the writer, the rest wait
// to be claimed. A file that fails for want of room while other files are in flight (ForWantOfRoom)
// is set aside: the files after it are cut and removed, its own file too, and once nothing else is
// in flight it is claimed and written again on its own (m_alone), as a one-at-a-time run writes it;
// only a second failure is the run's. The files after it then go again as before.
class Batch {
public:
    // indexes: the place in settings.names of each line. claimAhead: whether the names are claimed
    // by claimAhead() rather than by the workers. runStop: for a batch that one thread writes alone
    // with nobody watching it, the run's stop flag, read between files and by the file in flight.
    Batch(const RunSettings& settings, RunObserver& observer, const TargetFolder& target,
          const std::vector<std::size_t>& indexes, bool claimAhead, const std::atomic<bool>* runStop)
        : m_settings(settings), m_observer(observer), m_folder(target.folder), m_opened(target.opened),
          m_count(indexes.size()), m_slots(std::make_unique<Slot[]>(indexes.size())),
          m_ahead(claimAhead ? kClaimedAhead : 0), m_claiming(claimAhead), m_runStop(runStop) {
        m_reported.reserve(m_count);
        for (std::size_t i = 0; i < m_count; ++i) {
            const NameRecord item = settings.names[indexes[i]];
            Slot& slot = m_slots[i];
            slot.line = item.name;
            slot.contentSize = item.size.value_or(settings.content.size);
            slot.mode = item.mode.value_or(settings.content.mode);
            slot.exactSize = item.exact.value_or(settings.content.exactSize);
            slot.pastLimit = item.pastLimit;
            m_bytes += PlannedBytes(slot);
        }
    }

    std::size_t count() const { return m_count; }
    // The lengths asked for every file of the batch, added up.
    std::uint64_t bytes() const { return m_bytes; }

    // Writes files in list order until none is left or the batch must end: taking the names
    // claimAhead() claimed, or claiming each name itself.
    void work() {
        for (;;) {
            std::size_t i = 0;
            std::optional<platform::File> file;
            {
                std::unique_lock lock(m_mutex);
                for (;;) {
                    if (m_stopping || (m_runStop && m_runStop->load()))
                        return;
                    if (m_taken < m_next) {
                        // The names claimed before a name that failed are written, as one at a time.
                        if (m_taken >= m_failed)
                            return;
                        i = m_taken++;
                        file = std::move(m_ahead[i % m_ahead.size()]);
                        m_ahead[i % m_ahead.size()].reset();
                        if (m_claimerWaiting && m_next - m_taken <= m_ahead.size() / 2)
                            m_claimer.notify_one();
                        break;
                    }
                    if (m_failed < m_count)
                        return;
                    if (m_next < m_count && mayClaimLocked()) {
                        i = m_next++;
                        m_taken = m_next;
                        std::optional<Error> error;
                        try {
                            file.emplace(claim(i));
                        } catch (const std::exception& e) {
                            error = AsError(e);
                        }
                        if (file)
                            break;
                        if (!setAsideLocked(i, *error, m_writing > 0, false)) {
                            failLocked(i, std::move(*error));
                            return;
                        }
                        continue;
                    }
                    // Nothing left, and nothing in flight that could still send a name back.
                    if (m_next >= m_count && m_writing == 0 && !m_claiming)
                        return;
                    ++m_writersWaiting;
                    m_writers.wait(lock);
                    --m_writersWaiting;
                }
                Slot& slot = m_slots[i];
                slot.state = Slot::State::Writing;
                slot.crowded = m_writing > 0;
                slot.begunAt = ++m_begun;
                ++m_writing;
            }
            write(i, std::move(*file));
        }
    }

    // Claims the names in list order ahead of the writers, until all are claimed, the batch ends or
    // stopAsked() (looked at between names, and at least every 20 ms while the writers are behind).
    template <typename StopAsked> void claimAhead(const StopAsked& stopAsked) {
        std::unique_lock lock(m_mutex);
        while (!endingLocked() && m_next < m_count && !stopAsked()) {
            if (m_alone != kNone || m_next - m_taken >= m_ahead.size()) {
                m_claimerWaiting = true;
                m_claimer.wait_for(lock, std::chrono::milliseconds(20));
                m_claimerWaiting = false;
                continue;
            }
            // Only this thread claims while no name is set aside, and no writer looks at a slot from
            // m_next on: the name is created outside the lock, which the writers need.
            const std::size_t i = m_next;
            const std::uint64_t setAsides = m_setAsides;
            std::optional<platform::File> file;
            lock.unlock();
            std::optional<Error> error;
            try {
                file.emplace(claim(i));
            } catch (const std::exception& e) {
                error = AsError(e);
            }
            lock.lock();
            if (m_setAsides != setAsides) {
                // A file before it was set aside meanwhile: this name goes again, later.
                if (file)
                    file->remove();
                continue;
            }
            if (error) {
                // The files claimed ahead are held open: a name may have failed for them alone (too
                // many open files).
                if (setAsideLocked(i, *error, m_writing > 0 || m_taken < i, false))
                    continue;
                m_next = i + 1;
                failLocked(i, std::move(*error));
                break;
            }
            m_next = i + 1;
            m_slots[i].state = Slot::State::Claimed;
            m_ahead[i % m_ahead.size()] = std::move(file);
            if (m_writersWaiting > 0 && (m_next - m_taken >= kWakeWriterAt || m_next == m_count))
                m_writers.notify_all();
        }
        m_claiming = false;
        m_writers.notify_all();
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
        for (std::size_t i = m_taken; i < m_next; ++i)
            discardClaimedLocked(i);
        for (std::size_t i = 0; i < m_taken; ++i) {
            Slot& slot = m_slots[i];
            const bool after = m_failed < m_count && i > m_failed;
            if (after && (slot.state == Slot::State::Done || slot.state == Slot::State::Failed))
                removeWritten(slot);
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

    // Whether a worker may claim the next name itself: where no thread claims ahead of it, or the
    // name is to be written on its own and nothing else is in flight any more.
    bool mayClaimLocked() const {
        if (m_alone != kNone)
            return m_next == m_alone && m_writing == 0 && m_taken == m_next;
        return !m_claiming;
    }

    void wakeAllLocked() {
        m_writers.notify_all();
        m_claimer.notify_all();
    }

    // Creates the file of slot i under the first free form of its name, and keeps its path. A line
    // that leads out of the folder fails here like a name the system refuses.
    platform::File claim(std::size_t i) {
        Slot& slot = m_slots[i];
        slot.cancel.store(false);
        slot.again = false;
        platform::File file = m_settings.detached
                                  ? platform::File::createScratch(Utf8Path(slot.line), PlannedBytes(slot))
                                  : CreateUniqueFile(*m_opened, m_folder, slot.line, ExtensionLengthOf);
        slot.path = file.path();
        return file;
    }

    // A name claimed ahead that goes again unwritten.
    void discardClaimedLocked(std::size_t i) {
        std::optional<platform::File>& file = m_ahead[i % m_ahead.size()];
        if (file) {
            file->remove();
            file.reset();
        }
    }

    // The file of a slot written or failed that goes again.
    static void removeWritten(Slot& slot) {
        if (slot.file)
            slot.file->remove();
        slot.file.reset();
    }

    void write(std::size_t i, platform::File file) {
        Slot& slot = m_slots[i];
        const std::size_t number = i + 1;
        m_observer.fileStarted(number, m_count, slot.path, PlannedBytes(slot));
        const auto started = Clock::now();
        RunControl control;
        control.cancel = m_runStop ? m_runStop : &slot.cancel;
        control.progress = [this, number](std::uint64_t done, std::uint64_t total) {
            m_observer.progress(number, done, total);
        };
        control.converting = [this, number] { m_observer.converting(number); };
        std::optional<Error> failure;
        bool cut = false;
        std::uint64_t size = 0;
        std::string limit;
        FileShape shape;
        bool streamed = false;
        try {
            // Every file of the run its own random text and damage, by its place in the list whatever the
            // order of writing: the first has the seed itself, the second seed + 1...
            ContentSettings content = m_settings.content;
            content.size = slot.contentSize;
            content.mode = slot.mode;
            content.exactSize = slot.exactSize;
            content.random.seed += m_settings.firstPosition + number - 1;
            if (SourceDateEpoch())
                content.encryption.saltSeed = content.random.seed;
            ConvertOptions convert = m_settings.convert;
            convert.fileShape = &shape;
            const FileFormat* named = FindFormat(PathUtf8(slot.path));
            if (content.encryption)
                content.encryption.method = EncryptionMethodOf(WrittenFormat(named, content), content.encryption);
            streamed = m_settings.stream && m_count == 1 && !slot.pastLimit && WritesStraightThrough(named, content);
            try {
                if (streamed)
                    size = DosyaKaydet(platform::File::intoStream(*m_settings.stream, slot.path), content, convert,
                                       control);
                else
                    size = DosyaKaydet(file, content, convert, control);
            } catch (const Error& e) {
                if (!slot.pastLimit || e.kind() != Error::Kind::FormatLimit)
                    throw;
                // The outcome meant: the format's error, and the plain text left as it was written.
                limit = e.what();
                shape = {};
                size = file.storedSize();
            }
            if (slot.pastLimit && limit.empty())
                throw Error("\"" + PathUtf8(slot.path.filename()) +
                            "\" was meant to lie past a limit of its type, yet it was converted");
            // The damage comes last, to the file as it is finished: sized (--exact-size) before it.
            if (content.damage)
                size = ApplyDamage(slot.path, limit.empty() ? WrittenFormat(named, content) : nullptr, content.damage,
                                   content.random.seed);
        } catch (const Cancelled&) {
            // The file was ours from its exclusive creation: a cut file goes again.
            file.remove();
            cut = true;
        } catch (const std::exception& e) {
            failure = AsError(e);
        }
        std::lock_guard lock(m_mutex);
        --m_writing;
        slot.file = std::move(file);
        if (slot.again) {
            // Cut for a file before it that is tried again on its own: it is written again after that.
            removeWritten(slot);
            slot.again = false;
            slot.state = Slot::State::Waiting;
            m_observer.fileSetAside(number);
        } else if (cut) {
            slot.state = Slot::State::Cut;
            reportLocked();
        } else if (failure) {
            // Files written beside it, or begun after it, may have taken the room it lacked; names
            // claimed ahead are empty files that take none.
            const bool crowded = slot.crowded || slot.begunAt != m_begun || m_taken > i + 1;
            if (!setAsideLocked(i, *failure, crowded, true))
                failLocked(i, std::move(*failure));
        } else {
            slot.size = size;
            slot.limit = std::move(limit);
            slot.shape = shape;
            slot.streamed = streamed;
            slot.seconds = std::chrono::duration<double>(Clock::now() - started).count();
            slot.state = Slot::State::Done;
            if (m_alone == i)
                m_alone = kNone; // the files after it go on as before
            m_observer.fileWritten(number);
            reportLocked();
        }
        wakeAllLocked();
    }

    // Sets aside slot i, which failed with error (its file written: written), to be tried again on its
    // own, where the failure was for want of room and other files were in flight during its attempt
    // (crowded), and this was not its attempt on its own already. Every file after it is cut and
    // removed, to be written again after it. Returns false where the failure stands.
    bool setAsideLocked(std::size_t i, const Error& error, bool crowded, bool written) {
        Slot& slot = m_slots[i];
        if (!crowded || i == m_triedAlone || m_stopping || i > m_failed || slot.cancel.load() || !ForWantOfRoom(error))
            return false;
        if (written) {
            removeWritten(slot);
            m_observer.fileSetAside(i + 1);
        }
        slot.state = Slot::State::Waiting;
        m_triedAlone = i;
        for (std::size_t j = i + 1; j < m_next; ++j) {
            Slot& after = m_slots[j];
            switch (after.state) {
            case Slot::State::Claimed:
                discardClaimedLocked(j);
                after.state = Slot::State::Waiting;
                break;
            case Slot::State::Writing:
                after.again = true;
                after.cancel.store(true);
                break;
            case Slot::State::Done:
            case Slot::State::Failed:
                removeWritten(after);
                after.state = Slot::State::Waiting;
                m_observer.fileSetAside(j + 1);
                break;
            case Slot::State::Cut:
                after.state = Slot::State::Waiting;
                m_observer.fileSetAside(j + 1);
                break;
            case Slot::State::Waiting:
                break;
            }
        }
        if (m_failed < m_count) { // a file after it failed: it goes again as well
            m_failed = kNone;
            m_failure.reset();
        }
        m_next = i;
        m_taken = std::min(m_taken, i);
        m_alone = i;
        ++m_setAsides;
        wakeAllLocked();
        return true;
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
                // A file passed on is settled: its slot needs its file, path and limit no more. A
                // detached file goes once the observer has had its content.
                std::optional<platform::File> content = std::exchange(slot.file, std::nullopt);
                if (!m_settings.detached)
                    content.reset();
                FileReport& report = m_reported.emplace_back(
                    FileReport{m_reportNext + 1, std::move(slot.path), slot.size, slot.seconds, std::move(slot.limit),
                               slot.shape, slot.streamed, content ? &*content : nullptr});
                m_observer.fileFinished(report);
                report.content = nullptr;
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
    std::size_t m_next = 0;       // the next name to claim
    std::size_t m_reportNext = 0; // the next file to pass on
    std::size_t m_failed = kNone; // the first failing file, kNone while none
    bool m_stopping = false;
    std::optional<Error> m_failure;
    std::vector<FileReport> m_reported;
    std::size_t m_writing = 0;        // files being written
    std::uint64_t m_begun = 0;        // files begun, counted again when begun again
    std::size_t m_alone = kNone;      // the file set aside to be written on its own, kNone while none
    std::size_t m_triedAlone = kNone; // the file last set aside: a failure of its attempt on its own stands
    std::uint64_t m_setAsides = 0;

    // Names claimed ahead: those from m_taken up to m_next wait for a writer, their files in m_ahead
    // by their place modulo its size.
    std::size_t m_taken = 0;
    std::vector<std::optional<platform::File>> m_ahead;
    bool m_claiming; // claimAhead() may claim more
    std::size_t m_writersWaiting = 0;
    bool m_claimerWaiting = false;
    std::condition_variable m_writers; // for writers waiting for a name
    std::condition_variable m_claimer; // for claimAhead() waiting for room
    const std::atomic<bool>* m_runStop;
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

std::string StopText(const RunSummary& summary, const std::function<std::string(const std::filesystem::path&)>& name) {
    // Names, "and N more" past the bound.
    const auto list = [&name](auto begin, auto end, auto pathOf) {
        std::string text;
        std::size_t shown = 0;
        for (auto it = begin; it != end; ++it, ++shown) {
            if (shown == kStopTextNames) {
                text += ", and " + std::to_string(std::distance(it, end)) + " more";
                break;
            }
            text += (text.empty() ? "" : ", ") + name(pathOf(*it));
        }
        return text;
    };
    const auto pathOfFile = [](const FileReport& file) -> const std::filesystem::path& { return file.path; };
    // The files kept before the first one cut short: those a one-at-a-time run keeps too, the files
    // from the start of the list (numbered 1, 2, ...).
    const auto& files = summary.files;
    std::size_t first = 0;
    while (first < files.size() && files[first].number == first + 1)
        ++first;
    std::string kept;
    if (first > 3)
        kept = name(files.front().path) + " to " + name(files[first - 1].path);
    else
        kept = list(files.begin(), files.begin() + std::ptrdiff_t(first), pathOfFile);
    if (first < files.size()) {
        if (!kept.empty())
            kept += ", ";
        kept += list(files.begin() + std::ptrdiff_t(first), files.end(), pathOfFile);
    }
    std::string text = "kept: " + (kept.empty() ? std::string("none") : kept);
    if (!summary.removed.empty())
        text += "; cut short and removed: " +
                list(summary.removed.begin(), summary.removed.end(),
                     [](const std::filesystem::path& path) -> const std::filesystem::path& { return path; });
    return text;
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
    // The cores this process may run on (taskset), as the Deflate pool counts them.
    return unsigned(std::max(1, QThread::idealThreadCount()));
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

void GenerationRun::runWorkers(Batch& batch, std::size_t workers, bool claimAhead) {
    const auto stopAsked = [this] { return stopRequested() || (m_watched && m_watched->load()); };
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
}

RunSummary GenerationRun::run(RunObserver& observer) {
    RunSummary summary;
    if (m_settings.detached && (m_settings.content.damage || m_settings.content.encryption))
        throw Error("Damaged and encrypted files are made in a folder only");
    if (m_settings.detached && m_settings.stream)
        throw Error("A run's files are kept in memory or go to a stream, not both");
    if (!m_settings.detached)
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
    const bool claimAhead = !m_settings.detached && small && wanted > 1 && indexes.size() > 1;
    // A thread of its own costs more than a small file: where nothing else is to be done at once, no
    // thread is started.
    const bool alone = workers == 1 && !claimAhead && !m_watched;

    const std::uint32_t start = platform::TickCount();
    Batch batch(m_settings, observer, summary.target, indexes, claimAhead, alone ? &m_stop : nullptr);
    {
        std::lock_guard lock(m_batchMutex);
        m_batch = &batch;
    }
    observer.runStarted(batch.count(), batch.bytes());
    if (alone)
        batch.work();
    else
        runWorkers(batch, workers, claimAhead);
    {
        std::lock_guard lock(m_batchMutex);
        m_batch = nullptr;
    }
    summary.elapsedMs = platform::TickCount() - start;
    batch.settle(summary);
    return summary;
}

} // namespace padwright
