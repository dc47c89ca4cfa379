#pragma once

#include "platform/File.h"

#include <functional>
#include <string>
#include <string_view>

namespace padwright {

// True when an entry stands under the name that a new file cannot take: a file, or a symbolic link
// that leads nowhere. A folder (or a link to one) does not count.
bool FileExists(std::string_view name);

// How many bytes at the end of a file name are its extension, "." included, 0 for none. The number
// of a taken name goes before them, so an extension of two parts (".tar.gz") is kept whole when the
// caller knows it as one.
using ExtensionLength = std::size_t (*)(std::string_view fileName);

// The extension from the last "." after the last separator.
std::size_t LastDotExtensionLength(std::string_view fileName);

// The numbered form of a name: base + " (n)" + extension; n < 2 gives the name itself.
std::string NumberedFileName(std::string_view name, unsigned n, ExtensionLength extension = LastDotExtensionLength);

// The first of name, base (2).ext, base (3).ext ... that `taken` does not claim. The one rule by
// which a run and its dry run number their names.
std::string FirstFreeName(std::string_view name, const std::function<bool(const std::string&)>& taken,
                          ExtensionLength extension = LastDotExtensionLength);

// The path of a name-list line inside folder (given with its trailing separator): folder + the line
// with its "." parts left out and each ".." taking away the part before it, so that the path names
// the file the line means without passing through anything outside. A leading separator stays
// inside the folder. Throws an Error naming folder + line when a ".." would climb out of the folder,
// when the line ends in a separator, "." or ".." (it names no file), or when it holds a NUL, which
// the system would cut the name at (shown as "?").
std::string NameInFolder(std::string_view folder, std::string_view line);

// Picks the unique name of a name-list line inside folder (NameInFolder; opened is the same folder
// held open) and creates the file in one exclusive step: a name taken by someone else between the
// check and the creation moves on to the next number. Never overwrites. Creates the sub-folders the
// line names, and never follows a symbolic link out of the folder.
platform::File CreateUniqueFile(const platform::Folder& opened, std::string_view folder, std::string_view line,
                                ExtensionLength extension = LastDotExtensionLength);

} // namespace padwright
