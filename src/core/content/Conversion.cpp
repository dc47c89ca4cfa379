#include "Conversion.h"

#include "JsonConversion.h"
#include "LineSource.h"
#include "PdfRendering.h"
#include "RtfConversion.h"
#include "ZipPackaging.h"
#include "office/OfficeConversion.h"
#include "platform/Platform.h"
#include "text/Paths.h"

#include <algorithm>

namespace padwright {
// The compiler checks that every conversion has its converter.
Converter ConverterFor(Conversion conversion) {
    switch (conversion) {
    case Conversion::PDF:
        return ConvertToPDF;
    case Conversion::DOC:
    case Conversion::DOCX:
        return ConvertToWord;
    case Conversion::XLS:
    case Conversion::XLSX:
        return ConvertToExcel;
    case Conversion::RTF:
        return ConvertToRTF;
    case Conversion::JSON:
        return ConvertToJSON;
    case Conversion::ZIP:
        return ConvertToZIP;
    }
    return nullptr;
}

std::string ConversionExtensionsText() {
    std::string text;
    for (std::size_t i = 0; i < kConversionCount; ++i) {
        if (i > 0)
            text += i + 1 == kConversionCount ? " or " : ", ";
        text += kConversionTable[i].extension;
    }
    return text;
}

namespace {

// From the last "." after the last separator, or empty.
std::string_view ExtensionOf(std::string_view fileName) {
    const std::size_t sep = fileName.find_last_of(platform::PathSeparators());
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
        return {};
    return fileName.substr(dot);
}

char LowerLetter(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

std::string LowerExtension(std::string_view fileName) {
    std::string ext(ExtensionOf(fileName));
    for (char& c : ext)
        c = LowerLetter(c);
    return ext;
}

const ConversionEntry* FindConversion(std::string_view fileName) {
    const std::string_view ext = ExtensionOf(fileName);
    for (const ConversionEntry& entry : kConversionTable)
        if (std::equal(ext.begin(), ext.end(), entry.extension.begin(), entry.extension.end(),
                       [](char a, char lower) { return LowerLetter(a) == lower; }))
            return &entry;
    return nullptr;
}

namespace {

void Convert(LineSource& lines, const ConversionEntry& entry, const ConvertOptions& options,
             const ConversionProgress& progress) {
    lines.setProgress(progress);
    if (progress)
        progress(0, lines.textSize());
    ConverterFor(entry.conversion)(lines, lines.path(), options);
    lines.checkText();
}

} // namespace

void ConvertIfAsked(const std::filesystem::path& path, const ConversionSwitches& switches,
                    const ConvertOptions& options, const std::atomic<bool>* cancel,
                    const ConversionProgress& progress) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path));
    if (!entry || !switches[entry->conversion])
        return;
    LineSource lines(path, cancel);
    Convert(lines, *entry, options, progress);
}

void ConvertIfAsked(platform::File& file, const ConversionSwitches& switches, const ConvertOptions& options,
                    const std::atomic<bool>* cancel, const ConversionProgress& progress) {
    const ConversionEntry* entry = FindConversion(PathUtf8(file.path()));
    if (!entry || !switches[entry->conversion])
        return;
    LineSource lines(file, cancel);
    Convert(lines, *entry, options, progress);
}

} // namespace padwright
