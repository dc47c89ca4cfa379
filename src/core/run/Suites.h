#pragma once

#include "GenerationRun.h"
#include "Manifest.h"
#include "content/FileFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace padwright {

// One file of a test suite.
struct SuiteFile {
    std::string name;               // inside the folder: "pdf/limit+1.pdf"
    std::int64_t size = 0;          // its text size, or with exact its finished size
    bool exact = false;             // the size is the finished file's
    bool plain = false;             // written as it is, not converted: the empty file of a type
    bool invalid = false;           // no valid file of its type: rejected whatever its size
    std::string why;                // what it tests
    Damage damage{};                // made to the finished file
    const FileFormat* as = nullptr; // the type of its content, where that is not its name's
    std::string encryption{};       // the method it is encrypted by with the suite's password; empty: none
};

// The files an upload limit of `limit` bytes is tested with, for each type: at the limit minus one,
// at the limit and at the limit plus one byte ("pdf/limit-1.pdf" ...), exactly; a type whose files
// come in whole blocks takes the nearest sizes it can on each side instead, named by them
// ("doc/limit-512.doc"); one that takes no padding (.bz2) cannot come to a size and has none of
// these. Then an empty file and the smallest valid file of the type, one cut at half
// ("pdf/truncated.pdf"), one whose content is of another type ("pdf/as-zip.pdf") and, where the type
// takes a password, one encrypted by its first method ("pdf/encrypted.pdf").
std::vector<SuiteFile> UploadSuite(std::int64_t limit, const std::vector<const FileFormat*>& types);

// The names a file-handling system must survive, each in a small plain file: Unicode forms,
// direction overrides, zero-width and white-space characters, emoji, names at the length limit,
// names reserved on Windows, shell and markup characters, very long paths and deep folders.
// pathRoom: the bytes a path inside the folder may take before its full path reaches the system's
// limit.
std::vector<SuiteFile> NamesSuite(std::size_t pathRoom);

// What a suite wrote.
struct SuiteOutcome {
    Manifest manifest; // each file with its expect, upload (upload suites) and why; refused names listed
    std::vector<std::filesystem::path> written;
    std::optional<Error> failure; // a file that could not be written (not a name the system refused)
    bool stopped = false;
};

// Writes the files of a suite into folder (each name unique as always), with content (its size and
// exactness taken from each file, and its password for the files encrypted) and up to jobs files at
// once; a file with a damage, another type's content or an encryption is a run of its own. With namesAlone each file is
// a run of its own, so that a name the system refuses is listed in the manifest's refused list and the others are
// written. The manifest gives each file's expect (what a reader does with it: "refused" for an invalid one), its upload
// (where limit is above 0: "accept" for a valid file of at most limit bytes, else "reject") and why. Stops when stop is
// set.
SuiteOutcome RunSuite(const std::vector<SuiteFile>& files, const std::string& folder, const ContentSettings& content,
                      const ConvertOptions& convert, unsigned jobs, bool namesAlone, std::int64_t limit,
                      std::vector<std::pair<std::string, std::string>> settings, const std::atomic<bool>* stop);

} // namespace padwright
