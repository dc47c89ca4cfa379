#include "LimitPlan.h"

#include "formats/FormatTable.h"
#include "names/SizePlan.h"

namespace padwright {
const FormatLimits* FormatLimitsOf(std::string_view name) {
    const FileFormat* format = FindFormat(name);
    return format && format->limits.rows > 0 ? &format->limits : nullptr;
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
