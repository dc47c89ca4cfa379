#include "ByteSink.h"
#include "Error.h"
#include "File.h"
#include "FileHandle.h"
#include "Paths.h"
#include "Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <shlobj.h>
#include <sys/stat.h>
#include <windows.h>

namespace padwright::platform {
namespace {

std::string Narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
}

// The errno value closest to a system error code, so that the reason reads as on every system.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

std::string ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return Narrow(path);
}

std::string FolderPrefix(const std::string& folder) {
    if (folder.empty())
        return ".\\";
    return folder.back() == '\\' || folder.back() == '/' ? folder : folder + '\\';
}

} // namespace

unsigned AnsiCodePage() {
    return GetACP();
}

void CreateAppMutex(const std::string& name) {
    CreateMutexW(nullptr, FALSE, Widen(name).c_str()); // held until the process ends
}

std::uint32_t TickCount() {
    return GetTickCount();
}

std::string DesktopFolder() {
    return ShellFolder(CSIDL_DESKTOPDIRECTORY);
}

std::string AppDataRoot() {
    return ShellFolder(CSIDL_APPDATA);
}

bool IsFolderWritable(const std::string& folder) {
    // A unique name, deleted by the system as the handle closes, even when the process is killed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = FolderPrefix(folder) + handle::TemporaryName();
        const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

void RemoveStaleTemporaries(const std::string& folder) {
    // A file still being written is open without delete sharing, so deleting it fails.
    const std::string prefix = FolderPrefix(folder);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(Widen(prefix + ".padwright-*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) { return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    do {
        const std::string name = Narrow(found.cFileName);
        const bool old = ticks(now) - ticks(found.ftLastWriteTime) >= 60ull * 10000000ull;
        if (IsTemporaryName(name) && old && !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW(Widen(prefix + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

std::size_t LongestPath() {
    return 32767 * 3; // UTF-16 units of an extended-length path, three UTF-8 bytes each at most
}

std::string_view PathSeparators() {
    return "\\/:";
}

// ---- The calls behind File (C runtime descriptors, so File looks the same on every system)

namespace handle {

std::uint32_t ProcessId() {
    return std::uint32_t(GetCurrentProcessId());
}

std::int64_t WriteSome(int handle, const char* data, std::size_t size) {
    const unsigned chunk = size > (1u << 30) ? (1u << 30) : unsigned(size);
    return _write(handle, data, chunk);
}

std::int64_t WriteSomeAt(int handle, std::uint64_t offset, const char* data, std::size_t size) {
    const __int64 end = _telli64(handle);
    if (end < 0 || _lseeki64(handle, static_cast<__int64>(offset), SEEK_SET) < 0)
        return -1;
    const std::int64_t written = WriteSome(handle, data, size);
    const int err = errno;
    if (_lseeki64(handle, end, SEEK_SET) < 0)
        return -1;
    errno = err;
    return written;
}

int Close(int handle) {
    return _close(handle);
}

} // namespace handle

// ---- File: what differs from system to system

// Folders here are found by their names each time: links need rights that a user rarely has.
struct HeldFolder {
    std::filesystem::path path;
};

namespace {

std::shared_ptr<const HeldFolder> FolderOf(const std::filesystem::path& path) {
    return std::make_shared<const HeldFolder>(HeldFolder{path.parent_path()});
}

std::filesystem::path PathIn(const HeldFolder& folder, const std::string& name) {
    return folder.path / Utf8Path(name);
}

int CreateAt(const std::filesystem::path& path, bool createNew) {
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (createNew ? _O_EXCL : _O_TRUNC);
    return _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
}

} // namespace

Folder::Folder(std::filesystem::path path)
    : m_path(std::move(path)), m_held(std::make_shared<const HeldFolder>(HeldFolder{m_path})) {}

Folder::~Folder() = default;

bool Folder::writable() const {
    return IsFolderWritable(PathUtf8(m_path));
}

void Folder::removeStaleTemporaries() const {
    RemoveStaleTemporaries(PathUtf8(m_path));
}

File File::create(const std::filesystem::path& path, Mode mode) {
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::CannotCreate, path, injected);
    const int fd = CreateAt(path, mode == Mode::CreateNew);
    if (fd < 0)
        throw Error::fromErrno(Error::Kind::CannotCreate, path, errno);
    return File(fd, path, FolderOf(path), PathUtf8(path.filename()));
}

std::optional<File> File::tryCreateNew(const std::filesystem::path& path) {
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::CannotCreate, path, injected);
    const int fd = CreateAt(path, true);
    if (fd >= 0)
        return File(fd, path, FolderOf(path), PathUtf8(path.filename()));
    const int err = errno;
    std::error_code ec;
    if (err == EEXIST && !std::filesystem::is_directory(path, ec))
        return std::nullopt;
    throw Error::fromErrno(Error::Kind::CannotCreate, path, err == EEXIST ? EISDIR : err);
}

std::optional<File> File::tryCreateNewInside(const Folder& inside, std::string_view relative,
                                             std::filesystem::path shown) {
    const std::filesystem::path& folder = inside.path();
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, injected);
    const std::filesystem::path target = folder / Utf8Path(relative);
    std::error_code ec;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    if (ec)
        throw Error("Cannot create folder \"" + PathUtf8(target.parent_path()) + "\". " + ec.message(),
                    target.parent_path(), ec.message());
    return tryCreateNew(shown);
}

bool File::isTakenInside(const Folder& inside, std::string_view relative, const std::filesystem::path& shown) {
    const std::filesystem::path target = inside.path() / Utf8Path(relative);
    std::error_code ec;
    const std::filesystem::file_status entry = std::filesystem::symlink_status(target, ec);
    if (ec || !std::filesystem::exists(entry))
        return false;
    if (std::filesystem::is_directory(std::filesystem::status(target, ec)))
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, EISDIR);
    return true;
}

File File::replacementIn(std::shared_ptr<const HeldFolder> folder, std::string target,
                         const std::filesystem::path& reportAs) {
    // No unnamed files here: a temporary name of ours, which RemoveStaleTemporaries knows.
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::NoTemporaryFile, reportAs, injected);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = handle::TemporaryName();
        const std::filesystem::path path = PathIn(*folder, name);
        const int fd =
            _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            File file(fd, path, std::move(folder), std::move(name));
            file.m_target = std::move(target);
            file.m_reported = reportAs;
            return file;
        }
        if (errno != EEXIST)
            throw Error::fromErrno(Error::Kind::NoTemporaryFile, reportAs, errno);
    }
    throw Error::fromErrno(Error::Kind::NoTemporaryFile, reportAs, EEXIST);
}

int File::openScratch(bool) {
    // No files in memory here: a file of the temporary folder that the system keeps in its cache
    // where it can (short-lived) and deletes as it closes, so a killed process leaves nothing either.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        errno = ENOENT;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path = folder / Utf8Path(handle::TemporaryName());
        const int fd = _wopen(path.c_str(),
                              _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | _O_TEMPORARY | _O_SHORT_LIVED,
                              _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

File File::createReplacement(const File& target) {
    target.refuseIfStream();
    if (target.m_scratch)
        return createScratch(target.m_path, *target.m_scratch);
    if (!target.m_folder || target.m_name.empty())
        throw Error::fromErrno(Error::Kind::NoTemporaryFile, target.reported(), ENOENT);
    return replacementIn(target.m_folder, target.m_name, target.m_path);
}

File File::createReplacement(const std::filesystem::path& target) {
    return replacementIn(FolderOf(target), PathUtf8(target.filename()), target);
}

void File::giveName() {
    refuseIfStream();
    if (m_scratch)
        throw Error::fromErrno(Error::Kind::CannotWrite, reported(), EOPNOTSUPP);
    // A replacement file has its name from the start here.
}

void File::replace(bool durable) {
    refuseIfStream();
    if (m_scratch)
        return; // its caller moves it over the file it replaces
    const std::filesystem::path temp = m_path;
    const std::filesystem::path target = PathIn(*m_folder, m_target);
    if (durable && _commit(m_handle) != 0) {
        const int err = errno;
        remove();
        throw Error::fromErrno(Error::Kind::CannotWrite, reported(), err);
    }
    try {
        close();
    } catch (...) {
        remove();
        throw;
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
        const DWORD error = GetLastError();
        remove();
        throw Error::fromErrno(Error::Kind::CannotReplace, reported(), ErrnoOf(error));
    }
    m_name = std::move(m_target);
    m_target.clear();
    m_path = std::exchange(m_reported, {});
    handle::FaultRenamed(m_path);
}

void File::rewrite() {
    refuseIfStream();
    if (m_handle >= 0) {
        if (_chsize_s(m_handle, 0) != 0 || _lseeki64(m_handle, 0, SEEK_SET) != 0)
            throw Error::fromErrno(Error::Kind::CannotWrite, reported(), errno);
    } else {
        if (const int injected = handle::CreationFault())
            throw Error::fromErrno(Error::Kind::CannotCreate, reported(), injected);
        if (!m_folder || m_name.empty())
            throw Error::fromErrno(Error::Kind::CannotCreate, reported(), ENOENT);
        m_handle = _wopen(PathIn(*m_folder, m_name).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
        if (m_handle < 0)
            throw Error::fromErrno(Error::Kind::CannotCreate, reported(), errno);
        handle::FaultOpened(m_handle);
    }
    m_size = 0;
}

void File::remove() noexcept {
    // An open file cannot be removed here: it is closed first.
    closeSilently();
    if (m_folder && !m_name.empty())
        _wremove(PathIn(*m_folder, m_name).c_str());
    m_name.clear();
}

std::uint64_t File::storedSize() const {
    if (m_stream)
        return m_size;
    struct _stat64 st {};
    errno = ENOENT;
    if (m_handle >= 0 ? _fstat64(m_handle, &st) != 0
                      : !m_folder || m_name.empty() || _wstat64(PathIn(*m_folder, m_name).c_str(), &st) != 0)
        throw Error::fromErrno(Error::Kind::CannotRead, reported(), errno);
    return std::uint64_t(st.st_size);
}

void File::replaceEmpty() {
    refuseIfStream();
    replace(); // every replacement file has a name here
}

// ---- MappedFile

namespace {

// The file at path opened for reading, as a handle of the C library; throws as a MappedFile does.
int OpenForMapping(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Error::fromErrno(Error::Kind::CannotOpen, path, ErrnoOf(GetLastError()));
    const int handle = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY);
    if (handle < 0) {
        CloseHandle(file);
        throw Error::fromErrno(Error::Kind::CannotOpen, path, EMFILE);
    }
    return handle;
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    map(OpenForMapping(path), path);
}

MappedFile::MappedFile(const File& file) {
    file.refuseIfStream();
    if (!file.m_scratch) {
        const std::filesystem::path path =
            file.m_folder && !file.m_name.empty() ? PathIn(*file.m_folder, file.m_name) : file.path();
        map(OpenForMapping(path), path);
        return;
    }
    // A scratch file has no name to open again: its own handle, duplicated.
    const int handle = file.m_handle >= 0 ? _dup(file.m_handle) : -1;
    if (handle < 0)
        throw Error::fromErrno(Error::Kind::CannotOpen, file.path(), file.m_handle >= 0 ? errno : ENOENT);
    map(handle, file.path());
}

void MappedFile::map(int handle, const std::filesystem::path& path) {
    // A file that is mapped cannot be cut short here: the system refuses it, so no guard is needed.
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        const DWORD error = GetLastError();
        _close(handle);
        throw Error::fromErrno(Error::Kind::CannotOpen, path, ErrnoOf(error));
    }
    m_size = std::size_t(size.QuadPart);
    if (m_size > 0) {
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping)
            m_data = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        const DWORD error = GetLastError();
        if (mapping)
            CloseHandle(mapping);
        if (!m_data) {
            _close(handle);
            throw Error::fromErrno(Error::Kind::CannotRead, path, ErrnoOf(error));
        }
    }
    _close(handle);
}

bool MappedFile::cutShort() const noexcept {
    return false;
}

MappedFile::~MappedFile() {
    if (m_data)
        UnmapViewOfFile(m_data);
}

void MappedFile::release(const char* from, const char* to) const noexcept {
    // Unlocking pages that are not locked drops them from the working set.
    if (m_data && to > from)
        VirtualUnlock(const_cast<char*>(from), std::size_t(to - from));
}

namespace {

class StandardOutputBytes final : public ByteSink {
public:
    StandardOutputBytes() { _setmode(1, _O_BINARY); }
    void write(const char* data, std::size_t size) override {
        while (size > 0) {
            const int n = _write(1, data, unsigned(std::min<std::size_t>(size, 1u << 30)));
            if (n < 0)
                throw Error(std::string("cannot write to standard output: ") + std::strerror(errno));
            data += n;
            size -= std::size_t(n);
        }
    }
};

} // namespace

ByteSink& StandardOutputSink() {
    static StandardOutputBytes sink;
    return sink;
}

} // namespace padwright::platform
