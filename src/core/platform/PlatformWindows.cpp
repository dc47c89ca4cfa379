#include "Error.h"
#include "File.h"
#include "Platform.h"
#include "text/Paths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <random>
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

std::string ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return Narrow(path);
}

constexpr std::string_view kTemporaryPrefix = ".padwright-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A fresh temporary name of our form: random, so that runs and threads never pick the same one twice.
std::string TemporaryName() {
    static std::atomic<std::uint32_t> counter{std::random_device{}() ^ std::uint32_t(GetCurrentProcessId()) << 16};
    const std::uint32_t tag = counter.fetch_add(1) * 2654435761u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", unsigned(tag));
    return std::string(kTemporaryPrefix) + hex + std::string(kTemporarySuffix);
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
        const std::string path = FolderPrefix(folder) + TemporaryName();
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

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryPrefix.size() + 8 + kTemporarySuffix.size() || !name.starts_with(kTemporaryPrefix) ||
        !name.ends_with(kTemporarySuffix))
        return false;
    for (const char c : name.substr(kTemporaryPrefix.size(), 8))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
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

// ---- File (C runtime descriptors, so the class looks the same on every system)

File File::create(const std::filesystem::path& path, Mode mode) {
    const int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (mode == Mode::CreateNew ? _O_EXCL : _O_TRUNC);
    const int fd = _wopen(path.c_str(), flags, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        throw Error::fromErrno("Cannot create file", path, errno);
    return File(fd, path);
}

std::optional<File> File::tryCreateNew(const std::filesystem::path& path) {
    const int fd =
        _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd >= 0)
        return File(fd, path);
    const int err = errno;
    std::error_code ec;
    if (err == EEXIST && !std::filesystem::is_directory(path, ec))
        return std::nullopt;
    throw Error::fromErrno("Cannot create file", path, err == EEXIST ? EISDIR : err);
}

std::optional<File> File::tryCreateNewInside(const std::filesystem::path& folder, std::string_view relative,
                                             const std::filesystem::path& shown) {
    // Links here need rights that a user rarely has: the sub-folders are made by their names.
    const std::filesystem::path target = folder / Utf8Path(relative);
    std::error_code ec;
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    if (ec)
        throw Error("Cannot create folder \"" + target.parent_path().string() + "\". " + ec.message(),
                    target.parent_path(), ec.message());
    return tryCreateNew(shown);
}

File File::createReplacement(const std::filesystem::path& folder, const std::filesystem::path& reportAs) {
    // No unnamed files here: a temporary name of ours, which RemoveStaleTemporaries knows.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path path = folder / std::filesystem::path(TemporaryName());
        const int fd =
            _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            File file(fd, path);
            file.m_folder = folder;
            file.m_reported = reportAs;
            return file;
        }
        if (errno != EEXIST) {
            const std::string reason = SystemReason(errno);
            throw Error("Cannot create a temporary file beside \"" + reportAs.string() + "\". " + reason, reportAs,
                        reason);
        }
    }
    throw Error("Cannot create a temporary file beside \"" + reportAs.string() + "\". " + SystemReason(EEXIST),
                reportAs, SystemReason(EEXIST));
}

void File::giveName() {
    // A replacement file has its name from the start here.
}

void File::replace(const std::filesystem::path& target) {
    const std::filesystem::path temp = m_path;
    try {
        close();
    } catch (...) {
        _wremove(temp.c_str());
        throw;
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        _wremove(temp.c_str());
        throw Error::fromErrno("Cannot replace file", target, EACCES);
    }
    m_path = target;
}

File::File(File&& other) noexcept
    : m_handle(other.m_handle), m_path(std::move(other.m_path)), m_folder(std::move(other.m_folder)),
      m_reported(std::move(other.m_reported)) {
    other.m_handle = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle >= 0)
            _close(m_handle);
        m_handle = other.m_handle;
        m_path = std::move(other.m_path);
        m_folder = std::move(other.m_folder);
        m_reported = std::move(other.m_reported);
        other.m_handle = -1;
    }
    return *this;
}

File::~File() {
    if (m_handle >= 0)
        _close(m_handle);
}

void File::write(const char* data, std::size_t size) {
    while (size > 0) {
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : unsigned(size);
        const int n = _write(m_handle, data, chunk);
        if (n < 0)
            throw Error::fromErrno("Cannot write file", reported(), errno);
        data += n;
        size -= std::size_t(n);
    }
}

void File::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
    const __int64 end = _telli64(m_handle);
    if (end < 0 || _lseeki64(m_handle, __int64(offset), SEEK_SET) < 0)
        throw Error::fromErrno("Cannot write file", reported(), errno);
    write(data, size);
    if (_lseeki64(m_handle, end, SEEK_SET) < 0)
        throw Error::fromErrno("Cannot write file", reported(), errno);
}

void File::close() {
    if (m_handle < 0)
        return;
    const int fd = m_handle;
    m_handle = -1;
    if (_close(fd) != 0)
        throw Error::fromErrno("Cannot write file", reported(), errno);
}

// ---- MappedFile

MappedFile::MappedFile(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Error::fromErrno("Cannot open file", path, ENOENT);
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    m_size = std::size_t(size.QuadPart);
    if (m_size > 0) {
        const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        if (mapping)
            m_data = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
        if (mapping)
            CloseHandle(mapping);
        if (!m_data) {
            CloseHandle(file);
            throw Error::fromErrno("Cannot read file", path, ENOMEM);
        }
    }
    CloseHandle(file);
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

} // namespace padwright::platform
