#pragma once

#include "BufferedWriter.h"
#include "Error.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace padwright {

// The new content of a file, written beside it under a temporary name and renamed over it
// once complete. Until commit() the original stays untouched; without commit() the
// temporary file is removed, so a failed conversion leaves the original and nothing else.
// Errors of creating and writing the temporary file name the target: the file the user knows.
class ReplacementFile {
public:
    explicit ReplacementFile(std::filesystem::path target);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // The writer of the new content. Not for use together with a library that writes tempPath() itself.
    BufferedWriter& writer();
    // The temporary file, for libraries that write a file by its name.
    const std::filesystem::path& tempPath() const noexcept { return m_temp; }
    const std::filesystem::path& target() const noexcept { return m_target; }

    // Flushes, closes and renames the temporary file over the target.
    void commit();

    // Replaces the target by what write() puts into the writer.
    static void Replace(const std::filesystem::path& target, const std::function<void(BufferedWriter&)>& write);

private:
    // An error about the temporary file, told of the target instead.
    Error underTargetName(const Error& e) const;

    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    std::optional<BufferedWriter> m_writer;
    bool m_done = false;
};

} // namespace padwright
