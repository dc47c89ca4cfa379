#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace padwright {

class LineSource;

// The eight document types a plain file can become, in the order they are matched.
enum class Conversion { PDF, DOC, DOCX, XLS, XLSX, RTF, JSON, ZIP };
inline constexpr std::size_t kConversionCount = 8;

// One switch per conversion, indexed by Conversion; all on by default, like the window's boxes.
struct ConversionSwitches {
    std::array<bool, kConversionCount> on{true, true, true, true, true, true, true, true};
    bool& operator[](Conversion c) { return on[std::size_t(c)]; }
    bool operator[](Conversion c) const { return on[std::size_t(c)]; }
    static ConversionSwitches none() { return ConversionSwitches{{}}; }
};

struct ConvertOptions {
    // Dots per inch of the canvas a PDF page is drawn on (the screen's, in the window).
    int pdfDpi = 96;
};

// A converter replaces the plain file at path by a document made from its lines.
using Converter = void (*)(LineSource& lines, const std::filesystem::path& path, const ConvertOptions& options);

struct ConversionEntry {
    std::string_view extension; // lower case, with the dot
    Conversion conversion;
    std::string_view label; // the caption of the window's box
    Converter convert;
};

// The dispatch table, in matching order.
std::span<const ConversionEntry> Conversions();

// The extension of a file name: from its last "." after the last separator, letters A to Z lowered.
std::string LowerExtension(std::string_view fileName);

// The entry whose extension the file name has, or null.
const ConversionEntry* FindConversion(std::string_view fileName);

// Step after writing: when the name's extension has a conversion and its switch is on,
// reads the file back as lines and converts it in place.
void ConvertIfAsked(const std::filesystem::path& path, const ConversionSwitches& switches,
                    const ConvertOptions& options, const std::atomic<bool>* cancel = nullptr);

} // namespace padwright
