#pragma once

#include "ConvertOptions.h"
#include "Damage.h"
#include "FileFormat.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace padwright {

namespace platform {
class File;
}
class AnsiCodec;
class LineGenerator;

enum class ContentMode { Char, Lines };

// Seeded random text in place of the character or the line: lines of printable characters,
// each ended by CR LF, mixed with lines of the repeated character so that zlib at level 6
// removes about `compressibility` percent of the text. Sizes follow the rules of Lines mode.
struct RandomTextSettings {
    bool enabled = false;
    std::uint64_t seed = 0;
    int compressibility = 0;      // 0 to 100
    std::uint64_t lineLength = 0; // characters before each CR LF; 0 gives 80
};

// What one generated file holds; the window's defaults.
struct ContentSettings {
    std::int64_t size = 0;
    ContentMode mode = ContentMode::Char;
    std::string character = "A";       // UTF-8; its first character fills Char mode, "0" when empty
    std::string line = "Hello World!"; // UTF-8, taken exactly as typed
    ConversionSwitches convert;
    RandomTextSettings random; // off in the window's defaults
    bool exactSize = false;    // size is the finished file's size, not the text's length
    // The type every file is written as, whatever its name says (--as); null: the type of its name.
    const FileFormat* as = nullptr;
    Damage damage;         // made to each finished file, seeded by random.seed; none in the window's defaults
    Encryption encryption; // of each document, given to its writer; none in the window's defaults
};

// How a long run is watched and stopped from outside.
struct RunControl {
    const std::atomic<bool>* cancel = nullptr;
    // Called now and then while a file is written (bytes written so far and the total to write), and
    // again while it is converted (bytes of its text read so far and the text's size).
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
    // Called once the text is written, when a conversion of it begins.
    std::function<void()> converting;
};

// The type the file of that name is written as: the one its settings give every file, else the type
// of its name where its switch is on; null for a plain text.
const FileFormat* WrittenFormat(const FileFormat* named, const ContentSettings& settings);

// The method a file written as that type is encrypted by: the one asked, else the type's own default
// (the first it takes); empty for a file that is not encrypted or of a type that takes no password.
std::string EncryptionMethodOf(const FileFormat* written, const Encryption& encryption);

// The length of the unit the filler repeats, counted as size counts: 1 for a character, the line
// and its break for a line.
std::int64_t FillerUnitLength(const ContentSettings& settings);

// Writes the filler text of the settings into a freshly created file, in the ANSI code page, cut
// off after cap bytes. Memory stays bounded whatever the size: one pattern buffer is written again
// and again.
void WriteFillerText(platform::File& file, const ContentSettings& settings, const RunControl& control,
                     const AnsiCodec& codec, std::uint64_t cap = UINT64_MAX);

// The lines of the filler text WriteFillerText writes for the settings, as a LineSource reads them
// from its file, made on the fly. Nothing where the filler's character or line holds a CR or an LF
// of its own.
std::unique_ptr<LineGenerator> FillerLines(const ContentSettings& settings, const AnsiCodec& codec);

// The filler text WriteFillerText writes for settings of a repeated character or line (not random
// text), read at any offset from one period: a part of a long text costs no pass over the bytes
// before it.
class RepeatedFiller {
public:
    // Nothing for random text.
    static std::optional<RepeatedFiller> of(const ContentSettings& settings, const AnsiCodec& codec);
    // The same text as an archive stores it in its entry (each line followed by CR LF, in UTF-8, no
    // byte order mark). Nothing where codec does not keep the character or line as it is, or where it
    // holds a CR or an LF of its own.
    static std::optional<RepeatedFiller> entryOf(const ContentSettings& settings, const AnsiCodec& codec);
    // The text between before and after, read as one.
    RepeatedFiller framed(std::string_view before, std::string_view after) &&;
    std::uint64_t size() const noexcept { return m_head.size() + m_units + m_tail.size(); }
    // Copies the size bytes from offset on; offset + size is at most size().
    void read(std::uint64_t offset, char* out, std::size_t size) const;

private:
    std::string m_head;        // the byte order mark, if any
    std::string m_block;       // the unit, repeated past a block's length and a unit more
    std::size_t m_unit = 0;    // the unit's length
    std::uint64_t m_units = 0; // the bytes of the repeated units
    std::string m_tail;        // written once after them
};

// The conversion of the written file into a document of the type format (ConvertTextFile), told to
// the control: converting() when it begins, then its progress. Afterwards file is the document.
void ConvertWrittenText(const FileFormat& format, platform::File& file, const ConvertOptions& options,
                        const RunControl& control);

// Writes the document of filler (FillerLines) of the type format for the file at path, told to the
// control as ConvertWrittenText tells it; the filler is made as the converter reads it, never read
// from a file. With output, the document goes into that open file (ConversionContext::output). For a
// type that takes generated lines (FileFormat::takesGeneratedLines).
void ConvertGeneratedText(const FileFormat& format, const std::filesystem::path& path,
                          std::unique_ptr<LineGenerator> filler, const ConvertOptions& options,
                          const RunControl& control, platform::File* output);

} // namespace padwright
