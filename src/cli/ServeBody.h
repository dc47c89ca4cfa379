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
    std::shared_ptr<const RepeatedFiller> filler; // a plain text or a tar of one, read as it is sent
    int fd = -1;                                  // a file too large for memory, open; its answer closes it
    std::uint64_t size = 0;
};

// Makes the bodies of serve's answers and keeps the recent ones: the same query gives the same bytes,
// so an ETag seen again is answered from memory without making anything. A plain text of a repeated
// character or line, and a plain tar that stores one, is never made by the writer, only read from its
// period (and the tar's headers), at any offset. A body of
// at most kMemoryBody bytes is made in memory where its type writes straight through, else in a
// scratch file and read back; larger ones are sent from their scratch file. Memory stays bounded: the
// bodies in memory, kept or being sent or made, hold at most memoryBytes between them (the kept ones
// at most cacheBytes of it); past that, a plain text is read from its period as it is sent and a
// document sent from its file.
class ServeBodies {
public:
    static constexpr std::size_t kMemoryBody = 8u << 20;

    ServeBodies(std::size_t cacheBytes, std::size_t memoryBytes)
        : m_cacheLimit(cacheBytes), m_memoryLimit(memoryBytes) {}
    // Throws ServeRefusal for a request whose file cannot be made.
    ServeBody make(const ServeRequest& request);

private:
    using Bytes = std::shared_ptr<const std::string>;
    Bytes cached(const std::string& etag);
    void keep(const std::string& etag, const Bytes& bytes);
    // Takes bytes of the memory, or says there are not as many left.
    bool reserve(std::size_t bytes);
    void release(std::size_t bytes) { m_memoryUsed.fetch_sub(bytes); }
    // Bytes made in memory reserved for their size, which they give back once the last answer or the
    // cache lets them go.
    Bytes share(std::string bytes);

    using Entry = std::pair<std::string, Bytes>;
    std::mutex m_mutex;
    std::list<Entry> m_recent; // most recent first
    std::unordered_map<std::string, std::list<Entry>::iterator> m_byTag;
    std::size_t m_cacheUsed = 0;
    const std::size_t m_cacheLimit;
    std::atomic<std::size_t> m_memoryUsed{0};
    const std::size_t m_memoryLimit;
};

} // namespace padwright::cli
