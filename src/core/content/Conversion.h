#pragma once

#include "ConvertOptions.h"
#include "FileFormat.h"

#include <atomic>
#include <filesystem>
#include <string>

namespace padwright {

namespace platform {
class File;
}

// Converts the plain file at path in place into a document of the type format: reads it back as
// lines, which the progress is told of.
void ConvertTextFile(const FileFormat& format, const std::filesystem::path& path, const ConvertOptions& options,
                     const std::atomic<bool>* cancel = nullptr, const ConversionProgress& progress = {});
// The same for a file its writer holds: the text is read through it, and the document is made in
// the folder it holds and takes its name there once complete, never by its path; afterwards file
// is the document. A document whose text was cut short under it is not kept.
void ConvertTextFile(const FileFormat& format, platform::File& file, const ConvertOptions& options,
                     const std::atomic<bool>* cancel = nullptr, const ConversionProgress& progress = {});

// The name of the file in UTF-8: a name that is not UTF-8 is read in the system's 8-bit code page
// (Windows-1252 off Windows).
std::string FileNameUtf8(const std::filesystem::path& path);
// That name without its last extension, for a document's title.
std::string FileStemUtf8(const std::filesystem::path& path);

} // namespace padwright
