#include "Padding.h"

#include "Error.h"
#include "files/BufferedWriter.h"

#include <string>
#include <string_view>

namespace padwright {

std::uint64_t PaddingFor(std::uint64_t natural, std::uint64_t exactSize, std::uint64_t most) {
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

} // namespace padwright
