#pragma once

#include "Error.h"
#include "NameRecords.h"
#include "TargetFolder.h"
#include "content/ContentWriter.h"
#include "platform/ByteSink.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace padwright {

// Everything one batch needs, taken when the run starts.
struct RunSettings {
    std::string folder; // the folder text exactly as typed
    // List lines in order, blank ones skipped; a name's own size and mode take the place of
    // content.size and content.mode for its file.
    NameRecords names;
    ContentSettings content;
    ConvertOptions convert;
    unsigned jobs = 0; // files written at once; 0 means one per processor core
    // The place in a whole run of the first name (a shard's): the random seeds count from there.
    std::size_t firstPosition = 0;
    // The files have no place: each is made as a scratch file (platform::File::createScratch: in
    // memory unless large) named by its line as it is, handed to the observer's fileFinished as
    // FileReport::content, and dropped. No folder is checked or used and no name is claimed, so two
    // lines of one name make two files of that name. Takes no damage and no encryption, which work
    // on a file in a folder.
    bool detached = false;
    // Of a run of one name: where its file goes instead of the folder, as it is made, wherever its
    // settings write it straight through (WritesStraightThrough); its name is still claimed in the
    // folder and stays an empty file there. Null, or a run of more names: every file goes into the folder.
    platform::ByteSink* stream = nullptr;
};

// One finished file.
struct FileReport {
    std::size_t number = 0; // 1-based position among the non-blank names
    std::filesystem::path path;
    std::uint64_t size = 0; // of the finished file, after its conversion
    double seconds = 0;     // from its creation to its end
    std::string limit;      // a file past a limit of its type: the format's error; it holds its plain text
    FileShape shape{};      // an image's, a sound's or a video's shape
    bool streamed = false;  // its bytes went to RunSettings::stream; its file is empty
    // A detached run's file (RunSettings::detached), during fileFinished only: its content.
    const platform::File* content = nullptr;
};

struct RunSummary {
    enum class Outcome {
        Completed,     // every name was written
        FolderProblem, // the folder check failed; nothing was written
        Failed,        // a file failed; the files after it were not written
        Stopped,       // stop() was called
    };
    Outcome outcome = Outcome::Completed;
    TargetFolder target;
    std::size_t count = 0;                      // the non-blank names
    std::vector<FileReport> files;              // finished files, in list order
    std::uint64_t bytes = 0;                    // their sizes added up
    std::uint32_t elapsedMs = 0;                // the walk over the names, without the folder check
    std::optional<Error> failure;               // Failed: the first failing file's error
    std::vector<std::filesystem::path> removed; // files of ours cut short and removed again
};

// What a run tells while it works. Every call may come from a worker thread (never two at once for
// one file); implementations pass the news on to their own thread. fileFinished comes in list order.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // Once, before any file: the number of files and the bytes asked for them all (each file's
    // length as set), for the progress of the whole batch.
    virtual void runStarted(std::size_t /*count*/, std::uint64_t /*bytes*/) {}
    // size: the length asked for this file.
    virtual void fileStarted(std::size_t /*number*/, std::size_t /*count*/, const std::filesystem::path& /*path*/,
                             std::uint64_t /*size*/) {}
    virtual void progress(std::size_t /*number*/, std::uint64_t /*done*/, std::uint64_t /*total*/) {}
    // The file's text is written and its conversion begins: progress after it is the conversion's,
    // from 0 to the text's size again.
    virtual void converting(std::size_t /*number*/) {}
    // The file is complete, in whatever order the files being written end; fileFinished follows
    // once the files before it are settled.
    virtual void fileWritten(std::size_t /*number*/) {}
    virtual void fileFinished(const FileReport& /*file*/) {}
    // A file begun (whether cut short, failed or written) was removed, to be begun again later: a
    // file before it that failed for want of room is tried again on its own first.
    virtual void fileSetAside(std::size_t /*number*/) {}
};

// How both front ends show a run in progress. With one file in flight, that file:
// "Test3.txt: 41 % (420.0 MiB of 1.0 GiB), file 3 of 5".
std::string ProgressText(const std::string& fileName, std::uint64_t done, std::uint64_t total, std::size_t number,
                         std::size_t count);
// With several files in flight, the whole batch: "3 of 20 done, 15 being written: 41 % (8.2 GiB of
// 20.0 GiB)". A batch of no bytes at all counts its files instead.
std::string BatchProgressText(std::size_t doneFiles, std::size_t count, std::size_t inFlight, std::uint64_t doneBytes,
                              std::uint64_t totalBytes);

// "420.0 MiB", "1.0 GiB", "512 B".
std::string HumanBytes(std::uint64_t n);

// How both front ends say what a stopped run left, each file shown by name(): "kept: a.txt, b.pdf,
// d.rtf; cut short and removed: c.txt, e.txt". Files written at once may finish in any order, so
// the files kept need not be the first of the list: those kept after the first one cut short are
// named one by one. An unbroken run of more than three files kept from the start of the list shows
// as its first and last ("F1.txt to F900.txt"); past kStopTextNames names a list counts the rest
// ("and 5 more"). "kept: none" where nothing was; no second part where nothing was cut short.
std::string StopText(const RunSummary& summary, const std::function<std::string(const std::filesystem::path&)>& name);
constexpr std::size_t kStopTextNames = 10;

class Batch;

// One batch: checks the folder, claims a unique name for each non-blank line in list order
// (exclusively: never overwriting; inside the folder, whose sub-folders a line names are made, and a
// line whose ".." parts climb out of it fails as a name the system refuses), writes and converts up to `jobs` files at
// once, and stops at the first failure as a one-at-a-time run would: the files before it are kept, those after it that
// were started are removed again. A file that fails for want of room on the disk or of open files while other files
// are in flight is tried again on its own, once the files after it are removed and those before it are done; only a
// failure then is the run's. The result is the same set of files with the same names whatever the number of jobs.
class GenerationRun {
public:
    explicit GenerationRun(RunSettings settings);
    GenerationRun(const GenerationRun&) = delete;
    GenerationRun& operator=(const GenerationRun&) = delete;

    // Creates the folder if needed and checks it. run() does this itself when it was not done; a
    // window calls it first, so a folder problem is shown before the run starts.
    const TargetFolder& prepare();

    // Runs the batch on the calling thread and its helpers; returns when every file is settled.
    // Where one file is written at a time and no flag is watched, the calling thread writes them
    // itself, and starts no thread.
    RunSummary run(RunObserver& observer);
    RunSummary run() {
        RunObserver quiet;
        return run(quiet);
    }

    // Asks the run to stop: no new file is started, the files being written are cut and removed.
    // Safe from any thread; a signal handler sets a flag given to watch() instead.
    void stop();
    // stop() for an observer, from inside one of its calls (or any thread): the thread that runs the
    // batch passes it on to the files in flight within a moment.
    void stopSoon() noexcept { m_stop.store(true); }
    bool stopRequested() const noexcept { return m_stop.load(); }
    // Also stops when this flag is set (an interrupt handler's); the flag must outlive the run.
    void watch(const std::atomic<bool>* flag) noexcept;

    // The number of files written at once when none is asked for: one per core this process may run on.
    static unsigned defaultJobs();

private:
    // Writes the batch on workers threads of its own while this one watches for a stop.
    void runWorkers(Batch& batch, std::size_t workers, bool claimAhead);

    RunSettings m_settings;
    std::atomic<bool> m_stop{false};
    const std::atomic<bool>* m_watched = nullptr;
    std::mutex m_batchMutex;
    Batch* m_batch = nullptr; // the batch being written, for stop()
    std::optional<TargetFolder> m_target;
};

} // namespace padwright
