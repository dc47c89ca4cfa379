#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace padwright {

// A file-name formula is a name in which one kind of wildcard character stands for a series:
//   "*" a..z, "$" 0..999, "%" the vowels aeiou, "&" the 21 consonants, "#" the digits 0..9.
// When several kinds occur, only the first of them in the order below is expanded; the others
// stay in the names as ordinary characters.
inline constexpr std::string_view kFormulaWildcards = "*$%&#";

// What the formula window shows when a formula holds no wildcard at all.
inline constexpr const char* kNoWildcardCaption = "Warning";
inline constexpr const char* kNoWildcardMessage = "No special char used!";

// The number of occurrences of a character in a text; 0 for an empty text.
std::size_t CountChar(std::string_view text, char character);

// The wildcard a formula expands, or '\0' when it holds none.
char FormulaWildcard(std::string_view formula);

// The values a wildcard stands for, in the order the names are produced. Empty for any other character.
std::vector<std::string> WildcardValues(char wildcard);

// The names of a formula, in order: every occurrence of the expanded wildcard replaced by the same
// value. Empty when the formula holds no wildcard (an empty formula included). Works on UTF-8 text:
// the wildcards are ASCII and never part of a longer character.
std::vector<std::string> ExpandFormula(std::string_view formula);

} // namespace padwright
