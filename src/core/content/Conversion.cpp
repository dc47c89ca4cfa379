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
namespace {

constexpr ConversionEntry kConversions[] = {
    {".pdf", Conversion::PDF, "PDF", ConvertToPDF},      {".doc", Conversion::DOC, "DOC", ConvertToWord},
    {".docx", Conversion::DOCX, "DOCX", ConvertToWord},  {".xls", Conversion::XLS, "XLS", ConvertToExcel},
    {".xlsx", Conversion::XLSX, "XLSX", ConvertToExcel}, {".rtf", Conversion::RTF, "RTF", ConvertToRTF},
    {".json", Conversion::JSON, "JSON", ConvertToJSON},  {".zip", Conversion::ZIP, "ZIP", ConvertToZIP},
};

} // namespace

std::span<const ConversionEntry> Conversions() {
    return kConversions;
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
    for (const ConversionEntry& entry : kConversions)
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
    entry->convert(lines, path, options);
}

} // namespace padwright
