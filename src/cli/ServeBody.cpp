#include "ServeBody.h"

#include "Error.h"
#include "OutputSink.h"
#include "Paths.h"
#include "content/ArchivePackaging.h"
#include "formats/FormatTable.h"
#include "platform/ByteSink.h"
#include "platform/Process.h"
#include "run/DosyaKaydet.h"
#include "run/GenerationRun.h"
#include "text/Ansi.h"

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace padwright::cli {
namespace {

// A failure of the scratch folder, not of what the request asks.
bool IsDiskFailure(Error::Kind kind) {
    using K = Error::Kind;
    return kind == K::CannotCreate || kind == K::CannotOpen || kind == K::CannotRead || kind == K::CannotWrite ||
           kind == K::CannotReplace || kind == K::NoTemporaryFile;
}

int OpenForReading(const std::filesystem::path& path) {
#ifdef _WIN32
    return ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

// The bytes of a body made in memory, at most a limit of them: past it, the sink only notes that it
// overflowed (the run fails, and the body is made in a file instead).
class MemorySink : public platform::ByteSink {
public:
    // Room for the most it takes, of which only the pages written are the process's.
    MemorySink() { m_bytes.reserve(ServeBodies::kMemoryBody); }
    void write(const char* data, std::size_t size) override {
        if (m_bytes.size() + size > ServeBodies::kMemoryBody) {
            m_overflowed = true;
            throw Error("the answer is too long to be made in memory");
        }
        m_bytes.append(data, size);
    }
    bool overflowed() const noexcept { return m_overflowed; }
    // The bytes, in a buffer of their own size.
    std::string take() {
        std::string bytes(m_bytes);
        m_bytes = {};
        return bytes;
    }

private:
    std::string m_bytes;
    bool m_overflowed = false;
};

// The file of the request, made by the batch job in a scratch folder of its own, whose name it claims:
// with memory, its bytes go there where it writes straight through (true), else it is made in the
// scratch file and opened (fd, size); the folder goes, the open file stays. False where memory overflowed.
bool MakeFile(const ServeRequest& request, MemorySink* memory, int& fd, std::uint64_t& size) {
    const ScratchFolder scratch;
    const CliOptions& o = request.options;
    RunSettings settings{PathUtf8(scratch.path()), o.names, o.content, o.convert, 1};
    settings.stream = memory;
    GenerationRun run(std::move(settings));
    run.watch(&platform::WatchStopRequests());
    const RunSummary summary = run.run();
    if (memory && memory->overflowed())
        return false;
    if (summary.outcome == RunSummary::Outcome::Failed && summary.failure)
        throw ServeRefusal{IsDiskFailure(summary.failure->kind()) ? 500 : 400, WithFullStop(summary.failure->what())};
    if (summary.outcome != RunSummary::Outcome::Completed || summary.files.size() != 1)
        throw ServeRefusal{503, "the service is stopping"};
    if (summary.files.front().streamed)
        return true;
    fd = OpenForReading(summary.files.front().path);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw ServeRefusal{500, "the file cannot be read back"};
    }
    size = std::uint64_t(st.st_size);
    return true;
}

// The content of the one file of the request as the run writes it.
ContentSettings ContentOf(const ServeRequest& request) {
    ContentSettings content = request.options.content;
    const NameRecord item = request.options.names[0];
    content.size = item.size.value_or(content.size);
    content.mode = item.mode.value_or(content.mode);
    content.exactSize = item.exact.value_or(content.exactSize);
    return content;
}

} // namespace

ServeBodies::Bytes ServeBodies::cached(const std::string& etag) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_byTag.find(etag);
    if (found == m_byTag.end())
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, found->second);
    return found->second->second;
}

void ServeBodies::keep(const std::string& etag, const Bytes& bytes) {
    if (bytes->size() > m_cacheLimit)
        return;
    const std::lock_guard lock(m_mutex);
    if (m_byTag.count(etag))
        return;
    m_cacheUsed += bytes->size();
    m_recent.emplace_front(etag, bytes);
    m_byTag.emplace(etag, m_recent.begin());
    while (m_cacheUsed > m_cacheLimit) {
        m_cacheUsed -= m_recent.back().second->size();
        m_byTag.erase(m_recent.back().first);
        m_recent.pop_back();
    }
}

bool ServeBodies::reserve(std::size_t bytes) {
    if (m_memoryUsed.fetch_add(bytes) + bytes <= m_memoryLimit)
        return true;
    release(bytes);
    return false;
}

ServeBodies::Bytes ServeBodies::share(std::string bytes) {
    const std::size_t size = bytes.size();
    return Bytes(new const std::string(std::move(bytes)), [this, size](const std::string* made) {
        delete made;
        release(size);
    });
}

ServeBody ServeBodies::make(const ServeRequest& request) {
    if (Bytes bytes = cached(request.etag))
        return {bytes, nullptr, -1, bytes->size()};
    const std::string name(request.options.names[0].name);
    const FileFormat* named = FindFormat(name);
    const ContentSettings content = ContentOf(request);
    const FileFormat* written = WrittenFormat(named, content);
    if ((!written || IsPlainTar(written)) && !content.exactSize && !content.damage &&
        !request.options.convert.encryption)
        if (std::optional<RepeatedFiller> filler =
                written ? StoredTarOf(Utf8Path(name), *written, content, AnsiCodec::system())
                        : RepeatedFiller::of(content, AnsiCodec::system())) {
            const std::uint64_t size = filler->size();
            if (size > kMemoryBody || !reserve(std::size_t(size))) {
                auto shared = std::make_shared<const RepeatedFiller>(std::move(*filler));
                return {nullptr, shared, -1, size};
            }
            std::string text(std::size_t(size), '\0');
            filler->read(0, text.data(), text.size());
            const Bytes bytes = share(std::move(text));
            keep(request.etag, bytes);
            return {bytes, nullptr, -1, bytes->size()};
        }
    Bytes bytes;
    int fd = -1;
    std::uint64_t size = 0;
    if (WritesStraightThrough(named, content) && content.size <= std::int64_t(kMemoryBody) && reserve(kMemoryBody)) {
        MemorySink memory;
        try {
            if (MakeFile(request, &memory, fd, size) && fd < 0) {
                std::string made = memory.take();
                release(kMemoryBody - made.size());
                bytes = share(std::move(made));
            }
        } catch (...) {
            release(kMemoryBody);
            throw;
        }
        if (!bytes)
            release(kMemoryBody);
    }
    if (!bytes) {
        if (fd < 0)
            MakeFile(request, nullptr, fd, size);
        if (size > kMemoryBody || !reserve(std::size_t(size)))
            return {nullptr, nullptr, fd, size}; // the folder goes, the open file stays
        // Small enough to keep: read back, so that the same query is answered from memory.
        std::string read(std::size_t(size), '\0');
        std::size_t done = 0;
        while (done < read.size()) {
            const auto n = ::read(fd, read.data() + done, unsigned(read.size() - done));
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(fd);
        if (done != read.size()) {
            release(read.size());
            throw ServeRefusal{500, "the file cannot be read back"};
        }
        bytes = share(std::move(read));
    }
    keep(request.etag, bytes);
    return {bytes, nullptr, -1, bytes->size()};
}

} // namespace padwright::cli
