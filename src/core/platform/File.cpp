#include "File.h"

#include "Error.h"
#include "FileHandle.h"
#include "Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

namespace padwright::platform {
namespace {

// The armed fault, if any. The flag keeps the cost of an unarmed write to one load.
struct Fault {
    std::atomic<bool> armed{false};
    std::mutex lock;
    int createError = 0;
    bool failWrites = false;
    std::uint64_t writesLeft = 0;
    int writeError = 0;
};

Fault& fault() {
    static Fault f;
    return f;
}

constexpr std::string_view kTemporaryPrefix = ".padwright-";
constexpr std::string_view kTemporarySuffix = ".tmp";

} // namespace

std::string handle::TemporaryName() {
    static std::atomic<std::uint32_t> counter{std::random_device{}() ^ ProcessId() << 16};
    const std::uint32_t tag = counter.fetch_add(1) * 2654435761u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", unsigned(tag));
    return std::string(kTemporaryPrefix) + hex + std::string(kTemporarySuffix);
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

int handle::CreationFault() {
    Fault& f = fault();
    if (!f.armed.load(std::memory_order_acquire))
        return 0;
    const std::lock_guard guard(f.lock);
    return f.createError;
}

namespace {

// How many of size bytes may still be written under an armed fault; sets errnum when the rest must fail.
std::size_t writableBytes(std::size_t size, int& errnum) {
    Fault& f = fault();
    errnum = 0;
    if (!f.armed.load(std::memory_order_acquire))
        return size;
    const std::lock_guard guard(f.lock);
    if (!f.failWrites)
        return size;
    if (size <= f.writesLeft) {
        f.writesLeft -= size;
        return size;
    }
    const auto allowed = static_cast<std::size_t>(f.writesLeft);
    f.writesLeft = 0;
    errnum = f.writeError;
    return allowed;
}

// Writes all of data with put (a call that writes some of it): a short write goes on where it
// stopped, an interrupted one is made again.
template <class Put>
void writeFully(const std::filesystem::path& reported, const char* data, std::size_t size, Put put) {
    int injected = 0;
    size = writableBytes(size, injected);
    while (size > 0) {
        const std::int64_t n = put(data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error::fromErrno(Error::Kind::CannotWrite, reported, errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    if (injected != 0)
        throw Error::fromErrno(Error::Kind::CannotWrite, reported, injected);
}

} // namespace

void WriteFault::failCreation(int errnum) {
    Fault& f = fault();
    const std::lock_guard guard(f.lock);
    f.createError = errnum;
    f.armed.store(true, std::memory_order_release);
}

void WriteFault::failWritesAfter(std::uint64_t bytes, int errnum) {
    Fault& f = fault();
    const std::lock_guard guard(f.lock);
    f.failWrites = true;
    f.writesLeft = bytes;
    f.writeError = errnum;
    f.armed.store(true, std::memory_order_release);
}

void WriteFault::clear() {
    Fault& f = fault();
    const std::lock_guard guard(f.lock);
    f.armed.store(false, std::memory_order_release);
    f.createError = 0;
    f.failWrites = false;
    f.writesLeft = 0;
    f.writeError = 0;
}

File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_size(other.m_size), m_path(std::move(other.m_path)),
      m_folder(std::move(other.m_folder)), m_name(std::move(other.m_name)), m_target(std::move(other.m_target)),
      m_reported(std::move(other.m_reported)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle >= 0)
            handle::Close(m_handle);
        m_handle = std::exchange(other.m_handle, -1);
        m_size = other.m_size;
        m_path = std::move(other.m_path);
        m_folder = std::move(other.m_folder);
        m_name = std::move(other.m_name);
        m_target = std::move(other.m_target);
        m_reported = std::move(other.m_reported);
    }
    return *this;
}

File::~File() {
    if (m_handle >= 0)
        handle::Close(m_handle);
}

void File::write(const char* data, std::size_t size) {
    writeFully(reported(), data, size,
               [this](const char* d, std::size_t n) { return handle::WriteSome(m_handle, d, n); });
    m_size += size;
}

void File::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
    writeFully(reported(), data, size, [&](const char* d, std::size_t n) {
        const std::int64_t written = handle::WriteSomeAt(m_handle, offset, d, n);
        if (written > 0)
            offset += static_cast<std::uint64_t>(written);
        return written;
    });
    m_size = std::max(m_size, offset);
}

void File::close() {
    if (m_handle < 0)
        return;
    const int handle = m_handle;
    m_handle = -1;
    if (handle::Close(handle) != 0 && errno != EINTR)
        throw Error::fromErrno(Error::Kind::CannotWrite, reported(), errno);
}

} // namespace padwright::platform
