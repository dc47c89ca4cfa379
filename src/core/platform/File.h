#pragma once

#include "ByteSink.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace padwright::platform {

// A folder as a file made in it holds it: where the system has them, the folder's own descriptor,
// so that the folder's path is looked up once and a symbolic link put on its way later leads
// nowhere. One per system (Platform*.cpp); shared by every file made in the folder.
struct HeldFolder;

// A folder held open while files are made inside it (File::tryCreateNewInside): its path is looked
// up once, however many files go in. A folder that cannot be opened fails each creation inside it.
class Folder {
public:
    explicit Folder(std::filesystem::path path);
    Folder(Folder&& other) noexcept = default;
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    const std::filesystem::path& path() const noexcept { return m_path; }
    // Whether the folder could be opened.
    bool opened() const noexcept { return m_held != nullptr; }
    // IsFolderWritable and RemoveStaleTemporaries (Platform.h) of this folder, through its handle.
    bool writable() const;
    void removeStaleTemporaries() const;

private:
    friend class File;
    std::filesystem::path m_path;
    std::shared_ptr<const HeldFolder> m_held; // null when it could not be opened
    int m_error = 0;                          // why it could not be opened
};

// A file opened for writing, closed on destruction. It holds the folder it lies in and knows its
// name there, and every later operation on it (rewriting it, removing it, putting a new content
// in its place, asking its size) goes through that held folder by that name, never through its
// path again: a symbolic link swapped in on the way to the file since it was made cannot send an
// operation elsewhere, and a link put in the file's own place is never followed. Every failure is
// an Error naming the path and the system's reason.
class File {
public:
    enum class Mode { CreateNew, Replace };

    // Creates the file (its folder is looked up by name here, once). CreateNew never touches an
    // existing entry; Replace empties an existing file, yet never follows a symbolic link in its place.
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
    // A new file in target's folder that is to take target's place (replace()). Where the system has
    // unnamed files it has no name until then, so a process killed while writing it leaves nothing;
    // elsewhere it has a temporary name of our own form (IsTemporaryName) that the next run into
    // the folder removes once no process holds it. Errors name target's path, the file it stands in for.
    static File createReplacement(const File& target);
    // The same for the file at target, which need not exist yet; its folder is looked up by name
    // here, once, and target's own name is replaced: a symbolic link there is replaced, not followed.
    static File createReplacement(const std::filesystem::path& target);
    // A file of no name in no folder, for a document that is not to be kept on the disk: its content
    // lives as long as the File does, in memory where expected (the bytes it is to hold) is at most
    // kScratchInMemoryAtMost and the scratch files in memory are made for at most kScratchMemoryAtMost
    // between them, else in a file of the system's temporary folder that has no name, or none that
    // outlives it. path() is shown, which gives the type and what errors name. close()
    // keeps the content (MappedFile reads it); a replacement of it (createReplacement) is another
    // scratch file, which takes its place once its caller moves it over the file it replaces, as
    // every caller of replace() does. It cannot be given a name (giveName()).
    static File createScratch(std::filesystem::path shown, std::uint64_t expected);
    static constexpr std::uint64_t kScratchInMemoryAtMost = 64 << 20;
    static constexpr std::uint64_t kScratchMemoryAtMost = 256 << 20;
    // A file whose bytes go to sink as they are written, for the document of shown: its path(), which
    // names its type and its errors, yet no file of the disk. It only takes bytes at its end: going
    // back in it (writeAt, rewrite), reading it, naming it or putting it in a file's place fails with
    // an Error, so only a writer that appends and nothing else can write into it. close() and
    // remove() do nothing; size() and storedSize() are the bytes sent. The sink must outlive the file.
    static File intoStream(ByteSink& sink, std::filesystem::path shown);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    void write(const char* data, std::size_t size);
    void write(std::string_view data) { write(data.data(), data.size()); }
    // Overwrites bytes already written at offset; later writes still go to the end.
    void writeAt(std::uint64_t offset, const char* data, std::size_t size);
    // Closes the file and reports a failure to do so; the destructor closes silently. A scratch file
    // stays open: its content would go.
    void close();
    // Empties the file to write it again from its start; a closed file is opened again by its name
    // in its folder, and made again there if it went.
    void rewrite();
    // Closes the file and removes its name; a replacement loses its temporary name, if it has one
    // (never its target's). Failures are ignored: a file of ours that goes again. Afterwards the
    // file has no name, and removing it again does nothing.
    void remove() noexcept;
    // Gives a replacement file its temporary name now, for a library that writes a file by its
    // name; path() is then that name. Does nothing for a file that has a name.
    void giveName();
    // Puts a replacement file in its target's place (renaming it over the target's name) and closes
    // it; it then is the target, by path and name. With durable, its content is on the disk before
    // it takes the name, so that a crash leaves either the old file or the whole new one.
    void replace(bool durable = false);
    // replace() for a target that is an empty file of our own, claimed for this content: an unnamed
    // file takes its name directly (the empty file goes, and this one is linked in its place), so that
    // no temporary name is ever seen, not even by a process killed in between, which leaves the name
    // absent at worst. Fails, leaving the name absent, when another file takes it in between.
    void replaceEmpty();
    const std::filesystem::path& path() const noexcept { return m_path; }
    // The bytes the file holds: as far as anything was written.
    std::uint64_t size() const noexcept { return m_size; }
    // The size the system gives the file, looked up through its handle while open, else by its name.
    std::uint64_t storedSize() const;
    // The path that errors of writing name: for a file that stands in for another until it
    // replaces it, the one the user knows.
    void reportAs(std::filesystem::path path) { m_reported = std::move(path); }
    // Whether it is a file of intoStream.
    bool isStream() const noexcept { return m_stream != nullptr; }

private:
    friend class MappedFile;
    File(int handle, std::filesystem::path path, std::shared_ptr<const HeldFolder> folder, std::string name);
    // Closes the handle, if open, without a word.
    void closeSilently() noexcept;
    const std::filesystem::path& reported() const noexcept { return m_reported.empty() ? m_path : m_reported; }
    static File replacementIn(std::shared_ptr<const HeldFolder> folder, std::string target,
                              const std::filesystem::path& reportAs);
    // createScratch of a system: a handle of a new scratch file, in memory where asked and the system
    // has such files, or -1 with errno set.
    static int openScratch(bool inMemory);
    // Of a file of intoStream: fails what cannot be done to a stream.
    void refuseIfStream() const;

    int m_handle = -1;
    std::uint64_t m_size = 0;
    std::filesystem::path m_path;               // empty while the file has no name
    std::shared_ptr<const HeldFolder> m_folder; // the folder it lies in
    std::string m_name;                         // its name in m_folder; empty while it has none
    std::string m_target;                       // of a replacement: the name in m_folder it replaces
    std::filesystem::path m_reported;
    // A scratch file (createScratch): the bytes it was made for, which its replacements are made for too.
    std::optional<std::uint64_t> m_scratch;
    std::uint64_t m_heldInMemory = 0; // of kScratchMemoryAtMost, while open
    ByteSink* m_stream = nullptr;     // of intoStream: where the bytes go
};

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
// mapped; anything else (a named pipe, a device) is refused without waiting for it. Where another
// process cuts the file short while it is mapped, the pages past its new end read as zeros instead
// of ending the process, and cutShort() tells it.
class MappedFile {
public:
    explicit MappedFile(const std::filesystem::path& path);
    // The content of a file of ours, opened again for reading by its name in its held folder.
    explicit MappedFile(const File& file);
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view data() const noexcept { return {m_data, m_size}; }
    // Tells the system that the whole pages inside [from, to) are not needed again soon,
    // so reading a long file does not keep it resident.
    void release(const char* from, const char* to) const noexcept;
    // Whether the file was cut short under the view: what was read of it may be zeros.
    bool cutShort() const noexcept;

private:
    // Maps the file open as handle (closed here); errors name path.
    void map(int handle, const std::filesystem::path& path);

    const char* m_data = nullptr;
    std::size_t m_size = 0;
    int m_guard = -1; // where the system needs one: the watch on the view for a file cut short
};

} // namespace padwright::platform
