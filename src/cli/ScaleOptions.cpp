/*
 * Turns the values of --shard and of the plan option into checked structures, with UsageError for
 * wrong text and Error for a plan that cannot be opened.
 */
#include "ScaleOptions.h"

#include "Error.h"
#include "Paths.h"
#include "run/Sha256.h"

#include <QFile>
#include <charconv>

namespace padwright::cli {

Shard ParseShardArgument(const std::string& text) {
    Shard shard;
    const std::size_t slash = text.find('/');
    const auto number = [](const char* first, const char* last, std::size_t& value) {
        const auto [ptr, ec] = std::from_chars(first, last, value);
        // The whole range must be digits: an empty part, "2x" or a sign fails. "2/3/4" is split at
        // its first slash, and "3/4" then stops short of its end.
        return first != last && ec == std::errc() && ptr == last;
    };
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (slash == std::string::npos || !number(begin, begin + slash, shard.index) ||
        !number(begin + slash + 1, end, shard.count) || shard.index < 1 || shard.index > shard.count)
        throw UsageError{"invalid --shard \"" + text + "\" (K/N: the K-th of N parts, 1 <= K <= N)"};
    return shard;
}

PlanFile ReadPlanArgument(const std::string& path, const ContentSettings& base) {
    QFile in(QString::fromStdU16String(Utf8Path(path).u16string()));
    if (!in.open(QIODevice::ReadOnly))
        throw Error("Cannot read the plan \"" + path + "\": " + in.errorString().toStdString(), Utf8Path(path),
                    in.errorString().toStdString());
    const QByteArray bytes = in.readAll();
    const std::string_view text(bytes.constData(), std::size_t(bytes.size()));
    PlanFile file;
    try {
        file.plan = ParsePlan(text, path, base);
    } catch (const Error& e) {
        // A mistake in the plan's text counts as wrong usage, unlike a file that does not open.
        throw UsageError{e.what()};
    }
    Sha256 digest;
    // Hashes the very bytes that were parsed, without reading the file again.
    digest.add(text);
    file.sha256 = digest.hexDigest();
    return file;
}

} // namespace padwright::cli
