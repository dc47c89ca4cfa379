#pragma once

#include "Paths.h"
#include "run/GenerationRun.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace padwright {

// The files of a run being written, for a progress line: what a front end's RunObserver keeps
// between calls. Not guarded: the observer holds its own lock around every call.
class FilesInFlight {
public:
    void started(std::size_t number, std::size_t count, const std::filesystem::path& path) {
        m_count = count;
        m_files[number] = {PathUtf8(path.filename())};
    }
    void converting(std::size_t number) {
        if (const auto it = m_files.find(number); it != m_files.end())
            it->second.converting = true;
    }
    // False for a file not in flight (already finished).
    bool progress(std::size_t number, std::uint64_t done, std::uint64_t total) {
        const auto it = m_files.find(number);
        if (it == m_files.end())
            return false;
        it->second.done = done;
        it->second.total = total;
        return true;
    }
    void finished(std::size_t number) { m_files.erase(number); }

    // ProgressText of the first file in flight (marked "(converting)" while it converts), or
    // nothing when none is.
    std::string text() const {
        if (m_files.empty())
            return {};
        const auto& [number, file] = *m_files.begin();
        return ProgressText(file.converting ? file.name + " (converting)" : file.name, file.done, file.total, number,
                            m_count);
    }

private:
    struct File {
        std::string name;
        std::uint64_t done = 0, total = 0;
        bool converting = false;
    };
    std::size_t m_count = 0;
    std::map<std::size_t, File> m_files; // by number: the first is the one shown
};

} // namespace padwright
