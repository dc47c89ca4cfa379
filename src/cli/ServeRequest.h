#pragma once

#include "CliOptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace padwright::cli {

// A request that padwright-cli serve refuses: the HTTP status and a one-line reason.
struct ServeRefusal {
    int status;
    std::string reason;
};

// The file a request asks for.
struct ServeRequest {
    CliOptions options; // one name, the content options of the query
    std::string etag;   // "\"...\"": a hash of the name, the query and the time stamp of the files
};

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The file of "/NAME?size=10MB&line=...": the name (decoded) a plain file name, the query's keys those of
// the content options (size, char, line, random, seed, compressibility, exact, dpi, no-convert), each
// once; a switch takes 1, true or nothing, or 0 or false. A size above maxSize is refused with 413;
// anything else that does not parse with 400.
ServeRequest ParseServeRequest(std::string_view path, const QueryPairs& query, std::int64_t maxSize,
                               std::int64_t timeStamp);

// One byte range of a file of size bytes.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
// The range a Range header asks for: nothing when it is not one range of bytes (the whole file is
// sent then); throws ServeRefusal 416 for a range that lies past the end.
std::optional<ByteRange> ParseRange(std::string_view header, std::uint64_t size);

} // namespace padwright::cli
