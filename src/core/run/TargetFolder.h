#pragma once

#include "platform/File.h"

#include <memory>
#include <string>
#include <string_view>

namespace padwright {

// The result of checking the output folder before a run.
struct TargetFolder {
    enum class Status {
        Ready,        // exists and is writable
        CreateFailed, // creating it failed: message holds the system's reason
        CreateError,  // creating it raised an error: message holds the error's text
        Invalid,      // does not exist after creating it
        NotWritable,  // no file can be created in it
    };
    std::string folder; // the folder text with a trailing separator: what every message shows
    Status status = Status::Ready;
    std::string message;
    // A folder that is Ready, held open from its check on: the run writes into what was checked.
    std::shared_ptr<const platform::Folder> opened;

    // What went wrong, as the first line of a message: the system's reason, "Invalid directory!"
    // or "Cannot write to directory!". Empty when the folder is ready.
    std::string problem() const;
};

// Appends a path separator unless the text already ends in one.
std::string NormaliseFolder(std::string_view folderText);

// Normalises the folder text, creates the folder with its parents and probes it.
TargetFolder PrepareTargetFolder(std::string_view folderText);

} // namespace padwright
