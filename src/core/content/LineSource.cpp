#include "LineSource.h"

#include "Error.h"
#include "text/ByteScan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace padwright {
namespace {
constexpr std::size_t kReleaseBatch = 8u << 20;

// How far the first kQuickScan of limit bytes go before a CR or LF (all of them when none is one):
// short lines are the common case, and looking at eight bytes at a time finds their end sooner
// than two memchr calls.
constexpr std::size_t kQuickScan = 64;
std::size_t QuickLineLength(const char* begin, std::size_t limit) {
    const std::size_t quick = std::min(limit, kQuickScan);
    std::size_t len = 0;
    while (len + 8 <= quick && !HasLineBreak(begin + len))
        len += 8;
    while (len < quick && begin[len] != '\r' && begin[len] != '\n')
        ++len;
    return len;
}

} // namespace

LineSource::LineSource(const std::filesystem::path& path, const std::atomic<bool>* cancel, const AnsiCodec& codec)
    : m_path(path), m_cancel(cancel), m_codec(codec), m_map(std::in_place, path) {
    takeText();
}

LineSource::LineSource(const platform::File& file, const std::atomic<bool>* cancel, const AnsiCodec& codec)
    : m_path(file.path()), m_cancel(cancel), m_codec(codec), m_map(std::in_place, file) {
    takeText();
}

LineSource::LineSource(std::unique_ptr<LineGenerator> generator, const std::filesystem::path& path,
                       const std::atomic<bool>* cancel, const AnsiCodec& codec)
    : m_path(path), m_generator(std::move(generator)), m_cancel(cancel), m_codec(codec) {}

LineSource::~LineSource() = default;

void LineSource::takeText() {
    m_text = m_map->data();
    m_releaseMark = m_text.data();
    const std::string_view bom = m_codec.byteOrderMark();
    if (!bom.empty() && m_text.starts_with(bom))
        m_text.remove_prefix(bom.size());
}

void LineSource::checkCancel() const {
    if (m_cancel && m_cancel->load(std::memory_order_relaxed))
        throw Cancelled(m_path);
    checkText();
}

void LineSource::checkText() const {
    if (m_map && m_map->cutShort())
        throw Error(Error::Kind::CannotRead, m_path,
                    "The text changed while it was being converted: another program cut it short");
}

bool LineSource::next(std::string_view& line) {
    if (m_generator)
        throw std::logic_error("generated lines are read in runs");
    const char* const begin = resume();
    if (!begin)
        return false;
    // Find the end of the line in bounded steps, letting go of what was scanned, so that
    // finding the end of a huge line does not make it resident.
    const std::size_t rest = m_text.size() - m_pos;
    std::size_t len = QuickLineLength(begin, rest);
    if (len == std::min(rest, kQuickScan)) {
        while (len < rest) {
            const std::size_t step = std::min(kReleaseBatch, rest - len);
            const char* chunk = begin + len;
            const auto* lf = static_cast<const char*>(std::memchr(chunk, '\n', step));
            const auto* cr = static_cast<const char*>(std::memchr(chunk, '\r', lf ? std::size_t(lf - chunk) : step));
            const char* hit = cr ? cr : lf;
            if (hit) {
                len = std::size_t(hit - begin);
                break;
            }
            len += step;
            if (len < rest) {
                checkCancel();
                m_map->release(chunk, chunk + step);
            }
        }
    }
    line = std::string_view(begin, len);
    passLine(len);
    return true;
}

const char* LineSource::resume() {
    if (m_pos >= m_text.size()) {
        checkText(); // the end of a text that was cut short may be zeros
        return nullptr;
    }
    checkCancel();
    const char* const begin = m_text.data() + m_pos;
    releaseBehind(begin);
    return begin;
}

void LineSource::passLine(std::size_t length) {
    m_pos += length;
    if (m_pos < m_text.size())
        m_pos += m_text[m_pos] == '\r' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '\n' ? 2 : 1;
}

void LineSource::releaseBehind(const char* position) {
    if (std::size_t(position - m_releaseMark) >= kReleaseBatch) {
        m_map->release(m_releaseMark, position);
        m_releaseMark = position;
        reportProgress(position);
    }
}

bool LineSource::nextRun(LineRun& run) {
    if (m_generator) {
        checkCancel();
        if (!m_generator->next(run))
            return false;
        m_generatedDone += run.piece.size() * run.times + (run.endsLine ? 2 * run.times : 0);
        if (m_progress && m_generatedDone - m_reportedAt >= kReleaseBatch) {
            m_reportedAt = m_generatedDone;
            m_progress(std::min(m_generatedDone, m_generator->size()), m_generator->size());
        }
        return true;
    }
    const char* const begin = resume();
    if (!begin)
        return false;
    // A line's end within the next kPieceSize bytes, or the byte just after them, ends the piece.
    const std::size_t rest = m_text.size() - m_pos;
    const std::size_t window = std::min(rest, kPieceSize + 1);
    std::size_t len = QuickLineLength(begin, window);
    if (len == std::min(window, kQuickScan) && len < window) {
        const auto* lf = static_cast<const char*>(std::memchr(begin + len, '\n', window - len));
        const auto* cr =
            static_cast<const char*>(std::memchr(begin + len, '\r', (lf ? lf : begin + window) - (begin + len)));
        const char* hit = cr ? cr : lf;
        len = hit ? std::size_t(hit - begin) : window;
    }
    run.times = 1;
    if (len == window && rest > kPieceSize) {
        // A piece of a longer line.
        run.piece = std::string_view(begin, kPieceSize);
        run.endsLine = false;
        m_pos += kPieceSize;
        return true;
    }
    run.piece = std::string_view(begin, len);
    run.endsLine = true;
    passLine(len);
    return true;
}

bool LineSource::nextVerbatim(std::string_view& text, std::size_t maxBytes, bool asciiOnly) {
    if (m_generator)
        return false;
    const char* const start = maxBytes == 0 ? nullptr : resume();
    if (!start)
        return false;
    const auto* const begin = reinterpret_cast<const unsigned char*>(start);
    // An LF here is a lone one: neither a line read before nor a stretch ends in the CR of a CR LF.
    if (begin[0] == '\n')
        return false;
    // The pairs (i, i + 1) for i < last: the clean prefix found ends at the first pair that fails.
    const std::size_t last = std::min(maxBytes, m_text.size() - m_pos) - 1;
    const unsigned char high = asciiOnly ? 0x80 : 0;
    std::size_t clean = 0;
    while (clean + 64 <= last && !BlockStopsVerbatim(begin + clean, high))
        clean += 64;
    while (clean < last && !(begin[clean] & high) && (begin[clean] == '\r') == (begin[clean + 1] == '\n'))
        ++clean;
    // A CR at the end belongs with the LF after it.
    if (clean > 0 && begin[clean - 1] == '\r')
        --clean;
    if (clean == 0)
        return false;
    text = std::string_view(start, clean);
    m_pos += clean;
    return true;
}

void LineSource::rewind() {
    if (m_generator) {
        m_generator->rewind();
        m_generatedDone = m_reportedAt = 0;
        return;
    }
    m_pos = 0;
    m_releaseMark = m_text.data();
}

void LineSource::forEachPiece(std::string_view line, std::size_t pieceSize,
                              const std::function<void(std::string_view)>& fn) {
    if (m_generator)
        throw std::logic_error("generated lines are read in runs");
    while (!line.empty()) {
        checkCancel();
        const std::size_t n = std::min(pieceSize, line.size());
        fn(line.substr(0, n));
        m_map->release(line.data(), line.data() + n);
        line.remove_prefix(n);
        reportProgress(line.data());
    }
}

} // namespace padwright
