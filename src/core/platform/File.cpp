#include "File.h"

#include "Error.h"
#include "FileHandle.h"
#include "Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>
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
    // diskOf: the room of the disk, what the files written while armed hold while open (by
    // descriptor; reserved before the bytes go down) and the names of those closed since.
    bool disk = false;
    std::uint64_t diskSize = 0;
    std::map<int, std::uint64_t> heldOpen;
    std::set<std::filesystem::path> closedNames;
    // openFilesAtMost: the limit, and the files opened since it was armed that are still open.
    std::size_t openLimit = 0;
    std::set<int> opened;

    // The bytes the disk holds: the files open as far as written, the others as their names say.
    std::uint64_t diskUsed() const {
        std::uint64_t used = 0;
        for (const auto& entry : heldOpen)
            used += entry.second;
        for (const std::filesystem::path& name : closedNames) {
            std::error_code ec;
            const std::uintmax_t size = std::filesystem::file_size(name, ec);
            used += ec ? 0 : size;
        }
        return used;
    }
};

Fault& fault() {
    static Fault f;
    return f;
}

// The bytes that the scratch files in memory are made for between them (File::createScratch).
std::atomic<std::uint64_t> g_scratchInMemory{0};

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
    if (f.openLimit > 0 && f.opened.size() >= f.openLimit)
        return EMFILE;
    return f.createError;
}

void handle::FaultRenamed(const std::filesystem::path& path) {
    Fault& f = fault();
    if (!f.armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard guard(f.lock);
    if (f.disk)
        f.closedNames.insert(path);
}

namespace {

// How many of size bytes, growing the file of handle by growth of them, may still be written under an
// armed fault; sets errnum when the rest must fail.
std::size_t writableBytes(int handle, std::size_t size, std::uint64_t growth, int& errnum) {
    Fault& f = fault();
    errnum = 0;
    if (!f.armed.load(std::memory_order_acquire))
        return size;
    const std::lock_guard guard(f.lock);
    if (f.disk) {
        const std::uint64_t used = f.diskUsed();
        const std::uint64_t room = used < f.diskSize ? f.diskSize - used : 0;
        const std::uint64_t taken = std::min(growth, room);
        f.heldOpen[handle] += taken;
        if (taken == growth)
            return size;
        errnum = ENOSPC;
        return size - static_cast<std::size_t>(growth - taken);
    }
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

// Under an armed fault: a file was opened, or is being closed (named path, or unnamed: empty).
void noteOpened(int handle) {
    Fault& f = fault();
    if (handle < 0 || !f.armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard guard(f.lock);
    if (f.openLimit > 0)
        f.opened.insert(handle);
}

void noteClosing(int handle, const std::filesystem::path& path) {
    Fault& f = fault();
    if (!f.armed.load(std::memory_order_acquire))
        return;
    const std::lock_guard guard(f.lock);
    f.opened.erase(handle);
    if (f.heldOpen.erase(handle) > 0 && !path.empty())
        f.closedNames.insert(path);
}

// Writes all of data with put (a call that writes some of it): a short write goes on where it
// stopped, an interrupted one is made again. growth: how much longer the file of handle gets.
template <class Put>
void writeFully(int handle, const std::filesystem::path& reported, const char* data, std::size_t size,
                std::uint64_t growth, Put put) {
    int injected = 0;
    size = writableBytes(handle, size, growth, injected);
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

void WriteFault::diskOf(std::uint64_t bytes) {
    Fault& f = fault();
    const std::lock_guard guard(f.lock);
    f.disk = true;
    f.diskSize = bytes;
    f.armed.store(true, std::memory_order_release);
}

void WriteFault::openFilesAtMost(std::size_t files) {
    Fault& f = fault();
    const std::lock_guard guard(f.lock);
    f.openLimit = files;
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
    f.disk = false;
    f.diskSize = 0;
    f.heldOpen.clear();
    f.closedNames.clear();
    f.openLimit = 0;
    f.opened.clear();
}

void handle::FaultOpened(int handle) {
    noteOpened(handle);
}

File::File(int handle, std::filesystem::path path, std::shared_ptr<const HeldFolder> folder, std::string name)
    : m_handle(handle), m_path(std::move(path)), m_folder(std::move(folder)), m_name(std::move(name)) {
    noteOpened(handle);
}

File::File(File&& other) noexcept
    : m_handle(std::exchange(other.m_handle, -1)), m_size(other.m_size), m_path(std::move(other.m_path)),
      m_folder(std::move(other.m_folder)), m_name(std::move(other.m_name)), m_target(std::move(other.m_target)),
      m_reported(std::move(other.m_reported)), m_scratch(other.m_scratch),
      m_heldInMemory(std::exchange(other.m_heldInMemory, 0)), m_stream(std::exchange(other.m_stream, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        closeSilently();
        m_handle = std::exchange(other.m_handle, -1);
        m_size = other.m_size;
        m_path = std::move(other.m_path);
        m_folder = std::move(other.m_folder);
        m_name = std::move(other.m_name);
        m_target = std::move(other.m_target);
        m_reported = std::move(other.m_reported);
        m_scratch = other.m_scratch;
        m_heldInMemory = std::exchange(other.m_heldInMemory, 0);
        m_stream = std::exchange(other.m_stream, nullptr);
    }
    return *this;
}

File::~File() {
    closeSilently();
}

void File::closeSilently() noexcept {
    if (m_handle < 0)
        return;
    noteClosing(m_handle, m_scratch ? std::filesystem::path() : m_path);
    handle::Close(std::exchange(m_handle, -1));
    g_scratchInMemory.fetch_sub(std::exchange(m_heldInMemory, 0));
}

File File::intoStream(ByteSink& sink, std::filesystem::path shown) {
    File file(-1, std::move(shown), nullptr, {});
    file.m_stream = &sink;
    return file;
}

void File::refuseIfStream() const {
    if (m_stream)
        throw Error(Error::Kind::CannotWrite, reported(),
                    "It goes to a stream, which takes its bytes once and in order, and cannot be gone back in");
}

void File::write(const char* data, std::size_t size) {
    if (m_stream) {
        if (size > 0)
            m_stream->write(data, size);
        m_size += size;
        return;
    }
    writeFully(m_handle, reported(), data, size, size,
               [this](const char* d, std::size_t n) { return handle::WriteSome(m_handle, d, n); });
    m_size += size;
}

void File::writeAt(std::uint64_t offset, const char* data, std::size_t size) {
    refuseIfStream();
    const std::uint64_t end = offset + size;
    writeFully(m_handle, reported(), data, size, end > m_size ? end - m_size : 0, [&](const char* d, std::size_t n) {
        const std::int64_t written = handle::WriteSomeAt(m_handle, offset, d, n);
        if (written > 0)
            offset += static_cast<std::uint64_t>(written);
        return written;
    });
    m_size = std::max(m_size, offset);
}

void File::close() {
    if (m_handle < 0 || m_scratch)
        return;
    const int handle = m_handle;
    m_handle = -1;
    noteClosing(handle, m_path);
    if (handle::Close(handle) != 0 && errno != EINTR)
        throw Error::fromErrno(Error::Kind::CannotWrite, reported(), errno);
}

File File::createScratch(std::filesystem::path shown, std::uint64_t expected) {
    if (const int injected = handle::CreationFault())
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, injected);
    // The room in memory is taken before the file is made, so that files made at once never take more.
    std::uint64_t held = g_scratchInMemory.load();
    bool inMemory = false;
    while (expected <= kScratchInMemoryAtMost && held + expected <= kScratchMemoryAtMost &&
           !(inMemory = g_scratchInMemory.compare_exchange_weak(held, held + expected))) {
    }
    const int handle = openScratch(inMemory);
    if (handle < 0) {
        const int err = errno;
        if (inMemory)
            g_scratchInMemory.fetch_sub(expected);
        throw Error::fromErrno(Error::Kind::CannotCreate, shown, err);
    }
    File file(handle, std::move(shown), nullptr, {});
    file.m_scratch = expected;
    file.m_heldInMemory = inMemory ? expected : 0;
    return file;
}

} // namespace padwright::platform
