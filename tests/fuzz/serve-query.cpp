// The request parser of padwright-cli serve: the input is a path, a query of key=value pairs separated
// by "&", and a Range header, on three lines.
#include "ServeRequest.h"

#include <cstdint>
#include <cstdlib>

// The split into three lines is done by hand, and what is checked are bounds on the parsed values
// and the status codes of a refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // Takes one line off the front of `rest`. Without a newline left it returns the remainder, and
    // later calls return an empty view, so short inputs still reach both parsers.
    auto line = [&rest] {
        const std::size_t end = rest.find('\n');
        const std::string_view out = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return out;
    };
    // Declarators are initialised from left to right, so the three calls yield path, query and
    // range in that order.
    const std::string_view path = line(), query = line(), range = line();
    padwright::cli::QueryPairs pairs;
    for (std::string_view q = query; !q.empty();) {
        const std::size_t amp = q.find('&');
        const std::string_view pair = q.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // Splits at the first "=": "a=b=c" becomes "a" and "b=c", while "a" and "a=" both get an
        // empty value.
        pairs.emplace_back(pair.substr(0, eq), eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    }
    constexpr std::int64_t kMax = 1 << 20;
    try {
        const padwright::cli::ServeRequest request = padwright::cli::ParseServeRequest(path, pairs, kMax, 0);
        if (request.options.names.size() != 1 || request.options.content.size > kMax || request.etag.size() != 34)
            std::abort();
    } catch (const padwright::cli::ServeRefusal& refusal) {
        if (refusal.status != 400 && refusal.status != 413)
            std::abort();
    }
    try {
        // An empty input gives a file of 0 bytes, and 8192 bytes give 8192000.
        const std::uint64_t fileSize = size * 1000;
        if (const auto r = padwright::cli::ParseRange(range, fileSize))
            if (r->length == 0 || r->offset + r->length > fileSize)
                std::abort();
    } catch (const padwright::cli::ServeRefusal& refusal) {
        if (refusal.status != 416)
            std::abort();
    }
    return 0;
}
