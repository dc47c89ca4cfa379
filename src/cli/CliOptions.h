#pragma once

#include "CommandLine.h"
#include "content/ContentWriter.h"
#include "online/Upload.h"
#include "run/NameRecords.h"
#include "run/Shard.h"
#include "text/Ansi.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace padwright::cli {

// Where the files go besides the folder: one of standard output, a tar stream, an upload.
struct StreamOptions {
    bool toStandardOutput = false; // the one file on standard output
    std::string tar;               // the batch as one tar stream into this file, "-" standard output
    online::UploadSettings upload; // each file uploaded; no url: none
    bool any() const { return toStandardOutput || !tar.empty() || !upload.url.empty(); }
    bool takesStandardOutput() const { return toStandardOutput || tar == "-"; }
};

struct CliOptions {
    // In the order they were given; with a size plan (--sizes, --around) once per size, each with its
    // size; with --limits the files of each name's limits, each with its size, mode and side.
    NameRecords names;
    std::string folder = ".";
    bool folderGiven = false; // with a stream, the files are kept in the folder too
    StreamOptions stream;
    ContentSettings content;
    ConvertOptions convert;
    unsigned jobs = 0;       // files written at once; 0: one per processor core
    bool printNames = false; // print the names a run would write, write nothing
    bool help = false;
    bool version = false;
    bool strict = false;               // refuse --char or --line text the code page lacks
    std::string manifest;              // the manifest to write when the run ends, or empty
    bool hash = false;                 // print the SHA-256 of each file
    bool json = false;                 // print one JSON object per file and one for the run
    bool nullSeparated = false;        // end each printed path with NUL
    std::vector<std::string> warnings; // for standard error, without the program's name
    Shard shard;                       // --shard: the part of the names this machine writes
    std::string planSha256;            // --plan: the SHA-256 of the plan's text, which the manifest records
};

// The text of a name-list file, decoded as the window's "Open..." decodes it; "-" reads standard input.
// Fails with padwright::Error when the file cannot be read or decoded.
std::string ReadNameListArgument(const std::string& path);
using ListReader = std::function<std::string(const std::string& path)>;

// Parses the arguments (without the program name) in the usual forms: "--size 10", "--size=10",
// "-s 10", "-s10", "--" ending the options. Names come from NAME arguments, --formula and --list,
// joined in the order they are given. --char and --line are checked against codec, the code page
// the files are written in. Throws UsageError; readList's errors pass through.
CliOptions ParseArguments(const std::vector<std::string>& args, const ListReader& readList = ReadNameListArgument,
                          const AnsiCodec& codec = AnsiCodec::system());

// The characters of a UTF-8 text that codec cannot write as themselves, each once, in order.
std::vector<std::string> CharactersMissingFrom(const AnsiCodec& codec, const std::string& utf8);

// "10MB-1,10MB,10MB+1": sizes, each with an optional number of bytes (or a size) added or taken
// away. Throws UsageError.
std::vector<std::int64_t> ParseSizeList(const std::string& text);

// "1024", "10MB", "1GiB" ...: KB/MB/GB and KiB/MiB/GiB are 1024-based. Throws UsageError.
std::int64_t ParseSizeArgument(const std::string& text);

std::string UsageText();
// The answer to --version: the name and version, then the copyright and licence.
std::string VersionText();

} // namespace padwright::cli
