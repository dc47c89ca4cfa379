/*
 * Works out how many filler bytes bring a document to an exact size and writes them as spaces,
 * filled lines or comments. PaddingBefore() adds the bytes still to come to those written,
 * PaddingFor() turns the gap into a count or an error, and the writers put out exactly the count
 * they are given.
 */
#include "Padding.h"

#include "Error.h"
#include "files/BufferedWriter.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace padwright {

std::uint64_t PaddingFor(std::uint64_t natural, std::uint64_t exactSize, std::uint64_t most) {
    // The order matters: the unsigned subtraction would wrap if natural were larger.
    if (natural > exactSize || exactSize - natural > most)
        throw Error::cannotPad(natural, exactSize);
    return exactSize - natural;
}

std::uint64_t PaddingBefore(const BufferedWriter& out, std::uint64_t rest, const ConvertOptions& options) {
    return options.exactSize ? PaddingFor(out.bytesWritten() + rest, *options.exactSize) : 0;
}

void WriteSpaces(BufferedWriter& out, std::uint64_t n) {
    static const std::string spaces(64 * 1024, ' ');
    for (; n > spaces.size(); n -= spaces.size())
        out << spaces;
    out << std::string_view(spaces).substr(0, std::size_t(n));
}

void WritePaddingLines(BufferedWriter& out, std::uint64_t n, std::size_t column, std::size_t width, char fill,
                       std::string_view eol) {
    const std::string line(width, fill);
    for (;;) {
        const std::uint64_t room = width > column ? width - column : 0;
        // The second test also keeps n - eol.size() - 1 from wrapping. For n = 10, width 4, column
        // 0 and a 1-byte eol, the lines take 4+1, 3+1 and 1 bytes.
        if (n <= room || n <= eol.size()) {
            out << std::string(std::size_t(n), fill);
            return;
        }
        // The line as full as it goes, leaving at least one fill byte for the next.
        const std::uint64_t k = std::min<std::uint64_t>(room, n - eol.size() - 1);
        out << std::string_view(line).substr(0, std::size_t(k)) << eol;
        n -= k + eol.size();
        column = 0;
    }
}

void WriteCommentPadding(BufferedWriter& out, std::uint64_t n) {
    constexpr std::uint64_t kLongest = 64 * 1024;
    constexpr std::uint64_t kEmpty = 7; // <!---->
    // For n = 65,540, one comment takes 65,536 and the last 4 bytes are spaces.
    while (n >= kEmpty) {
        const std::uint64_t comment = std::min(n, kLongest);
        out << "<!--";
        WriteSpaces(out, comment - kEmpty);
        out << "-->";
        n -= comment;
    }
    WriteSpaces(out, n);
}

} // namespace padwright
