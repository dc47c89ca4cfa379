#pragma once

#include "ConvertOptions.h"

#include <atomic>
#include <filesystem>
#include <utility>

namespace padwright {

namespace platform {
class File;
}
struct FileFormat;
class LineSource;

// Everything a writer is given besides its lines: no writer reaches for settings or results
// through anything but this.
struct ConversionContext {
    explicit ConversionContext(std::filesystem::path file = {}, const FileFormat* type = nullptr,
                               ConvertOptions convert = {})
        : path(std::move(file)), format(type), options(convert) {}

    // The file the document is made for: its name, and the file that errors name.
    std::filesystem::path path;
    // The type of that file (its row of the format table).
    const FileFormat* format = nullptr;
    // The options, the exact-size layout among them.
    ConvertOptions options;
    // Where the document goes: into this open file, from where it stands, which is left open once
    // the document is complete or abandoned. Without one, into a new file beside path that is
    // renamed over it once complete.
    platform::File* output = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    ConversionProgress progress;

    // The open file that a document for target goes into, or null for a file beside target.
    platform::File* outputFor(const std::filesystem::path& target) const {
        return output && target == path ? output : nullptr;
    }
};

} // namespace padwright
