#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

namespace padwright::platform {

// A folder held open while files are made inside it (File::tryCreateNewInside): its path is looked
// up once, however many files go in. A folder that cannot be opened fails each creation inside it.
class Folder {
public:
    explicit Folder(std::filesystem::path path);
    Folder(Folder&& other) noexcept
        : m_path(std::move(other.m_path)), m_handle(std::exchange(other.m_handle, -1)), m_error(other.m_error) {}
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    const std::filesystem::path& path() const noexcept { return m_path; }

private:
    friend class File;
    std::filesystem::path m_path;
    int m_handle = -1; // where the system has one: the folder's own descriptor
    int m_error = 0;   // why it could not be opened
};

// A file opened for writing, closed on destruction. Every failure is an Error naming the path
// and the system's reason.
class File {
public:
    enum class Mode { CreateNew, Replace };

    // Creates the file. CreateNew never touches an existing entry.
    static File create(const std::filesystem::path& path, Mode mode);
    // CreateNew that answers "taken" instead of failing when a file of that name exists.
    // A folder of that name is still a failure.
    static std::optional<File> tryCreateNew(const std::filesystem::path& path);
    // tryCreateNew of the file at relative (parts separated by the system's separators, no "." or
    // ".." among them) inside folder, creating the sub-folders it names on the way. Never follows a
    // symbolic link out of folder. Errors name shown, the path the user knows.
    static std::optional<File> tryCreateNewInside(const Folder& folder, std::string_view relative,
                                                  std::filesystem::path shown);
    // What tryCreateNewInside would find, without making anything: true when an entry takes the
    // name (as "taken"), false when it is free; throws as it would throw (a link on the way that leads
    // out, a folder under the name). A folder or sub-folder that does not exist yet is free.
    static bool isTakenInside(const Folder& folder, std::string_view relative, const std::filesystem::path& shown);
    // A new file in folder that is to take the place of another. Where the system has unnamed
    // files it has no name until replace(), so a process killed while writing it leaves nothing;
    // elsewhere it has a temporary name of our own form (IsTemporaryName) that the next run into
    // the folder removes once no process holds it. Errors name reportAs, the file it stands in for.
    static File createReplacement(const std::filesystem::path& folder, const std::filesystem::path& reportAs);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    void write(const char* data, std::size_t size);
    void write(std::string_view data) { write(data.data(), data.size()); }
    // Overwrites bytes already written at offset; later writes still go to the end.
    void writeAt(std::uint64_t offset, const char* data, std::size_t size);
    // Closes the file and reports a failure to do so; the destructor closes silently.
    void close();
    // Gives a replacement file its temporary name now, for a library that writes a file by its
    // name; path() is then that name. Does nothing for a file that has a name.
    void giveName();
    // Puts a replacement file in place of target (renaming it over target) and closes it.
    void replace(const std::filesystem::path& target);
    // replace() for a target that is an empty file of our own, claimed for this content: an unnamed
    // file takes its name directly (the empty file goes, and this one is linked in its place), so that
    // no temporary name is ever seen, not even by a process killed in between, which leaves the name
    // absent at worst. Fails, leaving the name absent, when another file takes it in between.
    void replaceEmpty(const std::filesystem::path& target);
    const std::filesystem::path& path() const noexcept { return m_path; }
    // The bytes the file holds: as far as anything was written.
    std::uint64_t size() const noexcept { return m_size; }
    // The path that errors of writing name: for a file that stands in for another until it
    // replaces it, the one the user knows.
    void reportAs(std::filesystem::path path) { m_reported = std::move(path); }

private:
    File(int handle, std::filesystem::path path);
    const std::filesystem::path& reported() const noexcept { return m_reported.empty() ? m_path : m_reported; }

    int m_handle = -1;
    std::uint64_t m_size = 0;
    std::filesystem::path m_path;   // empty while the file has no name
    std::filesystem::path m_folder; // of a replacement file: where it gets its name
    std::filesystem::path m_reported;
};

// The folder a file of that path lies in: "." for a bare name.
inline std::filesystem::path FolderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A seam for tests, after a device that fails on cue: it makes File fail as a full or read-only
// disk would, so failure paths can be tested without a disk that fills up. Process-wide; a test
// arms it around the one operation it checks and clears it afterwards.
class WriteFault {
public:
    // Creating any file fails with errnum.
    static void failCreation(int errnum);
    // Once bytes more bytes have gone to files, writing fails with errnum; the write that
    // crosses the mark puts down what still fits first, as a disk that fills would.
    static void failWritesAfter(std::uint64_t bytes, int errnum);
    // The files written from now on hold at most bytes between them, as on a disk of that size: a
    // write past it puts down what still fits and fails with ENOSPC, and a file removed gives its
    // room back. A file counts what was written to it while open, and once closed under a name,
    // the size of the file of that name.
    static void diskOf(std::uint64_t bytes);
    // Creating a file fails with EMFILE while `files` files created from now on are open, as under
    // a low limit of open files.
    static void openFilesAtMost(std::size_t files);
    static void clear();
};

// A read-only view of a whole file that does not load it into the heap. Only a regular file can be
// mapped; anything else (a named pipe, a device) is refused without waiting for it.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view data() const noexcept { return {m_data, m_size}; }
    // Tells the system that the whole pages inside [from, to) are not needed again soon,
    // so reading a long file does not keep it resident.
    void release(const char* from, const char* to) const noexcept;

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace padwright::platform
