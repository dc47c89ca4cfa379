#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace padwright {

namespace platform {
class File;
}
class LineSource;

// The document types a plain file can become, in the order they are matched.
enum class Conversion { PDF, DOC, DOCX, XLS, XLSX, RTF, JSON, ZIP };

struct ConversionEntry {
    std::string_view extension; // lower case, with the dot
    Conversion conversion;
    std::string_view label; // the caption of the window's box; its object name is "CheckBox" + label
};

// The one table of conversions, in matching order: the window's boxes, the command line's help and
// the default switches are made from it.
inline constexpr ConversionEntry kConversionTable[] = {
    {".pdf", Conversion::PDF, "PDF"},    {".doc", Conversion::DOC, "DOC"},    {".docx", Conversion::DOCX, "DOCX"},
    {".xls", Conversion::XLS, "XLS"},    {".xlsx", Conversion::XLSX, "XLSX"}, {".rtf", Conversion::RTF, "RTF"},
    {".json", Conversion::JSON, "JSON"}, {".zip", Conversion::ZIP, "ZIP"},
};
inline constexpr std::size_t kConversionCount = std::size(kConversionTable);

constexpr bool RowsFollowTheEnum() {
    for (std::size_t i = 0; i < kConversionCount; ++i)
        if (std::size_t(kConversionTable[i].conversion) != i)
            return false;
    return true;
}
static_assert(RowsFollowTheEnum(), "each row of the conversion table stands at its enum value");

// One switch per conversion, indexed by Conversion; all on by default, like the window's boxes.
struct ConversionSwitches {
    std::array<bool, kConversionCount> on = all(true);
    bool& operator[](Conversion c) { return on[std::size_t(c)]; }
    bool operator[](Conversion c) const { return on[std::size_t(c)]; }
    static ConversionSwitches none() { return ConversionSwitches{all(false)}; }

private:
    static constexpr std::array<bool, kConversionCount> all(bool value) {
        std::array<bool, kConversionCount> a{};
        a.fill(value);
        return a;
    }
};

struct ConvertOptions {
    // Dots per inch of the canvas a PDF page is drawn on (the screen's, in the window).
    int pdfDpi = 96;
    // The layout of a document written to an exact size, whose size follows its text: entries
    // stored instead of compressed.
    bool exactLayout = false;
    // The size the finished document must have (in that layout): a converter that can pad its
    // document fills it up to this size, and fails when its content alone is larger.
    std::optional<std::uint64_t> exactSize;
};

// A converter replaces the plain file at path by a document made from its lines.
using Converter = void (*)(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options);

// The converter of a conversion.
Converter ConverterFor(Conversion conversion);

// The conversion table.
inline std::span<const ConversionEntry> Conversions() {
    return kConversionTable;
}

// The extensions of the table as a user reads them: ".pdf, .doc, ... or .zip".
std::string ConversionExtensionsText();

// The extension of a file name: from its last "." after the last separator, letters A to Z lowered.
std::string LowerExtension(std::string_view fileName);

// The entry whose extension the file name has, or null.
const ConversionEntry* FindConversion(std::string_view fileName);

// Called now and then while a conversion reads its text: the bytes read so far and the text's
// size. A converter that reads the text more than once starts again from 0 on each pass.
using ConversionProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Step after writing: when the name's extension has a conversion and its switch is on,
// reads the file back as lines and converts it in place.
void ConvertIfAsked(const std::filesystem::path& path, const ConversionSwitches& switches,
                    const ConvertOptions& options, const std::atomic<bool>* cancel = nullptr,
                    const ConversionProgress& progress = {});
// The same for a file its writer holds: read, and replaced by its document, through it
// (LineSource::file()); afterwards file is the document.
void ConvertIfAsked(platform::File& file, const ConversionSwitches& switches, const ConvertOptions& options,
                    const std::atomic<bool>* cancel = nullptr, const ConversionProgress& progress = {});

} // namespace padwright
