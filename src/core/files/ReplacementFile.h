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
    // With into, the new content goes into that open file instead, from where it stands, and the
    // file is left there, open, once committed or abandoned: for a writer whose document goes into
    // a file of its caller's (a new one, or a scratch file that only tells the size).
    explicit ReplacementFile(std::filesystem::path target, platform::File* into = nullptr);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // The writer of the new content. Not for use together with a library that writes tempPath() itself.
    BufferedWriter& writer();
    // A name of the new content, for libraries that write a file by its name. The new content gets
    // that name on the first call: a short temporary name of our own form, whatever the target's length.
    const std::filesystem::path& tempPath();
    const std::filesystem::path& target() const noexcept { return m_target; }

    // Flushes, closes and renames the new content over the target. With durable, the new content is
    // on the disk before it takes the target's name (platform::File::replace).
    void commit(bool durable = false);

    // Replaces the target by what write() puts into the writer.
    static void Replace(const std::filesystem::path& target, platform::File* into,
                        const std::function<void(BufferedWriter&)>& write);

private:
    std::filesystem::path m_target;
    std::optional<BufferedWriter> m_writer;
    bool m_done = false;
    platform::File* m_into = nullptr;
};

} // namespace padwright
