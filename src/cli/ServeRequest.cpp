/*
 * Turns the path and query of a request into an argument list for ParseArguments, so a query is
 * checked by the command line's own rules, and derives the ETag that stands for the answer. A
 * separate function reads a Range header against the size of a body. Neither keeps state between
 * calls, and both refuse by throwing ServeRefusal with the HTTP status to send.
 */
#include "ServeRequest.h"

#include <QCryptographicHash>
#include <algorithm>
#include <charconv>

namespace padwright::cli {
namespace {

struct QueryKey {
    const char* key;
    const char* option;
    bool isSwitch;
};
// A key missing here is refused before ParseArguments runs, so a query cannot reach other options.
// The key and its option may differ, as with exact and --exact-size.
constexpr QueryKey kKeys[] = {
    {"size", "--size", false},       {"char", "--char", false},    {"line", "--line", false},
    {"seed", "--seed", false},       {"random", "--random", true}, {"compressibility", "--compressibility", false},
    {"exact", "--exact-size", true}, {"dpi", "--dpi", false},      {"no-convert", "--no-convert", true},
};

// Both separators are refused on every platform. The length counts bytes, not characters, and
// bytes from 0x80 up pass, so UTF-8 names are accepted.
bool PlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        // Where char is signed, a byte from 0x80 up would be negative and fail the test against
        // 0x20.
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7f || c == '/' || c == '\\';
    });
}

// Digits alone, to the last character: "12a", "+5", an empty text or a value past 64 bits gives
// nothing.
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

ServeRequest ParseServeRequest(std::string_view path, const QueryPairs& query, std::int64_t maxSize,
                               std::int64_t timeStamp) {
    if (path.starts_with('/'))
        path.remove_prefix(1);
    if (!PlainFileName(path))
        throw ServeRefusal{400, "\"" + std::string(path) + "\" is not a plain file name"};
    std::vector<std::string> args;
    std::vector<std::string_view> seen;
    QueryPairs canonical;
    for (const auto& pair : query) {
        const std::string& key = pair.first;
        const std::string& value = pair.second;
        const auto known =
            std::find_if(std::begin(kKeys), std::end(kKeys), [&](const QueryKey& k) { return key == k.key; });
        if (known == std::end(kKeys))
            throw ServeRefusal{400, "unknown query parameter \"" + key + "\""};
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            throw ServeRefusal{400, "query parameter \"" + key + "\" given twice"};
        seen.push_back(known->key);
        // A switch that is off is kept too, so random=0 and no random at all get different tags.
        canonical.emplace_back(key, value);
        if (!known->isSwitch) {
            args.insert(args.end(), {known->option, value});
        } else if (value.empty() || value == "1" || value == "true") {
            args.emplace_back(known->option);
        } else if (value != "0" && value != "false") {
            throw ServeRefusal{400, "query parameter \"" + key + "\" takes 1 or 0, not \"" + value + "\""};
        }
    }
    // After "--" a name that begins with a dash is read as a name, not an option.
    args.insert(args.end(), {"--", std::string(path)});
    ServeRequest request;
    try {
        request.options = ParseArguments(args, [](const std::string&) -> std::string { return {}; });
    } catch (const UsageError& e) {
        std::string reason = e.message;
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        throw ServeRefusal{400, reason};
    }
    if (request.options.content.size > maxSize)
        throw ServeRefusal{413, "size " + std::to_string(request.options.content.size) + " is above the limit of " +
                                    std::to_string(maxSize) + " bytes"};
    // Sorted, so that the order of the parameters does not change the tag.
    std::sort(canonical.begin(), canonical.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::fromStdString(VersionText()));
    hash.addData(QByteArray::fromStdString(std::to_string(timeStamp)));
    // The zero byte ends the name, which cannot contain one itself, so name and query do not run
    // together.
    hash.addData(QByteArrayView(path.data(), qsizetype(path.size())).toByteArray() + '\0');
    for (const auto& [key, value] : canonical)
        hash.addData(QByteArray::fromStdString(key + '=' + value + '\0'));
    request.etag = "\"" + hash.result().toHex().left(32).toStdString() + "\"";
    return request;
}

std::optional<ByteRange> ParseRange(std::string_view header, std::uint64_t size) {
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit) || header.find(',') != std::string_view::npos)
        return std::nullopt;
    header.remove_prefix(unit.size());
    const std::size_t dash = header.find('-');
    if (dash == std::string_view::npos)
        return std::nullopt;
    const std::string_view first = header.substr(0, dash), last = header.substr(dash + 1);
    // "bytes=-500" of a 200-byte file gives offset 0 and length 200.
    if (first.empty()) { // the last n bytes
        const std::optional<std::uint64_t> n = Number(last);
        if (!n)
            return std::nullopt;
        if (*n == 0 || size == 0)
            throw ServeRefusal{416, "the range lies past the end of the file"};
        const std::uint64_t length = std::min(*n, size);
        return ByteRange{size - length, length};
    }
    const std::optional<std::uint64_t> from = Number(first);
    const std::optional<std::uint64_t> to = last.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : Number(last);
    if (!from || !to)
        return std::nullopt;
    // Tested before the order of the ends: "bytes=900-100" of 500 bytes is a 416, not an ignored
    // header.
    if (*from >= size)
        throw ServeRefusal{416, "the range lies past the end of the file"};
    if (*to < *from)
        return std::nullopt;
    // The last position is inclusive: "bytes=10-99" of 50 bytes gives min(99, 49) - 10 + 1 = 40.
    // The size is above from here, so size - 1 cannot wrap.
    return ByteRange{*from, std::min(*to, size - 1) - *from + 1};
}

} // namespace padwright::cli
