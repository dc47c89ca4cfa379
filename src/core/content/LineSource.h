#pragma once

#include "platform/File.h"
#include "text/Ansi.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace padwright {

// A stretch of the lines as a reader takes them: piece, times over. With endsLine each time is a
// line of its own (piece is then the whole line); without it, piece continues a line and the
// times follow one another in it.
struct LineRun {
    std::string_view piece;
    bool endsLine = true;
    std::uint64_t times = 1;
};

// Text made on the fly rather than read from a file, handed out in runs as LineSource::nextRun
// describes them. The piece of a run stays valid until the next call.
class LineGenerator {
public:
    virtual ~LineGenerator() = default;
    // Size of the whole text in bytes.
    virtual std::uint64_t size() const = 0;
    // The next run, or false at the end.
    virtual bool next(LineRun& run) = 0;
    // Starts again from the first line.
    virtual void rewind() = 0;
};

// The lines of a generated file, read straight from a memory map: CR LF, a lone CR and a lone
// LF each end a line; a break at the very end adds no empty line; an empty file has no lines.
// Lines are bytes in the ANSI code page of codec().
class LineSource {
public:
    explicit LineSource(const std::filesystem::path& path, const std::atomic<bool>* cancel = nullptr,
                        const AnsiCodec& codec = AnsiCodec::system());
    // The source keeps a reference to its codec: a temporary one would be gone before the first line.
    LineSource(const std::filesystem::path& path, const std::atomic<bool>* cancel, AnsiCodec&& codec) = delete;
    // The lines of a file its writer holds, read through the folder it holds (platform::MappedFile).
    explicit LineSource(const platform::File& file, const std::atomic<bool>* cancel = nullptr,
                        const AnsiCodec& codec = AnsiCodec::system());
    LineSource(const platform::File& file, const std::atomic<bool>* cancel, AnsiCodec&& codec) = delete;
    // The lines of generated text, for the file at path. Such a source is read with nextRun()
    // alone (nextVerbatim() finds no stretch in it): it has no text to point into.
    LineSource(std::unique_ptr<LineGenerator> generator, const std::filesystem::path& path,
               const std::atomic<bool>* cancel = nullptr, const AnsiCodec& codec = AnsiCodec::system());
    LineSource(std::unique_ptr<LineGenerator> generator, const std::filesystem::path& path,
               const std::atomic<bool>* cancel, AnsiCodec&& codec) = delete;
    ~LineSource();

    // The next run of lines: a line of at most kPieceSize bytes comes whole (endsLine set), a longer
    // one in pieces of kPieceSize, its last piece with endsLine. A file's lines come once each;
    // generated text may come as runs of the same line or the same piece many times over. False at
    // the end. Throws Cancelled when the run was asked to stop.
    bool nextRun(LineRun& run);
    // Whether the lines are generated (read with nextRun() alone).
    bool generated() const noexcept { return m_generator != nullptr; }

    // The next line, or false at the end. Throws Cancelled when the run was asked to stop.
    bool next(std::string_view& line);
    // The next stretch of text that a reader writing each line followed by CR LF copies unchanged,
    // for such a reader to take whole instead of line by line: at most maxBytes, every CR in it
    // followed by an LF and every LF preceded by a CR, and with asciiOnly no byte above 0x7F. It may
    // end inside a line, never inside a CR LF: next() then reads the rest of that line, which keeps
    // that reader's output the same. It never takes the last byte of the text, so the last line
    // comes from next(). False when no such stretch starts here.
    bool nextVerbatim(std::string_view& text, std::size_t maxBytes, bool asciiOnly);
    // Reads from the first line again.
    void rewind();
    // Called now and then while the lines are read: the bytes of the text read so far and the
    // text's size (what a conversion has done, for its progress display).
    using Progress = std::function<void(std::uint64_t done, std::uint64_t total)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Throws Cancelled when the run was asked to stop, and fails when the text changed under the
    // reader: for readers that work on lines read earlier.
    void checkCancel() const;
    // Fails when another process cut the text short while it was read: what was read may then be
    // zeros, not the text. A reader that has read every line still asks, before it keeps its result.
    void checkText() const;

    const AnsiCodec& codec() const noexcept { return m_codec; }
    const std::filesystem::path& path() const noexcept { return m_path; }
    // Size of the text in bytes (without a byte-order mark).
    std::uint64_t textSize() const noexcept { return m_generator ? m_generator->size() : m_text.size(); }
    // The whole text, for readers that check where a line of it lies.
    std::string_view text() const noexcept { return m_text; }

    // Hands a line to fn in pieces of at most pieceSize bytes, letting go of the memory behind
    // each piece: a single line of hundreds of megabytes never stays resident as a whole.
    void forEachPiece(std::string_view line, std::size_t pieceSize, const std::function<void(std::string_view)>& fn);

    static constexpr std::size_t kPieceSize = 1 << 20;

    // Lets go of the memory behind text, a part of this source's text: for readers that keep
    // lines and come back to them, so that the second pass does not keep the file resident.
    void release(std::string_view text) const noexcept {
        if (m_map)
            m_map->release(text.data(), text.data() + text.size());
    }

private:
    // The mapped file's text, without its byte-order mark.
    void takeText();
    // Where the text goes on, with what lies behind it let go and a stop looked for; nothing at its end.
    const char* resume();
    // Moves past a line of length bytes and the break that ends it.
    void passLine(std::size_t length);
    // Lets go of the text read so far, in large batches.
    void releaseBehind(const char* position);

    void reportProgress(const char* position) const {
        if (m_progress)
            m_progress(std::uint64_t(position - m_text.data()), m_text.size());
    }

    std::filesystem::path m_path;
    std::unique_ptr<LineGenerator> m_generator;
    std::uint64_t m_generatedDone = 0;
    std::uint64_t m_reportedAt = 0;
    const std::atomic<bool>* m_cancel;
    Progress m_progress;
    const AnsiCodec& m_codec;
    std::optional<platform::MappedFile> m_map;
    std::string_view m_text;
    std::size_t m_pos = 0;
    const char* m_releaseMark = m_text.data();
};

} // namespace padwright
