// The file-name formula of the formula window and --formula.
#include "names/Formula.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0; // a thousand names of the formula's length each: keep a run quick
    const std::string_view formula(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> names = padwright::ExpandFormula(formula);
    const char wildcard = padwright::FormulaWildcard(formula);
    if (wildcard == '\0') {
        if (!names.empty())
            std::abort();
        return 0;
    }
    if (names.size() != padwright::WildcardValues(wildcard).size())
        std::abort();
    // Every occurrence of the expanded wildcard is replaced; the other characters stay.
    for (const std::string& name : names)
        if (padwright::CountChar(name, wildcard) != 0 ||
            name.size() < formula.size() - padwright::CountChar(formula, wildcard))
            std::abort();
    return 0;
}
