#pragma once

#include "platform/File.h"

#include <string>
#include <string_view>

namespace padwright {

// The first of name, base (2).ext, base (3).ext ... under which no file exists.
// A folder of that name does not count as taken.
std::string MakeUniqueFileName(std::string_view name);

// The numbered form of a name: base + " (n)" + extension; n < 2 gives the name itself.
std::string NumberedFileName(std::string_view name, unsigned n);

// Picks the unique name and creates the file in one exclusive step: a name taken by someone
// else between the check and the creation moves on to the next number. Never overwrites.
platform::File CreateUniqueFile(std::string_view name);

} // namespace padwright
