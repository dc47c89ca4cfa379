#include "Error.h"
#include "File.h"
#include "Platform.h"

#include <QStandardPaths>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace padwright::platform {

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
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "chk.tmp";
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::unlink(path.c_str());
    ::close(fd);
    return true;
}

std::string_view PathSeparators() {
    return "/";
}

// ---- File

File File::create(const std::filesystem::path& path, Mode mode) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::CreateNew ? O_EXCL : O_TRUNC);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
        throw Error::fromErrno("Cannot create file", path, errno);
    return File(fd, path);
}

std::optional<File> File::tryCreateNew(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        return File(fd, path);
    const int err = errno;
    struct stat st {};
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return std::nullopt;
    throw Error::fromErrno("Cannot create file", path, err == EEXIST ? EISDIR : err);
}

File::File(File&& other) noexcept
    : m_handle(other.m_handle), m_path(std::move(other.m_path)), m_reported(std::move(other.m_reported)) {
    other.m_handle = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle >= 0)
            ::close(m_handle);
        m_handle = other.m_handle;
        m_path = std::move(other.m_path);
        m_reported = std::move(other.m_reported);
        other.m_handle = -1;
    }
    return *this;
}

File::~File() {
    if (m_handle >= 0)
        ::close(m_handle);
}

namespace {

// Writes all of data with put (write or pwrite), one call after another: a short write goes on where
// it stopped, an interrupted one is made again.
template <class Put> void writeFully(const std::filesystem::path& path, const char* data, std::size_t size, Put put) {
    while (size > 0) {
        const ssize_t n = put(data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error::fromErrno("Cannot write file", path, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace

void File::write(const char* data, std::size_t size) {
    writeFully(reported(), data, size, [this](const char* d, std::size_t n) { return ::write(m_handle, d, n); });
}

void File::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
    writeFully(reported(), data, size, [&](const char* d, std::size_t n) {
        const ssize_t written = ::pwrite(m_handle, d, n, static_cast<off_t>(offset));
        if (written > 0)
            offset += static_cast<std::uint64_t>(written);
        return written;
    });
}

void File::close() {
    if (m_handle < 0)
        return;
    const int fd = m_handle;
    m_handle = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw Error::fromErrno("Cannot write file", reported(), errno);
}

// ---- MappedFile

MappedFile::MappedFile(const std::filesystem::path& path) {
    // Not blocking: a named pipe put where a file was expected must not hold the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw Error::fromErrno("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw Error::fromErrno("Cannot open file", path, err);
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
            throw Error::fromErrno("Cannot read file", path, err);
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
