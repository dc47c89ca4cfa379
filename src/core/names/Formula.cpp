#include "Formula.h"

#include <algorithm>

namespace padwright {

std::size_t CountChar(std::string_view text, char character) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), character));
}

char FormulaWildcard(std::string_view formula) {
    for (const char wildcard : kFormulaWildcards) {
        if (CountChar(formula, wildcard) > 0)
            return wildcard;
    }
    return '\0';
}

std::vector<std::string> WildcardValues(char wildcard) {
    std::vector<std::string> values;
    const auto letters = [&values](std::string_view set) {
        for (const char c : set)
            values.emplace_back(1, c);
    };
    switch (wildcard) {
    case '*':
        letters("abcdefghijklmnopqrstuvwxyz");
        break;
    case '$':
        values.reserve(1000);
        for (int n = 0; n <= 999; ++n)
            values.push_back(std::to_string(n));
        break;
    case '%':
        letters("aeiou");
        break;
    case '&':
        letters("bcdfghjklmnpqrstvwxyz");
        break;
    case '#':
        letters("0123456789");
        break;
    default:
        break;
    }
    return values;
}

std::vector<std::string> ExpandFormula(std::string_view formula) {
    const char wildcard = FormulaWildcard(formula);
    std::vector<std::string> names;
    if (wildcard == '\0')
        return names;
    const std::vector<std::string> values = WildcardValues(wildcard);
    names.reserve(values.size());
    for (const std::string& value : values) {
        std::string name;
        name.reserve(formula.size() + CountChar(formula, wildcard) * value.size());
        for (const char c : formula) {
            if (c == wildcard)
                name += value;
            else
                name += c;
        }
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace padwright
