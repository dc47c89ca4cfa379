#pragma once

#include "CliOptions.h"
#include "Error.h"
#include "run/GenerationRun.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace padwright::cli {

// Where the files of a run go besides the folder, each once it is settled, in list order: standard
// output, one tar stream, or an upload. Without --folder the files are made in a private scratch
// folder and each is emptied once sent, so the disk holds only the files in flight.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // The file at path, named relative (its path inside the folder, "/" between its parts).
    virtual void send(const std::filesystem::path& path, const std::string& relative, std::uint64_t size) = 0;
    // The run has ended; complete tells whether every file was sent.
    virtual void finish(bool complete) { (void)complete; }
    // Where the files went, as the end of the run says it: "standard output", "files.tar" ...
    virtual std::string where() const = 0;
};

// The sink that the options ask for, or null when the files only go into the folder.
std::unique_ptr<OutputSink> MakeOutputSink(const CliOptions& options);

// A folder of our own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();
    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    std::filesystem::path m_path;
};

// Passes a run's news on to next, and each finished file to the sink first (unless the run sent it
// on itself, FileReport::streamed); a file the sink cannot
// take stops the run, and failure() says why. With a scratch folder, each file sent is emptied and
// shown by its name inside the folder.
class SinkObserver : public RunObserver {
public:
    SinkObserver(OutputSink& sink, RunObserver& next, GenerationRun& run, std::filesystem::path folder, bool scratch)
        : m_sink(sink), m_next(next), m_run(run), m_folder(std::move(folder)), m_scratch(scratch) {}

    void runStarted(std::size_t count, std::uint64_t bytes) override { m_next.runStarted(count, bytes); }
    void fileStarted(std::size_t number, std::size_t count, const std::filesystem::path& path,
                     std::uint64_t size) override {
        m_next.fileStarted(number, count, path, size);
    }
    void progress(std::size_t number, std::uint64_t done, std::uint64_t total) override {
        m_next.progress(number, done, total);
    }
    void converting(std::size_t number) override { m_next.converting(number); }
    void fileWritten(std::size_t number) override { m_next.fileWritten(number); }
    void fileSetAside(std::size_t number) override { m_next.fileSetAside(number); }
    void fileFinished(const FileReport& file) override;

    // The sink's failure: the run is to end as one whose file failed.
    const std::optional<Error>& failure() const noexcept { return m_failure; }

private:
    OutputSink& m_sink;
    RunObserver& m_next;
    GenerationRun& m_run;
    const std::filesystem::path m_folder;
    const bool m_scratch;
    std::optional<Error> m_failure;
};

} // namespace padwright::cli
