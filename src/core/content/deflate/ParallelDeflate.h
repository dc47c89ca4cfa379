#pragma once

#include "WorkerPool.h"
#include "files/RepeatedBlock.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// One Deflate stream made on many cores. The data is cut into blocks of kBlockSize bytes, counted
// from the start of the stream (or the last flush()), so the cuts depend on the bytes alone; each
// block is deflated on the pool with the 32 KiB before it as its dictionary and ended with a sync
// flush, and the blocks are written in order, each block's checksum combined into the stream's. A
// whole block that repeats the bytes just before it at a distance of at most 32 KiB (filler text)
// becomes back-references to them instead, without zlib's search (but at level 0, which stores
// the data as it is, so that the stream grows in step with it). The stream is the same for any
// number of threads and however the data is handed over (but a repeat of a unit longer than a
// window, below), and a reader sees one ordinary Deflate stream. At most the pool's budget of blocks is in flight for
// all streams together.
//
// Raw streams (ZIP entries) are checksummed with CRC-32, zlib streams (PDF content) with Adler-32,
// which then ends the stream. Destroying a stream before finish() drops what is in flight.
class ParallelDeflate {
public:
    enum class Wrapper { Raw, Zlib };
    struct Settings {
        int level = 6; // zlib's level, or Z_DEFAULT_COMPRESSION (-1)
        int memLevel = 8;
        Wrapper wrapper = Wrapper::Raw;
    };
    // Takes the compressed bytes in order.
    using Sink = std::function<void(std::string_view)>;

    static constexpr std::size_t kBlockSize = 128 * 1024;
    static constexpr std::size_t kWindow = 32 * 1024;

    // pool: the process's own where none is given.
    ParallelDeflate(Settings settings, Sink sink, WorkerPool* pool = nullptr);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    void write(std::string_view data);
    // Writes unit times over: the same stream as writing it times over, but a long repeat costs
    // about one block, the rest of its blocks made and checksummed from the unit alone. A unit
    // whose period is longer than a window, which no back-reference reaches, has its blocks cut at
    // its ends instead (but at level 0): from its second time on each time deflates to the same
    // bytes, which are made once and written again.
    void writeRepeated(std::string_view unit, std::uint64_t times);

    // For a caller that writes Deflate blocks of its own between ours: flush() ends the data so far
    // on a byte, with everything before it written; encoded(bytes) then writes the caller's blocks,
    // which end on a byte too, and data(bytes) tells the data they stand for (for the checksum and
    // the dictionary of the block after them).
    void flush();
    void encoded(std::string_view bytes);
    void data(std::string_view bytes);

    // Ends the stream and returns its checksum; what is written next makes a new stream.
    std::uint32_t finish();
    // The bytes of data so far.
    std::uint64_t size() const noexcept { return m_size; }

    class Pieces;

private:
    struct Task;
    struct Block;
    struct Piece;
    struct Shared;
    class Blocks;

    static WorkerPool& poolOf(WorkerPool* pool);

    void start();
    // waited: the caller waits for every block in flight right after.
    void submit(bool last, bool waited);
    void writeOldest();
    void drain();
    void endRun();
    void writeLongRepeat(std::string_view unit, std::uint64_t times);
    void pass(std::string_view bytes);
    void remember(std::string_view data);
    void combine(std::uint32_t check, std::uint64_t length);
    void settle();

    Settings m_settings;
    Sink m_sink;
    WorkerPool& m_pool;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Block> m_current;              // being filled
    std::deque<std::shared_ptr<Block>> m_inFlight; // in order, each holding a slot of the pool
    std::size_t m_maxInFlight;
    std::uint32_t m_check;
    std::uint64_t m_size = 0;
    bool m_started = false; // the stream's wrapper is written
    std::string m_pending;  // data() not yet checksummed and remembered
    // Whole blocks written that repeat the data at one distance, not yet encoded.
    unsigned m_runDistance = 0;
    std::uint64_t m_runLength = 0;
    std::string* m_recording = nullptr; // takes a copy of what goes to the sink
    RepeatedBlock m_repeatedOutput;     // of a long repeat
};

// Many small raw streams (the entries of a ZIP archive: a slide, its relationships), each of data
// shorter than a block and deflated whole on the pool, in batches of about a block's data, each
// batch one task of the pool holding one slot of its budget until the sink has taken all of it; the
// sink takes the pieces in the order added, each as soon as it is ready. Each is the stream a
// ParallelDeflate of the same settings makes of the same data, so the bytes do not depend on the
// number of threads. A piece equal to one of the last few added takes that one's stream and
// checksum without being deflated again: the many equal slides of a repeated line. Destroying the
// queue drops what it has not handed on.
class ParallelDeflate::Pieces {
public:
    // Takes a piece's raw stream, the CRC-32 of its data and the data's size.
    using Sink = std::function<void(std::string_view stream, std::uint32_t crc, std::uint64_t size)>;
    // The longest data of a piece; longer data is a stream of its own.
    static constexpr std::size_t kMaxSize = kBlockSize - 1;

    Pieces(int level, int memLevel, Sink sink, WorkerPool* pool = nullptr);
    ~Pieces();
    Pieces(const Pieces&) = delete;
    Pieces& operator=(const Pieces&) = delete;

    // Queues data, at most kMaxSize bytes; the sink may take earlier pieces meanwhile.
    void add(std::string_view data);
    // Hands every piece added to the sink.
    void drain();

private:
    struct Batch;
    struct Queued {
        std::shared_ptr<Piece> piece;
        bool deflated = false; // here, in the oldest batch not all written; else a recent piece's copy
    };

    std::shared_ptr<Piece> recent(std::string_view data) const;
    void keep(const std::shared_ptr<Piece>& piece);
    void submit();
    bool ready(const Queued& q) const;
    void writeOldest();

    Settings m_settings;
    Sink m_sink;
    WorkerPool& m_pool;
    std::shared_ptr<Shared> m_shared;
    std::deque<Queued> m_queue;
    std::shared_ptr<Batch> m_open;                 // being gathered
    std::deque<std::shared_ptr<Batch>> m_inFlight; // in order, each holding a slot of the pool
    std::size_t m_maxInFlight;
    std::vector<std::shared_ptr<Piece>> m_recent; // the last pieces deflated, with their data
    std::size_t m_recentBytes = 0;
};

} // namespace padwright
