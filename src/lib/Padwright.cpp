// The C interface of libpadwright over the engine's batch run.
#include "padwright.h"

#include "CliOptions.h"
#include "Error.h"
#include "Paths.h"
#include "platform/File.h"
#include "run/GenerationRun.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

using namespace padwright;

// The settings stay put from call to call, so one run can make files again and again. Make()
// clears and refills message and files, while stop, active and activeMutex are the part that
// pw_run_stop() touches from other threads.
struct pw_run {
    std::string folder = ".";
    std::vector<std::string> names;
    ContentSettings content;
    unsigned jobs = 0;
    pw_write_fn write = nullptr;
    void* writeUser = nullptr;
    pw_progress_fn progress = nullptr;
    void* progressUser = nullptr;

    // Atomic because Stop() sets it without holding activeMutex. With no run under way it stays
    // true until the next Make() has read it.
    std::atomic<bool> stop{false};
    std::mutex activeMutex;
    GenerationRun* active = nullptr; // the run pw_run_make() works on, for pw_run_stop()
    std::string message;
    std::vector<std::pair<std::string, std::uint64_t>> files;
    // The file of pw_run_generate(), kept as it was made: in memory, or unnamed in the temporary folder.
    std::optional<platform::MappedFile> generated;

    // Stores the text for pw_run_message() and hands the code back, so a caller can record a
    // failure and return it in one statement.
    pw_error fail(pw_error error, std::string text) {
        message = std::move(text);
        return error;
    }
};

namespace {

// Folds the engine's kinds into the fewer codes of the C interface; failures to open or read count
// as failures to write. There is no default case, so a compiler that warns about unhandled
// enumerators points at a kind added later, which until then ends as PW_ERROR_FAILED.
pw_error KindToError(Error::Kind kind) {
    switch (kind) {
    case Error::Kind::CannotCreate:
    case Error::Kind::CannotReplace:
    case Error::Kind::NoTemporaryFile:
        return PW_ERROR_CANNOT_CREATE;
    case Error::Kind::CannotOpen:
    case Error::Kind::CannotRead:
    case Error::Kind::CannotWrite:
        return PW_ERROR_CANNOT_WRITE;
    case Error::Kind::FormatLimit:
        return PW_ERROR_FORMAT_LIMIT;
    case Error::Kind::CannotPad:
    case Error::Kind::NoExactSize:
        return PW_ERROR_EXACT_SIZE;
    case Error::Kind::Cancelled:
        return PW_ERROR_STOPPED;
    case Error::Kind::Other:
    case Error::Kind::CannotDamage: // the library asks for no damage
        break;
    }
    return PW_ERROR_FAILED;
}

// Asks the run under way, if any, to stop; safe from any thread and from inside the run's callbacks.
void Stop(pw_run& run) {
    // The flag is set before the lock is taken, which closes the gap with Make(). If active is
    // still null here, Make() publishes its run later and then finds the flag set; if active is
    // already there, stopSoon() reaches it directly. Holding the lock during that call keeps
    // Active's destructor waiting, so the GenerationRun cannot go away in the middle of it.
    run.stop = true;
    const std::lock_guard lock(run.activeMutex);
    if (run.active)
        run.active->stopSoon();
}

// Where the files of a run go besides its folder: to the caller's write callback, or the one file
// of pw_run_generate() kept as it is.
struct Sink {
    // pw_run_make() fills write and user, pw_run_generate() fills keep. With both write and keep
    // null the files go to the folder. If keep is set, handOver() returns before it would use
    // write.
    pw_write_fn write = nullptr;
    void* user = nullptr;
    std::optional<platform::MappedFile>* keep = nullptr;
};

// Tells the caller's callbacks what the run does: the batch's progress, and with a sink each
// finished file's bytes, after which the file goes.
class CallbackObserver : public RunObserver {
public:
    // The observer holds a reference to the run, and m_mutex guards its counters. The caller's
    // callbacks are called with m_mutex held, so progress and write calls do not overlap, and a
    // slow callback holds up other threads that have something to report.
    CallbackObserver(pw_run& run, Sink sink) : m_run(run), m_sink(sink) {}

    void runStarted(std::size_t count, std::uint64_t bytes) override {
        const std::lock_guard lock(m_mutex);
        m_count = count;
        m_total = bytes;
        // The first progress call of a run: 0 bytes done of the total, 0 files finished of count.
        report();
    }
    void fileStarted(std::size_t number, std::size_t, const std::filesystem::path&, std::uint64_t size) override {
        const std::lock_guard lock(m_mutex);
        m_asked[number] = size;
        // Starting again from 0 also covers a file that was set aside and is started a second
        // time.
        m_done[number] = 0;
    }
    void progress(std::size_t number, std::uint64_t done, std::uint64_t) override {
        const std::lock_guard lock(m_mutex);
        // Counts that arrive during a conversion are dropped, so the sum keeps the file's last
        // count from before it. Without the check on m_done, a late report for a finished file
        // would insert its entry again and its bytes would be counted twice.
        if (!m_converting.count(number) && m_done.count(number)) {
            m_done[number] = done;
            report();
        }
    }
    void converting(std::size_t number) override {
        const std::lock_guard lock(m_mutex);
        m_converting[number] = true;
    }
    void fileSetAside(std::size_t number) override {
        const std::lock_guard lock(m_mutex);
        // The bytes of a file set aside leave the sum, so the done figure of the next report can
        // be lower than the last one.
        m_done.erase(number);
        m_converting.erase(number);
    }
    void fileFinished(const FileReport& file) override {
        const std::lock_guard lock(m_mutex);
        // Adds the size asked, not the last count seen: a file asked at 1000 bytes whose last
        // progress said 900 moves the sum on to 1000. Its m_done entry has to go before report(),
        // or the 900 would be added on top.
        m_finishedBytes += m_asked[file.number];
        m_done.erase(file.number);
        m_converting.erase(file.number);
        ++m_finished;
        report();
        // After a first failure, files that still finish before the run has stopped are not handed
        // over, so write is not called again and the first message stands. This relies on content
        // being unset in a run into a folder, where the sink holds no write to call.
        if (file.content && !m_failed)
            handOver(file);
    }

    // The message of a write callback that failed, or of a finished file that could not be read.
    const std::optional<std::pair<pw_error, std::string>>& failure() const { return m_failure; }

private:
    // Must be called with m_mutex held. Done is the finished files' bytes plus the current count
    // of each file in work: 3000 finished with two files at 500 and 200 gives 3700.
    void report() {
        if (!m_run.progress)
            return;
        std::uint64_t done = m_finishedBytes;
        for (const auto& [number, bytes] : m_done)
            done += bytes;
        m_run.progress(m_run.progressUser, done, m_total, m_finished, m_count);
    }

    // The file's bytes to the sink, a piece at a time, each let go once handed over; or the file
    // kept, its view outliving the file itself.
    void handOver(const FileReport& file) {
        // 1,048,576 bytes. A file of 2.5 MiB goes out as two full pieces and one of 512 KiB, since
        // substr() cuts the last one short, and then the closing call. An empty file gets the
        // closing call alone.
        constexpr std::size_t kPiece = 1 << 20;
        const std::string name = PathUtf8(file.path);
        std::optional<platform::MappedFile> own;
        // With keep, the mapping is built right in the run's own optional and outlives this call.
        // Otherwise it is built in own and goes when the function returns, so the write callback
        // must copy whatever it wants to hold on to.
        std::optional<platform::MappedFile>& map = m_sink.keep ? *m_sink.keep : own;
        try {
            map.emplace(*file.content);
        } catch (const Error& e) {
            return stopWith(PW_ERROR_CANNOT_WRITE, WithFullStop(e.what()));
        }
        if (m_sink.keep)
            return;
        const std::string_view bytes = map->data();
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            const std::string_view piece = bytes.substr(at, kPiece);
            // The callback runs under m_mutex. It may still call pw_run_stop(), because Stop()
            // takes activeMutex and not m_mutex.
            if (m_sink.write(m_sink.user, name.c_str(), piece.data(), piece.size()) != 0)
                return stopWith(PW_ERROR_CALLBACK, "The write callback refused \"" + name + "\".");
            map->release(piece.data(), piece.data() + piece.size());
        }
        if (m_sink.write(m_sink.user, name.c_str(), nullptr, 0) != 0)
            return stopWith(PW_ERROR_CALLBACK, "The write callback refused \"" + name + "\".");
    }
    // Called with m_mutex held. The failure is recorded before the stop is asked for, so that
    // Make() can tell this stop from one asked by the caller.
    void stopWith(pw_error error, std::string text) {
        m_failed = true;
        m_failure.emplace(error, std::move(text));
        Stop(m_run);
    }

    pw_run& m_run;
    const Sink m_sink;
    std::mutex m_mutex;
    std::size_t m_count = 0;
    std::size_t m_finished = 0;
    std::uint64_t m_total = 0;
    std::uint64_t m_finishedBytes = 0;
    // The three maps are keyed by file number, as several files can be in work at once. Entries of
    // m_asked stay after a file finishes; those of m_done and m_converting are erased.
    std::map<std::size_t, std::uint64_t> m_asked;
    std::map<std::size_t, std::uint64_t> m_done;
    // Used as a set: what counts is whether the number is present, not the value.
    std::map<std::size_t, bool> m_converting;
    bool m_failed = false;
    std::optional<std::pair<pw_error, std::string>> m_failure;
};

// Clears the run's active GenerationRun however the run ends.
class Active {
public:
    // Publishes the generation for Stop(). It must be destroyed before the generation is, so that
    // no other thread finds a pointer to a dead object.
    Active(pw_run& run, GenerationRun& generation) : m_run(run) {
        const std::lock_guard lock(run.activeMutex);
        run.active = &generation;
    }
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;
    ~Active() {
        const std::lock_guard lock(m_run.activeMutex);
        m_run.active = nullptr;
    }

private:
    pw_run& m_run;
};

// Makes the files of names with the run's settings: into the folder, or with a sink, in memory
// (the folder unused and no name claimed) and each handed to the sink.
pw_error Make(pw_run& run, const std::vector<std::string>& names, Sink sink) {
    // Clearing these first means that a run that succeeds leaves an empty message, and that paths
    // handed out by pw_run_file_path() for the previous run are no longer valid.
    run.files.clear();
    run.message.clear();
    if (names.empty())
        return run.fail(PW_ERROR_NO_NAMES, "No file names were given.");
    RunSettings settings;
    // Either kind of sink makes the run detached; the folder is then left out of the settings
    // altogether.
    settings.detached = sink.write || sink.keep;
    if (!settings.detached)
        settings.folder = run.folder;
    for (const std::string& name : names)
        settings.names.push_back(name);
    // Copied, not moved, so the run keeps its settings for the next call.
    settings.content = run.content;
    settings.jobs = run.jobs;
    CallbackObserver observer(run, sink);
    GenerationRun generation(std::move(settings));
    RunSummary summary;
    {
        // The inner block ends active's life as soon as run() returns or throws, while generation
        // still exists.
        const Active active(run, generation);
        // Must come after active is set. Read earlier, a stop arriving between the check and the
        // publishing would find no active run and be missed.
        if (run.stop) // asked before the run began
            generation.stopSoon();
        summary = generation.run(observer);
    }
    // A stop counts for one run; left set, the flag would also stop the next one.
    run.stop = false;
    // Filled before the outcome is looked at, so a run that failed or was stopped still lists the
    // files it finished.
    for (const FileReport& file : summary.files)
        run.files.emplace_back(PathUtf8(file.path), file.size);
    // Comes before the outcome because stopWith() also stops the run: a refused write would
    // otherwise be reported as PW_ERROR_STOPPED instead of PW_ERROR_CALLBACK.
    if (observer.failure())
        return run.fail(observer.failure()->first, observer.failure()->second);
    switch (summary.outcome) {
    case RunSummary::Outcome::Completed:
        return PW_OK;
    case RunSummary::Outcome::FolderProblem: {
        const TargetFolder& target = summary.target;
        // Both of these carry a message about the creation itself; the other folder problems are
        // described by problem().
        if (target.status == TargetFolder::Status::CreateFailed || target.status == TargetFolder::Status::CreateError)
            return run.fail(PW_ERROR_FOLDER, "Cannot create folder \"" + target.folder + "\": " + target.message);
        return run.fail(PW_ERROR_FOLDER, target.problem() + " " + target.folder);
    }
    case RunSummary::Outcome::Failed:
        return run.fail(KindToError(summary.failure->kind()), WithFullStop(summary.failure->what()));
    case RunSummary::Outcome::Stopped:
        return run.fail(PW_ERROR_STOPPED, "Stopped; " + std::to_string(summary.files.size()) + " of " +
                                              std::to_string(summary.count) + " file(s) written.");
    }
    return PW_OK;
}

} // namespace

extern "C" {

const char* pw_version(void) {
    return PADWRIGHT_LIBRARY_VERSION;
}

const char* pw_error_text(pw_error error) {
    // The texts repeat the comments on the enum in padwright.h, so change both together. The
    // return after the switch answers a C caller who passes a number outside the enum.
    switch (error) {
    case PW_OK:
        return "No error.";
    case PW_ERROR_INVALID_ARGUMENT:
        return "A null pointer, or a setting out of its range (a size below 0, say).";
    case PW_ERROR_INVALID_SIZE:
        return "A size text that is not a whole number of bytes with an optional KB, MB or GB.";
    case PW_ERROR_NO_NAMES:
        return "The run was asked to make files without a name.";
    case PW_ERROR_FOLDER:
        return "The folder cannot be created, is no folder, or takes no new file.";
    case PW_ERROR_CANNOT_CREATE:
        return "A file could not be created: the system refused its name or its place.";
    case PW_ERROR_CANNOT_WRITE:
        return "Writing a file failed: the disk is full, or a file grew past the size allowed.";
    case PW_ERROR_FORMAT_LIMIT:
        return "The document type cannot hold the text: past its rows or a cell's length.";
    case PW_ERROR_EXACT_SIZE:
        return "No file of the type can be exactly the size asked (below its smallest, say).";
    case PW_ERROR_STOPPED:
        return "pw_run_stop() was called; the files finished before it are kept.";
    case PW_ERROR_CALLBACK:
        return "The write callback returned non-zero; the run stopped there.";
    case PW_ERROR_FAILED:
        return "Any other failure (out of memory, say): pw_run_message() says what.";
    }
    return "Unknown error value.";
}

pw_error pw_parse_size(const char* text, int64_t* bytes) {
    if (!text || !bytes)
        return PW_ERROR_INVALID_ARGUMENT;
    // Exceptions must not cross into C, so each becomes a code. *bytes is assigned after parsing
    // has succeeded and keeps its old value otherwise: "10MB" stores 10485760, while "5TB" returns
    // PW_ERROR_INVALID_SIZE and stores nothing.
    try {
        *bytes = cli::ParseSizeArgument(text);
        return PW_OK;
    } catch (const cli::UsageError&) {
        return PW_ERROR_INVALID_SIZE;
    } catch (const std::exception&) {
        return PW_ERROR_FAILED;
    }
}

pw_run* pw_run_new(void) {
    // With nothrow, a failed allocation gives the C caller NULL instead of an exception.
    return new (std::nothrow) pw_run;
}

void pw_run_free(pw_run* run) {
    // Deleting NULL does nothing. The bytes from pw_run_generate() go with the run, and no call
    // may still be working on it.
    delete run;
}

// Body of a setter: refuses a null run, turns exceptions into PW_ERROR_FAILED with their message,
// and returns PW_OK unless body returned first. The argument is one macro parameter, so a comma in
// it must stand inside parentheses, as in the calls to fail(); a bare one would split it in two.
#define PW_GUARD(body)                                                                                                 \
    if (!run)                                                                                                          \
        return PW_ERROR_INVALID_ARGUMENT;                                                                              \
    try {                                                                                                              \
        body                                                                                                           \
    } catch (const std::exception& e) {                                                                                \
        return run->fail(PW_ERROR_FAILED, WithFullStop(MessageOf(e)));                                                 \
    }                                                                                                                  \
    return PW_OK;

pw_error pw_run_set_folder(pw_run* run, const char* folder) {
    // The null test has to stand first, as *folder reads the text.
    PW_GUARD(if (!folder || !*folder) return run->fail(PW_ERROR_INVALID_ARGUMENT, "The folder is empty.");
             run->folder = folder;)
}

pw_error pw_run_add_name(pw_run* run, const char* name) {
    PW_GUARD(if (!name) return run->fail(PW_ERROR_INVALID_ARGUMENT, "The name is missing.");
             run->names.emplace_back(name);)
}

pw_error pw_run_clear_names(pw_run* run) {
    PW_GUARD(run->names.clear();)
}

pw_error pw_run_set_size(pw_run* run, int64_t bytes) {
    PW_GUARD(if (bytes < 0) return run->fail(PW_ERROR_INVALID_ARGUMENT, "The size is below 0.");
             run->content.size = bytes;)
}

pw_error pw_run_set_exact(pw_run* run, int exact) {
    PW_GUARD(run->content.exactSize = exact != 0;)
}

pw_error pw_run_set_content(pw_run* run, pw_content content) {
    // Checked because a C caller can pass any integer as the enum.
    PW_GUARD(if (content != PW_CONTENT_CHAR && content != PW_CONTENT_LINE) return run->fail(
        PW_ERROR_INVALID_ARGUMENT, "The content is neither PW_CONTENT_CHAR nor PW_CONTENT_LINE.");
             run->content.mode = content == PW_CONTENT_LINE ? ContentMode::Lines : ContentMode::Char;)
}

pw_error pw_run_set_char(pw_run* run, const char* character) {
    // The text is copied before the mode changes, so if the copy throws, the old mode stays. Of
    // this, pw_run_set_line() and pw_run_set_content(), the last call decides the mode.
    PW_GUARD(if (!character) return run->fail(PW_ERROR_INVALID_ARGUMENT, "The character is missing.");
             run->content.character = character; run->content.mode = ContentMode::Char;)
}

pw_error pw_run_set_line(pw_run* run, const char* line) {
    PW_GUARD(if (!line) return run->fail(PW_ERROR_INVALID_ARGUMENT, "The line is missing."); run->content.line = line;
             run->content.mode = ContentMode::Lines;)
}

pw_error pw_run_set_random(pw_run* run, uint64_t seed, int compressibility) {
    // Both 0 and 100 are accepted. Setting a character or line afterwards does not switch random
    // text off again.
    PW_GUARD(if (compressibility < 0 || compressibility > 100) return run->fail(
        PW_ERROR_INVALID_ARGUMENT, "The compressibility is not between 0 and 100.");
             run->content.random.enabled = true; run->content.random.seed = seed;
             run->content.random.compressibility = compressibility;)
}

pw_error pw_run_set_jobs(pw_run* run, unsigned jobs) {
    PW_GUARD(run->jobs = jobs;)
}

pw_error pw_run_set_writer(pw_run* run, pw_write_fn write, void* user) {
    // The user pointer is stored as it is and passed to each call of write, so what it points to
    // must last as long as the runs that use it.
    PW_GUARD(run->write = write; run->writeUser = user;)
}

pw_error pw_run_set_progress(pw_run* run, pw_progress_fn progress, void* user) {
    PW_GUARD(run->progress = progress; run->progressUser = user;)
}

pw_error pw_run_make(pw_run* run) {
    if (!run)
        return PW_ERROR_INVALID_ARGUMENT;
    try {
        return Make(*run, run->names, Sink{run->write, run->writeUser});
    } catch (const std::exception& e) {
        // An exception can leave Make() before it resets the flag itself; without this, an old
        // stop would end the next run.
        run->stop = false;
        return run->fail(PW_ERROR_FAILED, WithFullStop(MessageOf(e)));
    }
}

pw_error pw_run_generate(pw_run* run, const char* name, const void** data, size_t* size) {
    if (!run)
        return PW_ERROR_INVALID_ARGUMENT;
    if (!name || !data || !size)
        return run->fail(PW_ERROR_INVALID_ARGUMENT,
                         !name ? "The name is missing." : "The place for the bytes is missing.");
    *data = nullptr;
    *size = 0;
    try {
        // Drops the previous result first, so its memory is not held while the new file is made.
        // Pointers given out for it end here.
        run->generated.reset();
        const pw_error e = Make(*run, {name}, Sink{nullptr, nullptr, &run->generated});
        // The file may have been kept before the run ended in an error, for instance by a stop
        // that came late. It is dropped, and the caller's pointer and size stay NULL and 0.
        if (e != PW_OK) {
            run->generated.reset();
            return e;
        }
        if (!run->generated) // a blank name, which makes no file
            return run->fail(PW_ERROR_NO_NAMES, "No file name was given.");
        *data = run->generated->data().data();
        *size = run->generated->data().size();
        return PW_OK;
    } catch (const std::exception& e) {
        run->stop = false;
        return run->fail(PW_ERROR_FAILED, WithFullStop(MessageOf(e)));
    }
}

void pw_run_stop(pw_run* run) {
    // Leaves message and files alone, as the thread inside pw_run_make() may be changing them.
    if (run)
        Stop(*run);
}

const char* pw_run_message(const pw_run* run) {
    return run ? run->message.c_str() : "";
}

size_t pw_run_file_count(const pw_run* run) {
    return run ? run->files.size() : 0;
}

const char* pw_run_file_path(const pw_run* run, size_t index) {
    // An index past the end gives NULL here and 0 in pw_run_file_size(), which a file of size 0
    // gives too; pw_run_file_count() tells the two apart.
    return run && index < run->files.size() ? run->files[index].first.c_str() : nullptr;
}

uint64_t pw_run_file_size(const pw_run* run, size_t index) {
    return run && index < run->files.size() ? run->files[index].second : 0;
}

} // extern "C"
