#include "ParallelDeflate.h"

#include "Checksums.h"
#include "DeflateCodes.h"
#include "Error.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include <zlib.h>

namespace padwright {
namespace {

// Queues task t on the pool, whose thread deflates it with settings unless it is claimed before
// (a task dropped when its stream stops).
template <typename Shared, typename Task, typename Settings>
void Post(WorkerPool& pool, const std::shared_ptr<Shared>& shared, const std::shared_ptr<Task>& t,
          const Settings& settings) {
    shared->queued(*t);
    pool.post([shared, t, settings] {
        if (shared->claim(*t)) {
            t->deflate(settings);
            shared->finished(*t);
        }
    });
}

// Takes a slot of the pool's budget for one more task of a writer that has inFlight of them (at most
// most at once), writing its oldest (which gives its slot back) while none is free.
template <typename InFlight, typename WriteOldest>
void TakeSlot(WorkerPool& pool, const InFlight& inFlight, std::size_t most, WriteOldest writeOldest) {
    for (;;) {
        if (inFlight.size() < most && pool.tryTake())
            return;
        if (inFlight.empty()) {
            pool.take();
            return;
        }
        writeOldest();
    }
}

constexpr std::size_t kBlockSize = ParallelDeflate::kBlockSize;
constexpr std::size_t kWindow = ParallelDeflate::kWindow;

// A compressor of zlib, ended with its owner.
struct EndDeflate {
    void operator()(z_stream* z) const {
        deflateEnd(z);
        delete z;
    }
};
using Compressor = std::unique_ptr<z_stream, EndDeflate>;

// Compressors ready for another block, kept for the process: their state is large (some 270 KiB)
// and costly to make, and a block needs one only while it is deflated, so there are about as many
// as blocks being deflated at once, not as blocks in flight.
class Compressors {
public:
    static Compressors& get() {
        static Compressors compressors;
        return compressors;
    }
    Compressor take(int level, int memLevel) {
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
                if (it->level == level && it->memLevel == memLevel) {
                    Compressor z = std::move(it->z);
                    m_spare.erase(it);
                    deflateReset(z.get());
                    return z;
                }
            }
        }
        auto z = std::make_unique<z_stream>();
        // Raw deflate: the wrapper, where there is one, is written by the stream.
        if (deflateInit2(z.get(), level, Z_DEFLATED, -MAX_WBITS, memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
            return nullptr;
        return Compressor(z.release());
    }
    void give(Compressor z, int level, int memLevel) {
        std::lock_guard lock(m_mutex);
        m_spare.push_back({std::move(z), level, memLevel});
    }

private:
    struct Spare {
        Compressor z;
        int level, memLevel;
    };
    std::mutex m_mutex;
    std::vector<Spare> m_spare;
};

std::uint32_t Combined(ParallelDeflate::Wrapper wrapper, std::uint32_t first, std::uint32_t second,
                       std::uint64_t secondLength) {
    return wrapper == ParallelDeflate::Wrapper::Raw ? deflate::Crc32Combine(first, second, secondLength)
                                                    : deflate::Adler32Combine(first, second, secondLength);
}

std::uint32_t Checksum(ParallelDeflate::Wrapper wrapper, std::string_view data) {
    return wrapper == ParallelDeflate::Wrapper::Raw ? deflate::Crc32(data) : deflate::Adler32(data);
}

std::uint32_t Empty(ParallelDeflate::Wrapper wrapper) {
    return wrapper == ParallelDeflate::Wrapper::Raw ? 0 : 1;
}

// Encoded bytes of a repeat go to the sink in pieces of about this size.
constexpr std::size_t kEncodedPiece = 256 * 1024;

// Whole blocks, length bytes in all, that repeat the bytes `distance` back, as Deflate codes:
// back-references alone, ended with a sync flush. A block of codes of its own, of two symbols (a
// reference of 258 bytes and the end of the block) and two distances (this one, and one more to
// make the code complete): a reference takes two bits and the distance's extra bits. The last 258
// to 515 bytes go in a block of fixed codes.
void EmitRepeat(unsigned distance, std::uint64_t length, const ParallelDeflate::Sink& sink) {
    using namespace deflate;
    BitWriter bits;
    const auto pass = [&] {
        sink(bits.bytes());
        bits.bytes().clear();
    };
    const DistanceCode code = DistanceCodeOf(distance);
    const unsigned other = code.symbol == 0 ? 1 : 0;
    const unsigned distances = std::max(code.symbol, other) + 1;
    bits.put(0b100, 3); // not the last block; dynamic codes
    bits.put(286 - 257, 5);
    bits.put(distances - 1, 5);
    // The code of the code lengths: 2 bits each for 0, 1, 17 (3 to 10 zeros) and 18 (11 to 138).
    static constexpr unsigned kOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    bits.put(18 - 4, 4);
    for (const unsigned symbol : kOrder)
        bits.put(symbol == 0 || symbol == 1 || symbol == 17 || symbol == 18 ? 2 : 0, 3);
    const auto lengthCode = [&](unsigned symbol) {
        const unsigned c = symbol == 0 ? 0 : symbol == 1 ? 1 : symbol == 17 ? 2 : 3;
        bits.put(Reversed(c, 2), 2);
    };
    std::vector<std::uint8_t> lengths(286 + distances, 0);
    lengths[256] = lengths[285] = 1;
    lengths[286 + code.symbol] = lengths[286 + other] = 1;
    for (std::size_t i = 0; i < lengths.size();) {
        if (lengths[i] == 1) {
            lengthCode(1);
            ++i;
            continue;
        }
        std::size_t zeros = 0;
        while (i + zeros < lengths.size() && lengths[i + zeros] == 0)
            ++zeros;
        i += zeros;
        while (zeros > 0) {
            if (zeros >= 11) {
                const std::size_t n = std::min<std::size_t>(zeros, 138);
                lengthCode(18);
                bits.put(unsigned(n - 11), 7);
                zeros -= n;
            } else if (zeros >= 3) {
                lengthCode(17);
                bits.put(unsigned(zeros - 3), 3);
                zeros = 0;
            } else {
                lengthCode(0);
                --zeros;
            }
        }
    }
    // Symbols 256 and 285 are 0 and 1; the lower distance symbol is 0.
    const std::uint32_t reference = 1u | (code.symbol > other ? 2u : 0u) | (code.extra << 2);
    const int referenceBits = 2 + int(code.extraBits);
    const std::uint64_t whole = length / 258 - 1;
    for (std::uint64_t i = 0; i < whole; ++i) {
        bits.put(reference, referenceBits);
        if (bits.bytes().size() >= kEncodedPiece)
            pass();
    }
    bits.put(0, 1); // the end of the block
    const FixedCodes& codes = FixedCodes::get();
    bits.put(0b010, 3);
    PutFixedMatches(bits, length - whole * 258, distance);
    bits.put(codes.code[256], codes.bits[256]);
    bits.syncFlush();
    pass();
}

// The shortest period of bytes, by the prefix function: the length of the shortest prefix that
// the bytes repeat.
std::size_t ShortestPeriod(std::string_view bytes) {
    if (bytes.empty())
        return 0;
    // The border of the prefix so far stays in k, not read back from the table it was just stored in.
    std::unique_ptr<std::uint32_t[]> border(new std::uint32_t[bytes.size()]);
    border[0] = 0;
    std::uint32_t k = 0;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        while (k > 0 && bytes[i] != bytes[k])
            k = border[k - 1];
        if (bytes[i] == bytes[k])
            ++k;
        border[i] = k;
    }
    return bytes.size() - k;
}

// The distance at which a whole block repeats the bytes before it: the block's shortest period,
// where that is at most a window and the dictionary ends with the block's first bytes of that
// length; 0 where there is none. A function of the bytes alone, so that data written as a repeat
// (ParallelDeflate::writeRepeated), whose period is known, gives the same stream as the same
// bytes written whole.
unsigned RepeatDistance(std::string_view dictionary, std::string_view block) {
    // A period of at most a window brings the block's first 16 bytes back within it: a text that
    // does not repeat is told apart at the cost of one search.
    constexpr std::size_t kProbe = 16;
    if (block.size() < 2 * kWindow ||
        block.substr(1, kWindow + kProbe - 1).find(block.substr(0, kProbe)) == std::string_view::npos)
        return 0;
    // A period of the block is one of its first two windows, whose shortest period divides it.
    const std::size_t period = ShortestPeriod(block.substr(0, 2 * kWindow));
    if (period > kWindow || period > dictionary.size() ||
        std::memcmp(block.data(), block.data() + period, block.size() - period) != 0 ||
        std::memcmp(dictionary.data() + dictionary.size() - period, block.data(), period) != 0)
        return 0;
    return unsigned(period);
}

// Deflates data after dictionary into out: a piece of a stream ended with a sync flush, or with
// last the stream's end. False where zlib fails.
bool DeflateInto(const ParallelDeflate::Settings& settings, std::string_view dictionary, std::string_view data,
                 bool last, std::string& out) {
    Compressor z = Compressors::get().take(settings.level, settings.memLevel);
    if (!z)
        return false;
    if (!dictionary.empty())
        deflateSetDictionary(z.get(), reinterpret_cast<const Bytef*>(dictionary.data()), uInt(dictionary.size()));
    out.resize(deflateBound(z.get(), uLong(data.size())) + 16);
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z->avail_in = uInt(data.size());
    std::size_t produced = 0;
    for (;;) {
        z->next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        z->avail_out = uInt(out.size() - produced);
        const int status = ::deflate(z.get(), last ? Z_FINISH : Z_SYNC_FLUSH);
        produced = out.size() - z->avail_out;
        if (status == Z_STREAM_ERROR)
            return false;
        if (last ? status == Z_STREAM_END : z->avail_out > 0)
            break;
        out.resize(out.size() * 2);
    }
    out.resize(produced);
    Compressors::get().give(std::move(z), settings.level, settings.memLevel);
    return true;
}

} // namespace

// What a thread of the pool makes of a block or a piece.
struct ParallelDeflate::Task {
    enum class State { Queued, Running, Done };
    std::string out;
    std::uint32_t check = 0;
    bool failed = false;
    State state = State::Done; // guarded by Shared::mutex
};

struct ParallelDeflate::Block : Task {
    std::unique_ptr<char[]> in{new char[kWindow + kBlockSize]}; // the dictionary, then the data
    std::size_t dictionary = 0;
    std::size_t used = 0;
    bool last = false;
    unsigned repeat = 0; // instead of out: the distance at which the block repeats what is before it

    std::string_view data() const { return {in.get() + dictionary, used}; }

    // Deflates the block; runs on any thread, the block's alone while it is Running.
    void deflate(const Settings& settings) noexcept {
        try {
            check = Checksum(settings.wrapper, data());
            repeat = 0;
            // Level 0 stores the data as it is: a size in step with it.
            if (!last && used == kBlockSize && settings.level != 0) {
                repeat = RepeatDistance({in.get(), dictionary}, data());
                if (repeat > 0)
                    return;
            }
            failed = !DeflateInto(settings, {in.get(), dictionary}, data(), last, out);
        } catch (...) {
            failed = true;
        }
    }
};

// The data of a whole stream shorter than a block, which a stream deflates as its last block
// without a dictionary, and that stream.
struct ParallelDeflate::Piece {
    std::string data;
    std::string out;
    std::uint32_t check = 0;
};

struct ParallelDeflate::Shared {
    std::mutex mutex;
    std::condition_variable done;

    // Takes a queued task for the calling thread.
    bool claim(Task& t) {
        std::lock_guard lock(mutex);
        if (t.state != Task::State::Queued)
            return false;
        t.state = Task::State::Running;
        return true;
    }
    void finished(Task& t) {
        {
            std::lock_guard lock(mutex);
            t.state = Task::State::Done;
        }
        done.notify_all();
    }
    void queued(Task& t) {
        std::lock_guard lock(mutex);
        t.state = Task::State::Queued;
    }
    bool isDone(const Task& t) {
        std::lock_guard lock(mutex);
        return t.state == Task::State::Done;
    }
    // Waits until t is done. No more blocks are deflated at once than the pool's budget, as many
    // as there are cores, whatever the number of streams: a writer deflates only a block it holds a
    // slot for.
    void wait(const Task& t) {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return t.state == Task::State::Done; });
    }
};

// Blocks no stream holds, kept for the next: a block is some 300 KiB, made and dropped once per
// 128 KiB of data otherwise.
class ParallelDeflate::Blocks {
public:
    static Blocks& get() {
        static Blocks blocks;
        return blocks;
    }
    std::shared_ptr<Block> take() {
        {
            std::lock_guard lock(m_mutex);
            if (!m_spare.empty()) {
                std::shared_ptr<Block> b = std::move(m_spare.back());
                m_spare.pop_back();
                // Empty, as a new one; its buffers stay.
                b->dictionary = b->used = 0;
                b->last = b->failed = false;
                b->repeat = 0;
                b->out.clear();
                return b;
            }
        }
        return std::make_shared<Block>();
    }
    // Keeps b for another stream, up to keep blocks.
    void give(std::shared_ptr<Block> b, std::size_t keep) {
        std::lock_guard lock(m_mutex);
        if (m_spare.size() < keep)
            m_spare.push_back(std::move(b));
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Block>> m_spare;
};

// The pool, made after the compressors and the blocks so that it ends, and its threads with it,
// before them.
WorkerPool& ParallelDeflate::poolOf(WorkerPool* pool) {
    Compressors::get();
    Blocks::get();
    return pool ? *pool : WorkerPool::shared();
}

ParallelDeflate::ParallelDeflate(Settings settings, Sink sink, WorkerPool* pool)
    : m_settings(settings), m_sink(std::move(sink)), m_pool(poolOf(pool)), m_shared(std::make_shared<Shared>()),
      m_current(Blocks::get().take()), m_maxInFlight(std::max<std::size_t>(2, m_pool.budget() - 2)),
      m_check(Empty(settings.wrapper)) {
    if (m_settings.level == Z_DEFAULT_COMPRESSION)
        m_settings.level = 6;
}

void ParallelDeflate::start() {
    if (m_started)
        return;
    m_started = true;
    if (m_settings.wrapper == Wrapper::Zlib) {
        // Deflate with a 32 KiB window, the level's class, no dictionary; a multiple of 31.
        const unsigned levelClass = m_settings.level < 2 ? 0 : m_settings.level < 6 ? 1 : m_settings.level == 6 ? 2 : 3;
        unsigned header = (0x78u << 8) | (levelClass << 6);
        header += 31 - header % 31;
        const char bytes[2] = {char(header >> 8), char(header & 0xFF)};
        m_sink(std::string_view(bytes, 2));
    }
}

ParallelDeflate::~ParallelDeflate() {
    // Blocks not begun are dropped; those being deflated end on their own, holding what they use.
    for (const std::shared_ptr<Block>& b : m_inFlight) {
        m_shared->claim(*b);
        m_pool.give();
    }
}

void ParallelDeflate::write(std::string_view data) {
    start();
    settle();
    m_size += data.size();
    while (!data.empty()) {
        Block& b = *m_current;
        const std::size_t n = std::min(data.size(), kBlockSize - b.used);
        std::memcpy(b.in.get() + b.dictionary + b.used, data.data(), n);
        b.used += n;
        data.remove_prefix(n);
        if (b.used == kBlockSize)
            submit(false, false);
    }
}

void ParallelDeflate::submit(bool last, bool waited) {
    const std::shared_ptr<Block> b = m_current;
    b->last = last;
    // The next block's dictionary: the window before it.
    std::shared_ptr<Block> next = Blocks::get().take();
    const std::size_t behind = b->dictionary + b->used;
    next->dictionary = std::min(kWindow, behind);
    next->used = 0;
    std::memcpy(next->in.get(), b->in.get() + behind - next->dictionary, next->dictionary);
    m_current = std::move(next);

    // A slot of the budget: the oldest blocks of this stream give theirs back as they are written.
    TakeSlot(m_pool, m_inFlight, m_maxInFlight, [this] { writeOldest(); });
    if (waited && m_inFlight.empty()) {
        // The caller would wait for this block alone, as for the one block of a small stream: it is
        // deflated here, in the slot taken for it, without a hand-over to a pool thread and back.
        b->deflate(m_settings);
        m_shared->finished(*b);
        m_inFlight.push_back(b);
        writeOldest();
        return;
    }
    m_inFlight.push_back(b);
    Post(m_pool, m_shared, b, m_settings);
}

void ParallelDeflate::writeOldest() {
    const std::shared_ptr<Block> b = m_inFlight.front();
    m_shared->wait(*b);
    m_inFlight.pop_front();
    m_pool.give();
    if (b->failed)
        throw Error("Deflate compression failed.");
    // Blocks that repeat at one distance go out as one run, once it ends.
    if (b->repeat == 0 || b->repeat != m_runDistance)
        endRun();
    if (b->repeat > 0) {
        m_runDistance = b->repeat;
        m_runLength += b->used;
    } else {
        pass(b->out);
    }
    combine(b->check, b->used);
    Blocks::get().give(b, m_pool.budget());
}

void ParallelDeflate::endRun() {
    if (m_runLength > 0)
        EmitRepeat(m_runDistance, m_runLength, [this](std::string_view bytes) { pass(bytes); });
    m_runLength = 0;
    m_runDistance = 0;
}

void ParallelDeflate::drain() {
    while (!m_inFlight.empty())
        writeOldest();
}

void ParallelDeflate::combine(std::uint32_t check, std::uint64_t length) {
    m_check = Combined(m_settings.wrapper, m_check, check, length);
}

// The data just before the block being filled, which is empty: the end of its dictionary.
void ParallelDeflate::remember(std::string_view data) {
    Block& b = *m_current;
    if (data.size() >= kWindow) {
        std::memcpy(b.in.get(), data.data() + data.size() - kWindow, kWindow);
        b.dictionary = kWindow;
        return;
    }
    const std::size_t keep = std::min(b.dictionary, kWindow - data.size());
    std::memmove(b.in.get(), b.in.get() + b.dictionary - keep, keep);
    std::memcpy(b.in.get() + keep, data.data(), data.size());
    b.dictionary = keep + data.size();
}

void ParallelDeflate::flush() {
    start();
    settle();
    if (m_current->used > 0)
        submit(false, true);
    drain();
    endRun();
}

void ParallelDeflate::encoded(std::string_view bytes) {
    pass(bytes);
}

void ParallelDeflate::pass(std::string_view bytes) {
    if (m_recording)
        m_recording->append(bytes);
    m_sink(bytes);
}

void ParallelDeflate::data(std::string_view bytes) {
    m_size += bytes.size();
    m_pending.append(bytes);
    if (m_pending.size() >= kBlockSize)
        settle();
}

void ParallelDeflate::settle() {
    if (m_pending.empty())
        return;
    drain();
    combine(Checksum(m_settings.wrapper, m_pending), m_pending.size());
    remember(m_pending);
    m_pending.clear();
}

void ParallelDeflate::writeRepeated(std::string_view unit, std::uint64_t times) {
    const std::size_t u = unit.size();
    if (u == 0 || times == 0)
        return;
    // The repeat's period: the shortest that the unit repeats whole.
    std::size_t period = u;
    for (std::size_t d = 1; d < u; ++d) {
        if (u % d == 0 && std::memcmp(unit.data(), unit.data() + d, u - d) == 0) {
            period = d;
            break;
        }
    }
    if (period > kWindow) {
        writeLongRepeat(unit.substr(0, period), times * (u / period));
        return;
    }
    // The repeat's bytes from any point of its period onwards, as far as a block or a window.
    std::string tile;
    while (tile.size() < std::max(kBlockSize, kWindow) + period)
        tile += unit.substr(0, period);
    std::uint64_t left = u * times;
    std::size_t phase = 0; // of the next byte in the period
    const auto writeBytes = [&](std::size_t n) {
        write(std::string_view(tile).substr(phase, n));
        phase = (phase + n) % period;
        left -= n;
    };
    if (m_settings.level == 0 || left < 3 * kBlockSize) {
        while (left > 0)
            writeBytes(std::size_t(std::min<std::uint64_t>(left, kBlockSize)));
        return;
    }
    // Bytes go through the blocks until a block begins at least a period into the repeat; every
    // whole block from there repeats the bytes just before it, as RepeatDistance tells.
    writeBytes(std::min<std::size_t>(period, std::size_t(left)));
    writeBytes(std::min<std::size_t>(kBlockSize - m_current->used, std::size_t(left)));
    if (m_current->used != 0 || left < kBlockSize) {
        while (left > 0)
            writeBytes(std::size_t(std::min<std::uint64_t>(left, kBlockSize)));
        return;
    }
    settle();
    drain();
    const std::uint64_t blocks = left / kBlockSize;
    const std::uint64_t length = blocks * kBlockSize;
    if (m_runDistance != period)
        endRun();
    m_runDistance = unsigned(period);
    m_runLength += length;
    // The checksum of the blocks, from that of one period (from this phase) and the rest.
    const std::string_view turn = std::string_view(tile).substr(phase, period);
    const auto combined = [wrapper = m_settings.wrapper](std::uint32_t a, std::uint32_t b, std::uint64_t n) {
        return Combined(wrapper, a, b, n);
    };
    combine(deflate::Repeated(combined, Empty(m_settings.wrapper), Checksum(m_settings.wrapper, turn), period,
                              length / period),
            length - length % period);
    phase = std::size_t((phase + length) % period);
    combine(Checksum(m_settings.wrapper, turn.substr(0, std::size_t(length % period))), length % period);
    m_size += length;
    left -= length;
    // The next block's dictionary: the window before it, all of the repeat.
    Block& b = *m_current;
    const std::size_t from = (phase + period - kWindow % period) % period;
    std::memcpy(b.in.get(), tile.data() + from, kWindow);
    b.dictionary = kWindow;
    b.used = 0;
    if (left > 0)
        writeBytes(std::size_t(left));
}

void ParallelDeflate::writeLongRepeat(std::string_view unit, std::uint64_t times) {
    // Level 0 keeps the cuts of its blocks, and so the size of its stream, as the bytes give them.
    if (m_settings.level == 0 || times < 3) {
        for (std::uint64_t i = 0; i < times; ++i)
            write(unit);
        return;
    }
    // From its second time on, the unit begins a block and has its own end as its dictionary: each
    // time deflates to the same bytes, made once and then written again.
    write(unit);
    flush();
    std::string once;
    m_recording = &once;
    try {
        write(unit);
        flush();
    } catch (...) {
        m_recording = nullptr;
        throw;
    }
    m_recording = nullptr;
    const std::uint64_t rest = times - 2;
    const auto combined = [wrapper = m_settings.wrapper](std::uint32_t a, std::uint32_t b, std::uint64_t n) {
        return Combined(wrapper, a, b, n);
    };
    combine(
        deflate::Repeated(combined, Empty(m_settings.wrapper), Checksum(m_settings.wrapper, unit), unit.size(), rest),
        rest * unit.size());
    m_size += rest * unit.size();
    // The sink takes the times in pieces of about kEncodedPiece.
    const std::string_view piece = m_repeatedOutput.of(once, kEncodedPiece);
    const std::uint64_t perPiece = m_repeatedOutput.units();
    for (std::uint64_t left = rest; left > 0;) {
        const std::uint64_t n = std::min(left, perPiece);
        m_sink(piece.substr(0, std::size_t(n * once.size())));
        left -= n;
    }
}

std::uint32_t ParallelDeflate::finish() {
    start();
    settle();
    submit(true, true);
    drain();
    const std::uint32_t check = m_check;
    if (m_settings.wrapper == Wrapper::Zlib) {
        const char trailer[4] = {char(check >> 24), char(check >> 16), char(check >> 8), char(check)};
        m_sink(std::string_view(trailer, 4));
    }
    // Ready for the next stream.
    m_started = false;
    m_check = Empty(m_settings.wrapper);
    m_size = 0;
    m_current->dictionary = 0;
    return check;
}

struct ParallelDeflate::Pieces::Batch : Task {
    std::vector<std::shared_ptr<Piece>> pieces;
    std::size_t bytes = 0;
    std::size_t unwritten = 0; // of the writer's thread alone

    void deflate(const Settings& settings) noexcept {
        try {
            for (const std::shared_ptr<Piece>& p : pieces) {
                p->check = deflate::Crc32(p->data);
                if (!DeflateInto(settings, {}, p->data, true, p->out)) {
                    failed = true;
                    return;
                }
            }
        } catch (...) {
            failed = true;
        }
    }
};

ParallelDeflate::Pieces::Pieces(int level, int memLevel, Sink sink, WorkerPool* pool)
    : m_settings{level == Z_DEFAULT_COMPRESSION ? 6 : level, memLevel, Wrapper::Raw}, m_sink(std::move(sink)),
      m_pool(poolOf(pool)), m_shared(std::make_shared<Shared>()),
      m_maxInFlight(std::max<std::size_t>(2, m_pool.budget() - 2)) {}

ParallelDeflate::Pieces::~Pieces() {
    // Batches not begun are dropped; those being deflated end on their own, holding what they use.
    for (const std::shared_ptr<Batch>& b : m_inFlight) {
        m_shared->claim(*b);
        m_pool.give();
    }
}

// One of the last pieces deflated whose data is data, or none.
std::shared_ptr<ParallelDeflate::Piece> ParallelDeflate::Pieces::recent(std::string_view data) const {
    for (const std::shared_ptr<Piece>& p : m_recent)
        if (p->data.size() == data.size() && std::memcmp(p->data.data(), data.data(), data.size()) == 0)
            return p;
    return nullptr;
}

void ParallelDeflate::Pieces::keep(const std::shared_ptr<Piece>& piece) {
    // A few pieces, and not many bytes of them: what a document repeats comes back soon.
    constexpr std::size_t kRecent = 8;
    constexpr std::size_t kRecentBytes = 512 * 1024;
    m_recentBytes += piece->data.size();
    m_recent.insert(m_recent.begin(), piece);
    while (m_recent.size() > kRecent || (m_recent.size() > 1 && m_recentBytes > kRecentBytes)) {
        m_recentBytes -= m_recent.back()->data.size();
        m_recent.pop_back();
    }
}

void ParallelDeflate::Pieces::add(std::string_view data) {
    // Pieces waiting for the sink, most of them copies when nothing needs deflating.
    constexpr std::size_t kMaxQueued = 4096;
    // A batch of a few tiny pieces is one task too.
    constexpr std::size_t kMaxBatch = 256;
    while (!m_queue.empty() && (ready(m_queue.front()) || m_queue.size() >= kMaxQueued))
        writeOldest();
    if (std::shared_ptr<Piece> same = recent(data)) {
        m_queue.push_back({std::move(same), false});
        return;
    }
    auto piece = std::make_shared<Piece>();
    piece->data.assign(data);
    if (!m_open)
        m_open = std::make_shared<Batch>();
    m_open->pieces.push_back(piece);
    m_open->bytes += data.size();
    m_queue.push_back({piece, true});
    keep(piece);
    if (m_open->bytes >= kBlockSize || m_open->pieces.size() >= kMaxBatch)
        submit();
}

// Hands the open batch to the pool.
void ParallelDeflate::Pieces::submit() {
    // A slot of the budget: the oldest batches give theirs back as they are written.
    TakeSlot(m_pool, m_inFlight, m_maxInFlight, [this] { writeOldest(); });
    const std::shared_ptr<Batch> b = std::move(m_open);
    m_open.reset();
    b->unwritten = b->pieces.size();
    m_inFlight.push_back(b);
    Post(m_pool, m_shared, b, m_settings);
}

// Whether the sink can take q without waiting: a copy of a piece written before it, or a piece of
// a batch deflated.
bool ParallelDeflate::Pieces::ready(const Queued& q) const {
    return !q.deflated || (!m_inFlight.empty() && m_shared->isDone(*m_inFlight.front()));
}

void ParallelDeflate::Pieces::writeOldest() {
    const Queued q = std::move(m_queue.front());
    m_queue.pop_front();
    if (q.deflated) {
        // The oldest batch not all written holds it; it is the open one where none is in flight.
        if (m_inFlight.empty())
            submit();
        const std::shared_ptr<Batch> b = m_inFlight.front();
        m_shared->wait(*b);
        if (b->failed)
            throw Error("Deflate compression failed.");
        if (--b->unwritten == 0) {
            m_inFlight.pop_front();
            m_pool.give();
        }
    }
    m_sink(q.piece->out, q.piece->check, q.piece->data.size());
}

void ParallelDeflate::Pieces::drain() {
    while (!m_queue.empty())
        writeOldest();
}

} // namespace padwright
