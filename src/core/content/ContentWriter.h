#pragma once

#include "Conversion.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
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

// The size text of the window: a whole signed decimal number, anything else gives 0.
std::int64_t ParseSize(std::string_view text);

// The first character of a UTF-8 text (a whole code point); empty for an empty text.
std::string_view FirstCharacter(std::string_view utf8);

// The length of the unit the filler repeats, counted as size counts: 1 for a character, the line
// and its break for a line.
std::int64_t FillerUnitLength(const ContentSettings& settings);

// Number of bytes WriteFillerText writes for these settings (without a byte-order mark).
std::uint64_t FillerByteCount(const ContentSettings& settings, const AnsiCodec& codec);

// Writes the filler text of the settings into a freshly created file, in the ANSI code page.
// Memory stays bounded whatever the size: one pattern buffer is written again and again.
void WriteFillerText(platform::File& file, const ContentSettings& settings, const RunControl& control,
                     const AnsiCodec& codec);

// The lines of the filler text WriteFillerText writes for the settings, as a LineSource reads them
// from its file, made on the fly. Nothing where the filler's character or line holds a CR or an LF
// of its own.
std::unique_ptr<LineGenerator> FillerLines(const ContentSettings& settings, const AnsiCodec& codec);

// The conversion of a written file that its extension and switch ask for (ConvertIfAsked), told to
// the control: converting() when it begins, then its progress. Returns whether it converted the file.
bool ConvertWrittenText(platform::File& file, const ConversionSwitches& switches, const ConvertOptions& options,
                        const RunControl& control);

// Whether the converter of the file's type (where its switch is on) reads its lines in one pass,
// in runs: it can then take the filler made on the fly (FillerLines) instead of reading it back
// from the file.
bool TakesGeneratedLines(const std::filesystem::path& path, const ConversionSwitches& switches);

// Writes the document of filler (FillerLines) into the file at path, told to the control as
// ConvertWrittenText tells it; the filler is made as the converter reads it, never read from a
// file. For a type that TakesGeneratedLines.
void ConvertGeneratedText(const std::filesystem::path& path, std::unique_ptr<LineGenerator> filler,
                          const ConvertOptions& options, const RunControl& control);

// Writes one generated file into a file just created for it ("save file"): the filler text in the
// system's code page, then the conversion its extension and switch ask for (for a converter that
// takes the filler as it is made, the document straight away, and the text only if it fails). The
// file is closed on every path and stays the caller's: afterwards it is the finished file, reached
// through the folder it holds, for the caller to remove should it go again. With exactSize set, the
// finished file is exactly size bytes (WriteExactSize). Returns the size of the finished file.
std::uint64_t DosyaKaydet(platform::File& file, const ContentSettings& settings, const ConvertOptions& options,
                          const RunControl& control = {});

} // namespace padwright
