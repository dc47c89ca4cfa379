#include "ByteSink.h"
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
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <shared_mutex>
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

// An unnamed file in the folder open as dir, or -1 with errno set. The unnamed file can only be
// given a name later through /proc, so it is not used where /proc is missing.
int OpenUnnamed(int dir, int access) {
#ifdef O_TMPFILE
    static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
    if (linkable)
        return ::openat(dir, ".", O_TMPFILE | access | O_CLOEXEC, 0666);
    errno = EOPNOTSUPP;
    return -1;
#else
    (void)dir;
    (void)access;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

// Whether a failure of OpenUnnamed says only that this system or file system has no unnamed files.
bool UnnamedUnsupported(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

// Creates a file under a fresh temporary name in the folder open as dir and locks it, so that
// RemoveStaleTemporaries leaves it alone while this process lives. Returns the descriptor and sets
// name, or -1 with errno.
int CreateNamedTemporary(int dir, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = handle::TemporaryName();
        const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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
    return Folder(folder).writable();
}

void RemoveStaleTemporaries(const std::string& folder) {
    Folder(folder).removeStaleTemporaries();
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

struct HeldFolder {
    int fd = -1;                // O_PATH: good for the *at calls, nothing else
    std::filesystem::path path; // as the user knows it, for the names of temporary files
    HeldFolder(int descriptor, std::filesystem::path folder) : fd(descriptor), path(std::move(folder)) {}
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { ::close(fd); }
};

namespace {

// The folder part of path, opened: the one time a file's folder is looked up by its name.
// Returns null with errno set.
std::shared_ptr<const HeldFolder> OpenFolderOf(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_shared<const HeldFolder>(fd, folder);
}

// Held shared while a name is claimed and alone while a claimed name is taken away and given to
// its finished file, so that no other file of this process claims the name in between.
std::shared_mutex g_claims;

// Creates name in folder for writing (O_NOFOLLOW: a link in its place is never followed). Returns
// the descriptor, or -1 with errno set.
int CreateIn(const HeldFolder& folder, const std::string& name, bool createNew) {
    const std::shared_lock lock(g_claims);
    return ::openat(folder.fd, name.c_str(),
                    O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (createNew ? O_EXCL : O_TRUNC), 0666);
}

// Whether name in folder is a folder, or a link to one.
bool IsFolderIn(const HeldFolder& folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder.fd, name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// tryCreateNew in folder: a name taken by a file (or a link to one) is "taken", a folder of that name
// (or a link to one) fails.
std::optional<File> TakenOrFail(const HeldFolder& folder, const std::string& name, const std::filesystem::path& shown,
                                int err) {
    if (err == EEXIST && !IsFolderIn(folder, name))
        return std::nullopt;
    throw Error::fromErrno(Error::Kind::CannotCreate, shown, err == EEXIST ? EISDIR : err);
}

std::string LeafOf(const std::filesystem::path& path) {
    return path.filename().string();
}

} // namespace

Folder::Folder(std::filesystem::path path) : m_path(std::move(path)) {
    const int fd = ::open(m_path.empty() ? "." : m_path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        m_held = std::make_shared<const HeldFolder>(fd, m_path);
    else
        m_error = errno;
}

Folder::~Folder() = default;

bool Folder::writable() const {
    if (!m_held)
        return false;
    const int dir = m_held->fd;
    int fd = OpenUnnamed(dir, O_WRONLY);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (!UnnamedUnsupported(errno))
        return false;
    std::string name;
    fd = CreateNamedTemporary(dir, name);
    if (fd < 0)
        return false;
    ::unlinkat(dir, name.c_str(), 0);
    ::close(fd);
    return true;
}

void Folder::removeStaleTemporaries() const {
    const int listed = m_held ? ::openat(m_held->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return;
    }
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        const int fd = ::openat(m_held->fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // A process that writes the file holds its lock until it has renamed it or removed it.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= kStaleSeconds &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(m_held->fd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

File File::create(const std::filesystem::path& path, Mode mode) {
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::CannotCreate, path, injected);
    const std::string name = LeafOf(path);
    std::shared_ptr<const HeldFolder> folder = name.empty() ? nullptr : OpenFolderOf(path);
    if (!folder)
        throw Error::fromErrno(Error::Kind::CannotCreate, path, name.empty() ? EISDIR : errno);
    const int fd = CreateIn(*folder, name, mode == Mode::CreateNew);
    if (fd < 0)
        throw Error::fromErrno(Error::Kind::CannotCreate, path, errno);
    return File(fd, path, std::move(folder), name);
}

std::optional<File> File::tryCreateNew(const std::filesystem::path& path) {
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::CannotCreate, path, injected);
    const std::string name = LeafOf(path);
    std::shared_ptr<const HeldFolder> folder = name.empty() ? nullptr : OpenFolderOf(path);
    if (!folder)
        throw Error::fromErrno(Error::Kind::CannotCreate, path, name.empty() ? EISDIR : errno);
    const int fd = CreateIn(*folder, name, true);
    if (fd >= 0)
        return File(fd, path, std::move(folder), name);
    return TakenOrFail(*folder, name, path, errno);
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
    // Most names go into a folder that is there already, made for a name before them: opened beneath
    // the folder at once, it needs neither the walk nor a mkdirat, which would lock each folder on
    // the way against every other thread making a name there.
    if (parts.size() > 1 && beneath) {
        for (std::size_t i = 0; i + 1 < parts.size(); ++i)
            prefix += (i ? "/" : "") + parts[i];
        Descriptor whole(OpenFolderBeneath(root, prefix));
        if (whole.fd >= 0) {
            walk.held = std::move(whole);
            walk.fd = walk.held.fd;
            return walk;
        }
        prefix.clear(); // not there yet, or not a folder: the walk makes it or says why
    }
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
    if (!inside.m_held)
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, inside.m_error);
    const int root = inside.m_held->fd;
    Walk walk = WalkToLastPart(root, inside.path(), parts, shown, true);
    // The file keeps the folder it was made in: the run's folder itself, or the sub-folder just opened.
    std::shared_ptr<const HeldFolder> held =
        walk.fd == root ? inside.m_held
                        : std::make_shared<const HeldFolder>(std::exchange(walk.held.fd, -1), shown.parent_path());
    std::string name = parts.back();
    // An exclusive create never follows a link in the last part.
    const int fd = CreateIn(*held, name, true);
    if (fd >= 0)
        return File(fd, std::move(shown), std::move(held), std::move(name));
    return TakenOrFail(*held, name, shown, errno);
}

bool File::isTakenInside(const Folder& inside, std::string_view relative, const std::filesystem::path& shown) {
    const std::vector<std::string> parts = PartsOf(relative);
    if (parts.empty())
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, EISDIR);
    if (!inside.m_held) {
        if (inside.m_error == ENOENT)
            return false; // a run makes the folder first
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, inside.m_error);
    }
    const Walk walk = WalkToLastPart(inside.m_held->fd, inside.path(), parts, shown, false);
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

File File::replacementIn(std::shared_ptr<const HeldFolder> folder, std::string target,
                         const std::filesystem::path& reportAs) {
    int fd = -1;
    std::string name;
    if (const int injected = handle::CreationFault())
        errno = injected;
    else
        fd = OpenUnnamed(folder->fd, O_WRONLY);
    if (fd < 0 && UnnamedUnsupported(errno))
        fd = CreateNamedTemporary(folder->fd, name);
    if (fd < 0)
        throw Error::fromErrno(Error::Kind::NoTemporaryFile, reportAs, errno);
    std::filesystem::path path = name.empty() ? std::filesystem::path() : folder->path / name;
    File file(fd, std::move(path), std::move(folder), std::move(name));
    file.m_target = std::move(target);
    file.m_reported = reportAs;
    return file;
}

int File::openScratch(bool inMemory) {
#ifdef MFD_CLOEXEC
    if (inMemory) {
        const int fd = ::memfd_create("padwright", MFD_CLOEXEC);
        if (fd >= 0 || errno != ENOSYS)
            return fd;
    }
#endif
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) {
        errno = ec.value();
        return -1;
    }
#ifdef O_TMPFILE
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#else
    errno = EOPNOTSUPP;
    return -1;
#endif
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
    const std::string name = LeafOf(target);
    std::shared_ptr<const HeldFolder> folder = name.empty() ? nullptr : OpenFolderOf(target);
    if (!folder)
        throw Error::fromErrno(Error::Kind::NoTemporaryFile, target, name.empty() ? EISDIR : errno);
    return replacementIn(std::move(folder), name, target);
}

void File::giveName() {
    refuseIfStream();
    if (m_scratch)
        throw Error::fromErrno(Error::Kind::CannotWrite, reported(), EOPNOTSUPP);
    if (!m_name.empty() || m_handle < 0 || !m_folder)
        return;
    // Linking through /proc works for every user; the descriptor's own path only with privileges.
    const std::string self = "/proc/self/fd/" + std::to_string(m_handle);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = handle::TemporaryName();
        if (::linkat(AT_FDCWD, self.c_str(), m_folder->fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            ::flock(m_handle, LOCK_EX | LOCK_NB);
            m_path = m_folder->path / name;
            m_name = std::move(name);
            return;
        }
        if (errno != EEXIST)
            throw Error::fromErrno(Error::Kind::CannotWrite, reported(), errno);
    }
    throw Error::fromErrno(Error::Kind::CannotWrite, reported(), EEXIST);
}

void File::replace(bool durable) {
    refuseIfStream();
    if (m_scratch)
        return; // its caller moves it over the file it replaces
    giveName();
    const auto fail = [this](Error::Kind kind, int err) {
        ::unlinkat(m_folder->fd, m_name.c_str(), 0);
        m_name.clear();
        throw Error::fromErrno(kind, reported(), err);
    };
    if (durable && ::fsync(m_handle) != 0)
        fail(Error::Kind::CannotWrite, errno);
    try {
        close(); // a failure to write back shows here, before the target is touched
    } catch (...) {
        ::unlinkat(m_folder->fd, m_name.c_str(), 0);
        m_name.clear();
        throw;
    }
    if (::renameat(m_folder->fd, m_name.c_str(), m_folder->fd, m_target.c_str()) != 0)
        fail(Error::Kind::CannotReplace, errno);
    m_name = std::move(m_target);
    m_target.clear();
    m_path = std::exchange(m_reported, {});
    handle::FaultRenamed(m_path);
}

void File::rewrite() {
    refuseIfStream();
    if (m_handle >= 0) {
        if (::ftruncate(m_handle, 0) != 0 || ::lseek(m_handle, 0, SEEK_SET) != 0)
            throw Error::fromErrno(Error::Kind::CannotWrite, reported(), errno);
    } else {
        if (const int injected = handle::CreationFault())
            throw Error::fromErrno(Error::Kind::CannotCreate, reported(), injected);
        if (!m_folder || m_name.empty())
            throw Error::fromErrno(Error::Kind::CannotCreate, reported(), ENOENT);
        // The file is ours, in the folder it was made in: opened again (made again where it went),
        // and a link put in its place is not followed.
        m_handle = ::openat(m_folder->fd, m_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_handle < 0)
            throw Error::fromErrno(Error::Kind::CannotCreate, reported(), errno);
        handle::FaultOpened(m_handle);
    }
    m_size = 0;
}

void File::remove() noexcept {
    closeSilently();
    if (m_folder && !m_name.empty())
        ::unlinkat(m_folder->fd, m_name.c_str(), 0);
    m_name.clear();
}

std::uint64_t File::storedSize() const {
    if (m_stream)
        return m_size;
    struct stat st {};
    errno = ENOENT;
    if (m_handle >= 0
            ? ::fstat(m_handle, &st) != 0
            : !m_folder || m_name.empty() || ::fstatat(m_folder->fd, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw Error::fromErrno(Error::Kind::CannotRead, reported(), errno);
    return std::uint64_t(st.st_size);
}

void File::replaceEmpty() {
    refuseIfStream();
    if (!m_name.empty() || m_handle < 0 || !m_folder) {
        replace();
        return;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(m_handle);
    {
        const std::unique_lock lock(g_claims);
        if (::unlinkat(m_folder->fd, m_target.c_str(), 0) != 0 && errno != ENOENT)
            throw Error::fromErrno(Error::Kind::CannotReplace, reported(), errno);
        if (::linkat(AT_FDCWD, self.c_str(), m_folder->fd, m_target.c_str(), AT_SYMLINK_FOLLOW) != 0)
            throw Error::fromErrno(Error::Kind::CannotReplace, reported(), errno);
    }
    m_name = std::move(m_target);
    m_target.clear();
    m_path = std::exchange(m_reported, {});
    close();
}

// ---- MappedFile

namespace {

// The views that a file cut short must not end the process for: a fixed table, so that the
// handler of SIGBUS reads it without a lock. A view beyond its size is not watched.
struct Guard {
    std::atomic<std::uintptr_t> begin{0}; // 0: free; 1: being filled in
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};
constexpr std::size_t kGuards = 1024;
Guard g_guards[kGuards];
std::uintptr_t g_pageMask = 0;
struct sigaction g_previousBusAction {};

// A read from a page of a watched view past the end of its file: the rest of the view becomes
// zeros and the view is marked cut, and the read goes on. Any other SIGBUS is the previous
// handler's (by default, the end of the process).
void OnBusError(int signal, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Guard& guard : g_guards) {
        const std::uintptr_t begin = guard.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = guard.end.load(std::memory_order_acquire);
        if (begin <= 1 || at < begin || at >= end)
            continue;
        const std::uintptr_t page = at & ~g_pageMask;
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED) {
            guard.cut.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) && g_previousBusAction.sa_sigaction) {
        g_previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusAction.sa_handler != SIG_DFL && g_previousBusAction.sa_handler != SIG_IGN) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    // Ended as it would have been without us: the faulting read runs again under the default action.
    ::signal(signal, SIG_DFL);
    if (info->si_code <= 0)
        ::raise(signal);
}

// Watches [data, data + size) from now on; returns the guard's index, or -1 when none is free.
int Watch(const char* data, std::size_t size) {
    static const bool installed = [] {
        g_pageMask = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)) - 1;
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &g_previousBusAction) == 0;
    }();
    if (!installed)
        return -1;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (std::size_t i = 0; i < kGuards; ++i) {
        std::uintptr_t expected = 0;
        if (!g_guards[i].begin.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
            continue;
        g_guards[i].cut.store(false, std::memory_order_relaxed);
        g_guards[i].end.store((begin + size + g_pageMask) & ~g_pageMask, std::memory_order_release);
        g_guards[i].begin.store(begin, std::memory_order_release);
        return int(i);
    }
    return -1;
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path) {
    // Not blocking: a named pipe put where a file was expected must not hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Error::fromErrno(Error::Kind::CannotOpen, path, errno);
    map(fd, path);
}

MappedFile::MappedFile(const File& file) {
    file.refuseIfStream();
    errno = ENOENT;
    const int fd = file.m_scratch && file.m_handle >= 0    ? ::fcntl(file.m_handle, F_DUPFD_CLOEXEC, 0)
                   : file.m_folder && !file.m_name.empty() ? ::openat(file.m_folder->fd, file.m_name.c_str(),
                                                                      O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK)
                                                           : -1;
    if (fd < 0)
        throw Error::fromErrno(Error::Kind::CannotOpen, file.path(), errno);
    map(fd, file.path());
}

void MappedFile::map(int fd, const std::filesystem::path& path) {
    const Descriptor closing(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw Error::fromErrno(Error::Kind::CannotOpen, path, errno);
    if (!S_ISREG(st.st_mode))
        throw Error("Cannot open file \"" + path.string() + "\". It is not a regular file", path,
                    "It is not a regular file");
    m_size = static_cast<std::size_t>(st.st_size);
    if (m_size == 0)
        return;
    void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED)
        throw Error::fromErrno(Error::Kind::CannotRead, path, errno);
    ::madvise(p, m_size, MADV_SEQUENTIAL);
    m_data = static_cast<const char*>(p);
    m_guard = Watch(m_data, m_size);
}

bool MappedFile::cutShort() const noexcept {
    return m_guard >= 0 && g_guards[m_guard].cut.load(std::memory_order_acquire);
}

MappedFile::~MappedFile() {
    if (m_guard >= 0)
        g_guards[m_guard].begin.store(0, std::memory_order_release);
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

namespace {

class StandardOutputBytes final : public ByteSink {
public:
    void write(const char* data, std::size_t size) override {
        while (size > 0) {
            const ssize_t n = ::write(STDOUT_FILENO, data, size);
            if (n >= 0) {
                data += n;
                size -= std::size_t(n);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // A descriptor left without blocking by whoever shares it: wait until it takes more.
                pollfd ready{STDOUT_FILENO, POLLOUT, 0};
                ::poll(&ready, 1, -1);
            } else if (errno != EINTR) {
                throw Error(std::string("cannot write to standard output: ") + std::strerror(errno));
            }
        }
    }
};

} // namespace

ByteSink& StandardOutputSink() {
    static StandardOutputBytes sink;
    return sink;
}

} // namespace padwright::platform
