#include "ParallelDeflate.h"

#include "DeflateCodes.h"
#include "Error.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include <zlib.h>

namespace padwright {
namespace {

// A repeat shorter than this goes through the compressor: telling it apart ends a block early.
constexpr std::uint64_t kShortestRepeat = ParallelDeflate::kBlockSize;
// Encoded bytes of a repeat go to the sink in pieces of about this size.
constexpr std::size_t kEncodedPiece = 256 * 1024;

// Compressors ready for another block, kept for the process: their state is large (some 270 KiB)
// and costly to make, and a block needs one only while it is deflated, so there are about as many
// as blocks being deflated at once, not as blocks in flight.
class Compressors {
public:
    static Compressors& get() {
        static Compressors compressors;
        return compressors;
    }
    ~Compressors() {
        for (Spare& s : m_spare)
            deflateEnd(s.z.get());
    }

    std::unique_ptr<z_stream> take(int level, int memLevel) {
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
                if (it->level == level && it->memLevel == memLevel) {
                    std::unique_ptr<z_stream> z = std::move(it->z);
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
        return z;
    }
    void give(std::unique_ptr<z_stream> z, int level, int memLevel) {
        std::lock_guard lock(m_mutex);
        m_spare.push_back({std::move(z), level, memLevel});
    }

private:
    struct Spare {
        std::unique_ptr<z_stream> z;
        int level, memLevel;
    };
    std::mutex m_mutex;
    std::vector<Spare> m_spare;
};

// The pool, made after the compressors so that it ends, and its threads with it, before them.
WorkerPool& PoolOf(WorkerPool* pool) {
    Compressors::get();
    return pool ? *pool : WorkerPool::shared();
}

std::uint32_t Combined(ParallelDeflate::Wrapper wrapper, std::uint32_t first, std::uint32_t second,
                       std::uint64_t secondLength) {
    return wrapper == ParallelDeflate::Wrapper::Raw
               ? std::uint32_t(crc32_combine64(first, second, z_off64_t(secondLength)))
               : std::uint32_t(adler32_combine64(first, second, z_off64_t(secondLength)));
}

std::uint32_t Checksum(ParallelDeflate::Wrapper wrapper, std::string_view data) {
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    return wrapper == ParallelDeflate::Wrapper::Raw ? std::uint32_t(crc32_z(0, bytes, data.size()))
                                                    : std::uint32_t(adler32_z(1, bytes, data.size()));
}

} // namespace

struct ParallelDeflate::Block {
    enum class State { Queued, Running, Done };
    std::unique_ptr<char[]> in{new char[kWindow + kBlockSize]}; // the dictionary, then the data
    std::size_t dictionary = 0;
    std::size_t used = 0;
    bool last = false;
    std::string out;
    std::uint32_t check = 0;
    bool failed = false;
    State state = State::Done; // guarded by Shared::mutex

    std::string_view data() const { return {in.get() + dictionary, used}; }

    // Deflates the block; runs on any thread, the block's alone while it is Running.
    void deflate(const Settings& settings) noexcept {
        try {
            check = Checksum(settings.wrapper, data());
            std::unique_ptr<z_stream> z = Compressors::get().take(settings.level, settings.memLevel);
            if (!z) {
                failed = true;
                return;
            }
            if (dictionary > 0)
                deflateSetDictionary(z.get(), reinterpret_cast<const Bytef*>(in.get()), uInt(dictionary));
            out.resize(deflateBound(z.get(), uLong(used)) + 16);
            z->next_in = reinterpret_cast<Bytef*>(in.get() + dictionary);
            z->avail_in = uInt(used);
            std::size_t produced = 0;
            for (;;) {
                z->next_out = reinterpret_cast<Bytef*>(out.data() + produced);
                z->avail_out = uInt(out.size() - produced);
                const int status = ::deflate(z.get(), last ? Z_FINISH : Z_SYNC_FLUSH);
                produced = out.size() - z->avail_out;
                if (status == Z_STREAM_ERROR) {
                    failed = true;
                    break;
                }
                if (last ? status == Z_STREAM_END : z->avail_out > 0)
                    break;
                out.resize(out.size() * 2);
            }
            out.resize(produced);
            Compressors::get().give(std::move(z), settings.level, settings.memLevel);
        } catch (...) {
            failed = true;
        }
    }
};

struct ParallelDeflate::Shared {
    std::mutex mutex;
    std::condition_variable done;

    // Takes a queued block for the calling thread.
    bool claim(Block& b) {
        std::lock_guard lock(mutex);
        if (b.state != Block::State::Queued)
            return false;
        b.state = Block::State::Running;
        return true;
    }
    void finished(Block& b) {
        {
            std::lock_guard lock(mutex);
            b.state = Block::State::Done;
        }
        done.notify_all();
    }
};

ParallelDeflate::ParallelDeflate(Settings settings, Sink sink, WorkerPool* pool)
    : m_settings(settings), m_sink(std::move(sink)), m_pool(PoolOf(pool)), m_shared(std::make_shared<Shared>()),
      m_current(std::make_shared<Block>()), m_maxInFlight(std::max<std::size_t>(2, m_pool.budget() - 2)),
      m_check(settings.wrapper == Wrapper::Raw ? 0 : 1) {
    if (m_settings.level == Z_DEFAULT_COMPRESSION)
        m_settings.level = 6;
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
    settle();
    m_size += data.size();
    while (!data.empty()) {
        Block& b = *m_current;
        const std::size_t n = std::min(data.size(), kBlockSize - b.used);
        std::memcpy(b.in.get() + b.dictionary + b.used, data.data(), n);
        b.used += n;
        data.remove_prefix(n);
        if (b.used == kBlockSize)
            submit(false);
    }
}

void ParallelDeflate::submit(bool last) {
    const std::shared_ptr<Block> b = m_current;
    b->last = last;
    // The next block's dictionary: the window before it.
    std::shared_ptr<Block> next;
    if (!m_spare.empty()) {
        next = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        next = std::make_shared<Block>();
    }
    const std::size_t behind = b->dictionary + b->used;
    next->dictionary = std::min(kWindow, behind);
    next->used = 0;
    std::memcpy(next->in.get(), b->in.get() + behind - next->dictionary, next->dictionary);
    m_current = std::move(next);

    // A slot of the budget: the oldest blocks of this stream give theirs back as they are written.
    for (;;) {
        if (m_inFlight.size() < m_maxInFlight && m_pool.tryTake())
            break;
        if (m_inFlight.empty()) {
            m_pool.take();
            break;
        }
        writeOldest();
    }
    {
        std::lock_guard lock(m_shared->mutex);
        b->state = Block::State::Queued;
    }
    m_inFlight.push_back(b);
    m_pool.post([shared = m_shared, b, settings = m_settings] {
        if (shared->claim(*b)) {
            b->deflate(settings);
            shared->finished(*b);
        }
    });
}

void ParallelDeflate::writeOldest() {
    const std::shared_ptr<Block> b = m_inFlight.front();
    for (;;) {
        std::unique_lock lock(m_shared->mutex);
        if (b->state == Block::State::Done)
            break;
        // Rather than wait, this thread deflates a block of its own that no thread has begun.
        Block* mine = nullptr;
        for (const std::shared_ptr<Block>& other : m_inFlight) {
            if (other->state == Block::State::Queued) {
                other->state = Block::State::Running;
                mine = other.get();
                break;
            }
        }
        if (!mine) {
            m_shared->done.wait(lock);
            continue;
        }
        lock.unlock();
        mine->deflate(m_settings);
        m_shared->finished(*mine);
    }
    m_inFlight.pop_front();
    m_pool.give();
    if (b->failed)
        throw Error("Deflate compression failed.");
    m_sink(b->out);
    combine(b->check, b->used);
    if (m_spare.size() < 2)
        m_spare.push_back(b);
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

// remember() for unit times over, without making it all.
void ParallelDeflate::rememberRepeat(std::string_view unit, std::uint64_t times) {
    const std::size_t u = unit.size();
    const std::uint64_t length = u * times;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(length, kWindow));
    // The last n bytes end with a whole unit.
    std::string tail(n, '\0');
    const std::size_t phase = (u - n % u) % u;
    for (std::size_t i = 0; i < n; ++i)
        tail[i] = unit[(phase + i) % u];
    remember(tail);
}

void ParallelDeflate::flush() {
    settle();
    if (m_current->used > 0)
        submit(false);
    drain();
}

void ParallelDeflate::encoded(std::string_view bytes) {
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
    if (u > kWindow || times < 2 || u * times < kShortestRepeat) {
        for (std::uint64_t i = 0; i < times; ++i)
            write(unit);
        return;
    }
    // The first time goes through the compressor; the others refer to the one before them.
    write(unit);
    flush();
    const std::uint64_t length = u * (times - 1);
    using namespace deflate;
    BitWriter bits;
    const auto pass = [&] {
        m_sink(bits.bytes());
        bits.bytes().clear();
    };
    // A block of codes of its own, of two symbols (a reference of 258 bytes and the end of the
    // block) and two distances (u's, and one more to make the code complete): a reference then
    // takes two bits and the distance's extra bits.
    const DistanceCode distance = DistanceCodeOf(unsigned(u));
    const unsigned other = distance.symbol == 0 ? 1 : 0;
    const unsigned distances = std::max(distance.symbol, other) + 1;
    bits.put(0b100, 3); // not the last block; dynamic codes
    bits.put(286 - 257, 5);
    bits.put(distances - 1, 5);
    // The code of the code lengths: 2 bits each for 0, 1, 17 (3 to 10 zeros) and 18 (11 to 138).
    static constexpr unsigned kOrder[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    bits.put(18 - 4, 4);
    for (const unsigned symbol : kOrder)
        bits.put(symbol == 0 || symbol == 1 || symbol == 17 || symbol == 18 ? 2 : 0, 3);
    const auto lengthCode = [&](unsigned symbol) {
        const unsigned code = symbol == 0 ? 0 : symbol == 1 ? 1 : symbol == 17 ? 2 : 3;
        bits.put(Reversed(code, 2), 2);
    };
    std::vector<std::uint8_t> lengths(286 + distances, 0);
    lengths[256] = lengths[285] = 1;
    lengths[286 + distance.symbol] = lengths[286 + other] = 1;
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
    const std::uint32_t reference = 1u | (distance.symbol > other ? 2u : 0u) | (distance.extra << 2);
    const int referenceBits = 2 + int(distance.extraBits);
    const std::uint64_t whole = length / 258 >= 2 ? length / 258 - 1 : 0;
    for (std::uint64_t i = 0; i < whole; ++i) {
        bits.put(reference, referenceBits);
        if (bits.bytes().size() >= kEncodedPiece)
            pass();
    }
    bits.put(0, 1); // the end of the block
    // The rest, 258 to 515 bytes, in a block of fixed codes.
    const FixedCodes& codes = FixedCodes::get();
    bits.put(0b010, 3);
    PutFixedMatches(bits, length - whole * 258, unsigned(u));
    bits.put(codes.code[256], codes.bits[256]);
    bits.syncFlush();
    pass();

    // The checksum of the times after the first, from the unit's by doubling.
    std::uint32_t check = m_settings.wrapper == Wrapper::Raw ? 0 : 1;
    std::uint32_t power = Checksum(m_settings.wrapper, unit);
    std::uint64_t powerLength = u;
    for (std::uint64_t k = times - 1; k > 0; k >>= 1) {
        if (k & 1)
            check = Combined(m_settings.wrapper, check, power, powerLength);
        if (k > 1) {
            power = Combined(m_settings.wrapper, power, power, powerLength);
            powerLength *= 2;
        }
    }
    combine(check, length);
    rememberRepeat(unit, times - 1);
    m_size += length;
}

std::uint32_t ParallelDeflate::finish() {
    settle();
    submit(true);
    drain();
    if (m_settings.wrapper == Wrapper::Zlib) {
        const char trailer[4] = {char(m_check >> 24), char(m_check >> 16), char(m_check >> 8), char(m_check)};
        m_sink(std::string_view(trailer, 4));
    }
    return m_check;
}

} // namespace padwright
