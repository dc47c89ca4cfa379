#pragma once

#include "ContentWriter.h"

#include <filesystem>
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
};

// Appends a path separator unless the text already ends in one.
std::string NormaliseFolder(std::string_view folderText);

// Normalises the folder text, creates the folder with its parents and probes it.
TargetFolder PrepareTargetFolder(std::string_view folderText);

// True for a list line that holds nothing but characters with codes up to 32.
bool IsBlankLine(std::string_view line);

// Writes one generated file: picks the unique name, creates it, writes the filler text, closes it
// and converts it where its extension and switch ask for that. Returns the path written.
// With folder (the run's target folder, with its separator, that name starts with) the rest of the
// name is a list line that must stay inside that folder (NameInFolder); its sub-folders are made.
std::filesystem::path GenerateFile(std::string_view name, const ContentSettings& settings,
                                   const ConvertOptions& options, const RunControl& control = {},
                                   std::string_view folder = {});

} // namespace padwright
