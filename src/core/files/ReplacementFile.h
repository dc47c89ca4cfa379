#pragma once

#include "BufferedWriter.h"
#include "Error.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace padwright {

// The new content of a file, written beside it and renamed over it once complete. Until commit()
// the original stays untouched; without commit() nothing of the new content is left, so a failed
// conversion leaves the original and nothing else. Where the system has unnamed files the new
// content has no name until commit(), so not even a killed process leaves a temporary file behind
// (elsewhere the next run into the folder removes it). Errors of writing name the target: the
// file the user knows.
class ReplacementFile {
public:
    // held, when given and when it is the file at target, is that file as its writer holds it: the
    // new content is then made in the folder it holds and put in its place through it, never by
    // target's path, and held stands for the new content afterwards. Else target's folder is
    // looked up by its path, once.
    explicit ReplacementFile(std::filesystem::path target, platform::File* held = nullptr);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // The writer of the new content. Not for use together with a library that writes tempPath() itself.
    BufferedWriter& writer();
    // A name of the new content, for libraries that write a file by its name. The new content gets
    // that name on the first call: a short temporary name of our own form, whatever the target's length.
    const std::filesystem::path& tempPath();
    const std::filesystem::path& target() const noexcept { return m_target; }

    // Flushes, closes and renames the new content over the target; with durable, once the content
    // is on the disk (platform::File::replace).
    void commit(bool durable = false);

    // Replaces the target by what write() puts into the writer (held as in the constructor).
    static void Replace(const std::filesystem::path& target, platform::File* held,
                        const std::function<void(BufferedWriter&)>& write);

    // While one lives on a thread, a ReplacementFile made there for its target writes into the
    // file given instead, from where that file stands, and leaves it there, open, once committed or
    // abandoned: for a writer that keeps its documents in a file of its own (a new one, or a
    // scratch file that only tells the size).
    class Redirect {
    public:
        Redirect(const std::filesystem::path& target, platform::File& file);
        ~Redirect();
        Redirect(const Redirect&) = delete;
        Redirect& operator=(const Redirect&) = delete;
        // The bytes of the content committed.
        std::uint64_t size() const noexcept { return m_size; }

    private:
        friend class ReplacementFile;
        const std::filesystem::path& m_target;
        platform::File& m_file;
        std::uint64_t m_size = 0;
        Redirect* m_previous;
    };

private:
    std::filesystem::path m_target;
    std::optional<BufferedWriter> m_writer;
    bool m_done = false;
    Redirect* m_redirect = nullptr;
    platform::File* m_held = nullptr;
};

} // namespace padwright
