#include "ServeBody.h"

#include "Error.h"
#include "OutputSink.h"
#include "Paths.h"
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
    void write(const char* data, std::size_t size) override {
        if (m_bytes.size() + size > ServeBodies::kMemoryBody) {
            m_overflowed = true;
            throw Error("the answer is too long to be made in memory");
        }
        m_bytes.append(data, size);
    }
    bool overflowed() const noexcept { return m_overflowed; }
    std::string take() { return std::move(m_bytes); }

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

std::shared_ptr<const std::string> ServeBodies::cached(const std::string& etag) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_byTag.find(etag);
    if (found == m_byTag.end())
        return nullptr;
    m_recent.splice(m_recent.begin(), m_recent, found->second);
    return found->second->second;
}

void ServeBodies::keep(const std::string& etag, std::shared_ptr<const std::string> bytes) {
    if (bytes->size() > m_cacheLimit)
        return;
    const std::lock_guard lock(m_mutex);
    if (m_byTag.count(etag))
        return;
    m_cacheUsed += bytes->size();
    m_recent.emplace_front(etag, std::move(bytes));
    m_byTag.emplace(etag, m_recent.begin());
    while (m_cacheUsed > m_cacheLimit) {
        m_cacheUsed -= m_recent.back().second->size();
        m_byTag.erase(m_recent.back().first);
        m_recent.pop_back();
    }
}

bool ServeBodies::reserveMemory() {
    if (m_memoryUsed.fetch_add(kMemoryBody) + kMemoryBody <= m_memoryLimit)
        return true;
    releaseMemory();
    return false;
}

ServeBody ServeBodies::make(const ServeRequest& request) {
    if (std::shared_ptr<const std::string> bytes = cached(request.etag))
        return {bytes, nullptr, -1, bytes->size()};
    const std::string name(request.options.names[0].name);
    const FileFormat* named = FindFormat(name);
    const ContentSettings content = ContentOf(request);
    if (!WrittenFormat(named, content) && !content.exactSize && !content.damage)
        if (std::optional<RepeatedFiller> filler = RepeatedFiller::of(content, AnsiCodec::system())) {
            if (filler->size() > kMemoryBody) {
                auto shared = std::make_shared<const RepeatedFiller>(std::move(*filler));
                return {nullptr, shared, -1, shared->size()};
            }
            std::string text(std::size_t(filler->size()), '\0');
            filler->read(0, text.data(), text.size());
            auto bytes = std::make_shared<const std::string>(std::move(text));
            keep(request.etag, bytes);
            return {bytes, nullptr, -1, bytes->size()};
        }
    std::shared_ptr<const std::string> bytes;
    int fd = -1;
    std::uint64_t size = 0;
    if (WritesStraightThrough(named, content) && content.size <= std::int64_t(kMemoryBody) && reserveMemory()) {
        MemorySink memory;
        try {
            if (MakeFile(request, &memory, fd, size) && fd < 0)
                bytes = std::make_shared<const std::string>(memory.take());
        } catch (...) {
            releaseMemory();
            throw;
        }
        releaseMemory();
    }
    if (!bytes) {
        if (fd < 0)
            MakeFile(request, nullptr, fd, size);
        if (size > kMemoryBody || !reserveMemory())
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
        releaseMemory();
        if (done != read.size())
            throw ServeRefusal{500, "the file cannot be read back"};
        bytes = std::make_shared<const std::string>(std::move(read));
    }
    keep(request.etag, bytes);
    return {bytes, nullptr, -1, bytes->size()};
}

} // namespace padwright::cli
