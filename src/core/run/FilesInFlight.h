#pragma once

#include "Paths.h"
#include "run/GenerationRun.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace padwright {

// The files of a run being written and how far the whole batch is, for a progress line: what a
// front end's RunObserver keeps between calls. Not guarded: the observer holds its own lock around
// every call.
class FilesInFlight {
public:
    void runStarted(std::size_t count, std::uint64_t bytes) {
        m_count = count;
        m_bytes = bytes;
    }
    void started(std::size_t number, std::size_t count, const std::filesystem::path& path, std::uint64_t size) {
        m_count = count;
        m_files[number] = {PathUtf8(path.filename()), size};
    }
    void converting(std::size_t number) {
        if (const auto it = m_files.find(number); it != m_files.end())
            it->second.converting = true;
    }
    // False for a file not in flight (already written).
    bool progress(std::size_t number, std::uint64_t done, std::uint64_t total) {
        const auto it = m_files.find(number);
        if (it == m_files.end())
            return false;
        it->second.done = done;
        it->second.total = total;
        return true;
    }
    // The file is complete: it counts as done, whichever files before it are still being written.
    void written(std::size_t number) {
        const auto it = m_files.find(number);
        if (it == m_files.end())
            return;
        ++m_doneFiles;
        m_doneBytes += it->second.size;
        m_written.emplace(number, it->second.size);
        m_files.erase(it);
    }
    // The file is settled (passed on in list order): it can no more be set aside.
    void finished(std::size_t number) { m_written.erase(number); }
    // The file was removed to be written again later: neither in flight nor done any more.
    void setAside(std::size_t number) {
        if (m_files.erase(number) > 0)
            return;
        const auto it = m_written.find(number);
        if (it == m_written.end())
            return;
        --m_doneFiles;
        m_doneBytes -= it->second;
        m_written.erase(it);
    }

    // Nothing when no file is in flight. With one, ProgressText of it (marked "(converting)" while it
    // converts); with several, BatchProgressText of the whole batch, each file in flight counting the
    // share of its length that its writing (or its conversion) has done.
    std::string text() const {
        if (m_files.empty())
            return {};
        if (m_files.size() == 1) {
            const auto& [number, file] = *m_files.begin();
            return ProgressText(file.shownName(), file.done, file.total, number, m_count);
        }
        std::uint64_t done = m_doneBytes;
        for (const auto& entry : m_files) {
            const File& file = entry.second;
            if (file.total > 0)
                done += std::uint64_t(double(file.size) * double(std::min(file.done, file.total)) / double(file.total));
        }
        return BatchProgressText(m_doneFiles, m_count, m_files.size(), done, m_bytes);
    }

    // text(), and with several files in flight their names after it in list order, for a window that
    // has the room: "...: 41 % (8.2 GiB of 20.0 GiB); F4.txt, F5.txt (converting), F6.txt".
    std::string textWithNames() const {
        std::string shown = text();
        if (m_files.size() < 2)
            return shown;
        const char* separator = "; ";
        for (const auto& entry : m_files) {
            shown += separator;
            shown += entry.second.shownName();
            separator = ", ";
        }
        return shown;
    }

private:
    struct File {
        std::string name;
        std::uint64_t size = 0; // the length asked for it
        std::uint64_t done = 0, total = 0;
        bool converting = false;

        std::string shownName() const { return converting ? name + " (converting)" : name; }
    };
    std::size_t m_count = 0;
    std::uint64_t m_bytes = 0; // asked for the whole batch
    std::size_t m_doneFiles = 0;
    std::uint64_t m_doneBytes = 0;       // asked for the files written
    std::map<std::size_t, File> m_files; // by number: in list order
    // Files written and not yet settled, by number: their asked lengths, for setAside().
    std::map<std::size_t, std::uint64_t> m_written;
};

} // namespace padwright
