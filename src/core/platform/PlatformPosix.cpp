#include "Error.h"
#include "File.h"
#include "FileHandle.h"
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

// ---- The calls behind File

namespace handle {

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

// ---- MappedFile

MappedFile::MappedFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw Error::fromErrno("Cannot open file", path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw Error::fromErrno("Cannot open file", path, err);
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
