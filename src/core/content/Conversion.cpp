#include "Conversion.h"

#include "JsonConversion.h"
#include "LineSource.h"
#include "PdfRendering.h"
#include "RtfConversion.h"
#include "ZipPackaging.h"
#include "office/OfficeConversion.h"
#include "platform/Platform.h"
#include "text/Paths.h"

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

std::string LowerExtension(std::string_view fileName) {
    const std::size_t sep = fileName.find_last_of(platform::PathSeparators());
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
        return {};
    std::string ext(fileName.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

const ConversionEntry* FindConversion(std::string_view fileName) {
    const std::string ext = LowerExtension(fileName);
    for (const ConversionEntry& entry : kConversionTable)
        if (entry.extension == ext)
            return &entry;
    return nullptr;
}

void ConvertIfAsked(const std::filesystem::path& path, const ConversionSwitches& switches,
                    const ConvertOptions& options, const std::atomic<bool>* cancel) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path));
    if (!entry || !switches[entry->conversion])
        return;
    LineSource lines(path, cancel);
    ConverterFor(entry->conversion)(lines, path, options);
}

} // namespace padwright
