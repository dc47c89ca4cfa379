#include "LimitPlan.h"

#include "content/Conversion.h"
#include "names/SizePlan.h"

namespace padwright {
namespace {

// A workbook's sheet: an Excel 97-2003 one, and one of the XML workbook.
constexpr FormatLimits kWorkbook97{65536, 32767};
constexpr FormatLimits kXmlWorkbook{1048576, 32767};

} // namespace

const FormatLimits* FormatLimitsOf(std::string_view name) {
    const ConversionEntry* entry = FindConversion(name);
    if (!entry)
        return nullptr;
    switch (entry->conversion) {
    case Conversion::XLS:
        return &kWorkbook97;
    case Conversion::XLSX:
        return &kXmlWorkbook;
    default:
        return nullptr;
    }
}

std::vector<LimitFile> LimitFiles(std::string_view name) {
    std::vector<LimitFile> files;
    const FormatLimits* limits = FormatLimitsOf(name);
    if (!limits)
        return files;
    for (const std::int64_t rows : {limits->rows - 1, limits->rows, limits->rows + 1})
        files.push_back(
            {TaggedName(name, std::to_string(rows) + "-lines"), ContentMode::Lines, rows, rows > limits->rows});
    for (const std::int64_t chars : {limits->cellCharacters, limits->cellCharacters + 1})
        files.push_back({TaggedName(name, std::to_string(chars) + "-chars"), ContentMode::Char, chars,
                         chars > limits->cellCharacters});
    return files;
}

} // namespace padwright
