#include "Error.h"
#include "File.h"
#include "FileHandle.h"
#include "Paths.h"
#include "Platform.h"

#include <QStandardPaths>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#define PADWRIGHT_HAVE_OPENAT2 1
#endif
#ifndef O_PATH
#define O_PATH O_RDONLY
#endif

namespace padwright::platform {
namespace {

// A temporary file that has not changed for this long and that no process holds is left over.
constexpr time_t kStaleSeconds = 60;

std::string FolderPrefix(const std::string& folder) {
    if (folder.empty())
        return "./";
    return folder.back() == '/' ? folder : folder + '/';
}

// An unnamed file in folder, or -1 with errno set. The unnamed file can only be given a name
// later through /proc, so it is not used where /proc is missing.
int OpenUnnamed(const std::string& folder, int access) {
#ifdef O_TMPFILE
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (linkable)
        return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0666);
    errno = EOPNOTSUPP;
    return -1;
#else
    (void)folder;
    (void)access;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Whether a failure of OpenUnnamed says only that this system or file system has no unnamed files.
bool UnnamedUnsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// Creates a file under a fresh temporary name in folder and locks it, so that RemoveStaleTemporaries
// leaves it alone while this process lives. Returns the descriptor and sets path, or -1 with errno.
int CreateNamedTemporary(const std::string& folder, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = FolderPrefix(folder) + handle::TemporaryName();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// A descriptor closed on every path.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int d = -1) : fd(d) {}
    Descriptor(Descriptor&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// openat2 with RESOLVE_BENEATH: path is resolved inside root, symbolic links included, and fails
// with EXDEV where it would leave it. ENOSYS where the kernel lacks it.
int OpenBeneath(int root, const std::string& path, int flags, mode_t mode = 0) {
#if defined(PADWRIGHT_HAVE_OPENAT2) && defined(SYS_openat2)
    open_how how{};
    how.flags = std::uint64_t(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return int(::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how));
#else
    (void)root, (void)path, (void)flags, (void)mode;
    errno = ENOSYS;
    return -1;
#endif
}

[[noreturn]] void ThrowLeadsOut(const std::filesystem::path& shown) {
    throw Error(Error::Kind::CannotCreate, shown, "A symbolic link on its way leads out of the folder");
}

[[noreturn]] void ThrowCannotCreateFolder(const std::filesystem::path& folder, int errnum) {
    const std::string reason = SystemReason(errnum);
    throw Error("Cannot create folder \"" + PathUtf8(folder) + "\". " + reason, folder, reason);
}

} // namespace

unsigned AnsiCodePage() {
    return 1252;
}

void CreateAppMutex(const std::string&) {
    // A named mutex only marks a running instance on Windows; nothing here tests for it.
}

std::uint32_t TickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(ms);
}

std::string DesktopFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
}

std::string AppDataRoot() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

bool IsFolderWritable(const std::string& folder) {
    int fd = OpenUnnamed(folder, O_WRONLY);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (!UnnamedUnsupported(errno))
        return false;
    std::string path;
    fd = CreateNamedTemporary(folder, path);
    if (fd < 0)
        return false;
    ::unlink(path.c_str());
    ::close(fd);
    return true;
}

void RemoveStaleTemporaries(const std::string& folder) {
    const std::string prefix = FolderPrefix(folder);
    DIR* dir = ::opendir(prefix.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        const std::string path = prefix + entry->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A process that writes the file holds its lock until it has renamed it or removed it.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kStaleSeconds &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

std::size_t LongestPath() {
    return PATH_MAX - 1; // the limit counts the terminating NUL
}

std::string_view PathSeparators() {
    return "/";
}

// ---- The calls behind File

namespace handle {

std::uint32_t ProcessId() {
    return std::uint32_t(::getpid());
}

int OpenForWriting(const std::filesystem::path& path, bool createNew) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (createNew ? O_EXCL : O_TRUNC), 0666);
}

bool IsFolder(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::int64_t WriteSome(int handle, const char* data, std::size_t size) {
    return ::write(handle, data, size);
}

std::int64_t WriteSomeAt(int handle, std::uint64_t offset, const char* data, std::size_t size) {
    return ::pwrite(handle, data, size, static_cast<off_t>(offset));
}

int Close(int handle) {
    return ::close(handle);
}

} // namespace handle

// ---- File: what differs from system to system

Folder::Folder(std::filesystem::path path) : m_path(std::move(path)) {
    m_handle = ::open(m_path.empty() ? "." : m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    m_error = m_handle < 0 ? errno : 0;
}

Folder::~Folder() {
    if (m_handle >= 0)
        ::close(m_handle);
}

namespace {

// The parts of a name relative to a folder, empty ones left out.
std::vector<std::string> PartsOf(std::string_view relative) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= relative.size();) {
        const std::size_t end = std::min(relative.find('/', at), relative.size());
        if (end > at)
            parts.emplace_back(relative.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// The folder a descriptor holds, by its real path ("/home/u/out"), or empty.
std::string RealPathOf(int fd) {
    char buffer[PATH_MAX];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), buffer, sizeof buffer);
    return n > 0 && n < ssize_t(sizeof buffer) && buffer[0] == '/' ? std::string(buffer, std::size_t(n))
                                                                   : std::string();
}

// The sub-folder prefix of root, opened beneath it. The kernel's lookup beneath a folder refuses every
// absolute link, even one that names a place inside the folder: such a path is resolved once more by
// its real path, and opened beneath root again by the part of it inside the folder. Whatever changes
// in between, the second lookup cannot leave the folder either.
int OpenFolderBeneath(int root, const std::string& prefix) {
    const int fd = OpenBeneath(root, prefix, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EXDEV)
        return fd;
    const std::string rootPath = RealPathOf(root);
    char resolved[PATH_MAX];
    if (rootPath.empty() || !::realpath((rootPath + "/" + prefix).c_str(), resolved)) {
        errno = EXDEV;
        return -1;
    }
    const std::string_view real(resolved);
    const std::string base = rootPath == "/" ? rootPath : rootPath + "/";
    if (real == rootPath)
        return OpenBeneath(root, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!real.starts_with(base)) {
        errno = EXDEV;
        return -1;
    }
    return OpenBeneath(root, std::string(real.substr(base.size())), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The folder that holds the last part of a name inside a held folder, reached one sub-folder at a
// time (made first where make is set). Without make, a sub-folder that does not exist yet ends the
// walk: `missing` is set. Throws what a run reports for the name: a link on the way that leads out,
// a part that is a file, a folder that cannot be made.
struct Walk {
    Descriptor held; // the last sub-folder opened, if any
    int fd = -1;     // the folder of the last part
    bool missing = false;
};

Walk WalkToLastPart(int root, const std::filesystem::path& folder, const std::vector<std::string>& parts,
                    const std::filesystem::path& shown, bool make) {
    // Without openat2 every sub-folder is opened without following links at all.
    static std::atomic<bool> beneath{true};
    Walk walk;
    walk.fd = root;
    std::string prefix;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (make && ::mkdirat(walk.fd, parts[i].c_str(), 0777) != 0 && errno != EEXIST)
            ThrowCannotCreateFolder(folder / (prefix + parts[i]), errno);
        prefix += parts[i];
        Descriptor next(beneath ? OpenFolderBeneath(root, prefix) : -1);
        if (next.fd < 0 && beneath && errno == ENOSYS)
            beneath = false;
        if (next.fd < 0 && !beneath)
            next = Descriptor(::openat(walk.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            const int err = errno;
            struct stat st {};
            // Not there yet: a run makes it. A link there that leads nowhere fails the run.
            if (!make && err == ENOENT && ::fstatat(walk.fd, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                walk.missing = true;
                return walk;
            }
            if (err == EXDEV || err == ELOOP)
                ThrowLeadsOut(shown);
            throw Error::fromErrno(Error::Kind::CannotCreate, shown, err);
        }
        walk.held = std::move(next);
        walk.fd = walk.held.fd;
        prefix += '/';
    }
    return walk;
}

} // namespace

std::optional<File> File::tryCreateNewInside(const Folder& inside, std::string_view relative,
                                             std::filesystem::path shown) {
    const std::vector<std::string> parts = PartsOf(relative);
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, injected);
    if (parts.empty())
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, EISDIR);
    if (inside.m_handle < 0)
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, inside.m_error);
    const Walk walk = WalkToLastPart(inside.m_handle, inside.path(), parts, shown, true);
    const std::string& name = parts.back();
    // An exclusive create never follows a link in the last part.
    const int fd = ::openat(walk.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        return File(fd, std::move(shown));
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && !(::fstatat(walk.fd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)))
        return std::nullopt;
    throw Error::fromErrno(Error::Kind::CannotCreate, shown, err == EEXIST ? EISDIR : err);
}

bool File::isTakenInside(const Folder& inside, std::string_view relative, const std::filesystem::path& shown) {
    const std::vector<std::string> parts = PartsOf(relative);
    if (parts.empty())
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, EISDIR);
    if (inside.m_handle < 0) {
        if (inside.m_error == ENOENT)
            return false; // a run makes the folder first
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, inside.m_error);
    }
    const Walk walk = WalkToLastPart(inside.m_handle, inside.path(), parts, shown, false);
    if (walk.missing)
        return false;
    const std::string& name = parts.back();
    struct stat st {};
    if (::fstatat(walk.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return false;
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, errno);
    }
    // As an exclusive create finds it: a folder, or a link to one, fails the name.
    if (S_ISDIR(st.st_mode) ||
        (S_ISLNK(st.st_mode) && ::fstatat(walk.fd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)))
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, EISDIR);
    return true;
}

File File::createReplacement(const std::filesystem::path& folder, const std::filesystem::path& reportAs) {
    const std::string dir = folder.string();
    int fd = -1;
    std::string path;
    if (const int injected = handle::CreationFault())
        errno = injected;
    else
        fd = OpenUnnamed(dir, O_WRONLY);
    if (fd < 0 && UnnamedUnsupported(errno))
        fd = CreateNamedTemporary(dir, path);
    if (fd < 0)
        throw Error::fromErrno(Error::Kind::NoTemporaryFile, reportAs, errno);
    File file(fd, path);
    file.m_folder = folder;
    file.m_reported = reportAs;
    return file;
}

void File::giveName() {
    if (!m_path.empty() || m_handle < 0)
        return;
    // Linking through /proc works for every user; the descriptor's own path only with privileges.
    const std::string self = "/proc/self/fd/" + std::to_string(m_handle);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = FolderPrefix(m_folder.string()) + handle::TemporaryName();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::flock(m_handle, LOCK_EX | LOCK_NB);
            m_path = path;
            return;
        }
        if (errno != EEXIST)
            throw Error::fromErrno(Error::Kind::CannotWrite, reported(), errno);
    }
    throw Error::fromErrno(Error::Kind::CannotWrite, reported(), EEXIST);
}

void File::replace(const std::filesystem::path& target) {
    giveName();
    const std::string temp = m_path.string();
    try {
        close(); // a failure to write back shows here, before the target is touched
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw Error::fromErrno(Error::Kind::CannotReplace, target, err);
    }
    m_path = target;
    handle::FaultRenamed(target);
}

void File::replaceEmpty(const std::filesystem::path& target) {
    if (!m_path.empty() || m_handle < 0) {
        replace(target);
        return;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(m_handle);
    if (::unlink(target.c_str()) != 0 && errno != ENOENT)
        throw Error::fromErrno(Error::Kind::CannotReplace, target, errno);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0)
        throw Error::fromErrno(Error::Kind::CannotReplace, target, errno);
    m_path = target;
    close();
}

// ---- MappedFile

MappedFile::MappedFile(const std::filesystem::path& path) {
    // Not blocking: a named pipe put where a file was expected must not hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Error::fromErrno(Error::Kind::CannotOpen, path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw Error::fromErrno(Error::Kind::CannotOpen, path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw Error("Cannot open file \"" + path.string() + "\". It is not a regular file", path,
                    "It is not a regular file");
    }
    m_size = static_cast<std::size_t>(st.st_size);
    if (m_size > 0) {
        void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            const int err = errno;
            ::close(fd);
            throw Error::fromErrno(Error::Kind::CannotRead, path, err);
        }
        ::madvise(p, m_size, MADV_SEQUENTIAL);
        m_data = static_cast<const char*>(p);
    }
    ::close(fd);
}

MappedFile::~MappedFile() {
    if (m_data)
        ::munmap(const_cast<char*>(m_data), m_size);
}

void MappedFile::release(const char* from, const char* to) const noexcept {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
    const auto end = reinterpret_cast<std::uintptr_t>(to) / page * page;
    if (m_data && end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

} // namespace padwright::platform
