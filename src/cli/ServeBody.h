#pragma once

#include "ServeRequest.h"
#include "content/ContentWriter.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace padwright::cli {

// The bytes of an answer of serve, one of three kinds.
struct ServeBody {
    std::shared_ptr<const std::string> bytes;     // made in memory, shared with the cache
    std::shared_ptr<const RepeatedFiller> filler; // a plain text, read from its period as it is sent
    int fd = -1;                                  // a file too large for memory, open; its answer closes it
    std::uint64_t size = 0;
};

// Makes the bodies of serve's answers and keeps the recent ones: the same query gives the same bytes,
// so an ETag seen again is answered from memory without making anything. A plain text of a repeated
// character or line is never made at all, only read from its period, at any offset. A body of at most
// kMemoryBody bytes is made in memory where its type writes straight through, else in a scratch file
// and read back; larger ones are sent from their scratch file. Memory stays bounded: the cache holds at
// most cacheBytes, and bodies being made in memory at most memoryBytes at once (past that, in files).
class ServeBodies {
public:
    static constexpr std::size_t kMemoryBody = 8u << 20;

    ServeBodies(std::size_t cacheBytes, std::size_t memoryBytes)
        : m_cacheLimit(cacheBytes), m_memoryLimit(memoryBytes) {}
    // Throws ServeRefusal for a request whose file cannot be made.
    ServeBody make(const ServeRequest& request);

private:
    std::shared_ptr<const std::string> cached(const std::string& etag);
    void keep(const std::string& etag, std::shared_ptr<const std::string> bytes);
    bool reserveMemory();
    void releaseMemory() { m_memoryUsed.fetch_sub(kMemoryBody); }

    using Entry = std::pair<std::string, std::shared_ptr<const std::string>>;
    std::mutex m_mutex;
    std::list<Entry> m_recent; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byTag;
    std::size_t m_cacheUsed = 0;
    const std::size_t m_cacheLimit;
    std::atomic<std::size_t> m_memoryUsed{0};
    const std::size_t m_memoryLimit;
};

} // namespace padwright::cli
