#pragma once

#include "ConvertOptions.h"
#include "FileFormat.h"

#include <atomic>
#include <filesystem>

namespace padwright {

// Converts the plain file at path in place into a document of the type format: reads it back as
// lines, which the progress is told of.
void ConvertTextFile(const FileFormat& format, const std::filesystem::path& path, const ConvertOptions& options,
                     const std::atomic<bool>* cancel = nullptr, const ConversionProgress& progress = {});

} // namespace padwright
