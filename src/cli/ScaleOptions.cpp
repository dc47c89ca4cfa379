#include "ScaleOptions.h"

#include <charconv>

namespace padwright::cli {

Shard ParseShardArgument(const std::string& text) {
    Shard shard;
    const std::size_t slash = text.find('/');
    const auto number = [](const char* first, const char* last, std::size_t& value) {
        const auto [ptr, ec] = std::from_chars(first, last, value);
        return first != last && ec == std::errc() && ptr == last;
    };
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (slash == std::string::npos || !number(begin, begin + slash, shard.index) ||
        !number(begin + slash + 1, end, shard.count) || shard.index < 1 || shard.index > shard.count)
        throw UsageError{"invalid --shard \"" + text + "\" (K/N: the K-th of N parts, 1 <= K <= N)"};
    return shard;
}

} // namespace padwright::cli
