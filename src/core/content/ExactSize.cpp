#include "ExactSize.h"

#include "BufferedWriter.h"
#include "Error.h"
#include "platform/File.h"
#include "text/Ansi.h"
#include "text/Paths.h"

#include <algorithm>
#include <system_error>

// The size of a document is, for the types here, an affine function of the number of times the
// filler's unit (the character, or the line with its break) is repeated, from one repeat on: the
// function is measured on the file itself with one and two repeats, the count that brings the
// document closest to the size from below is written, and the converter pads the rest.
namespace padwright {
namespace {

std::uint64_t FileSize(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec)
        throw Error("Cannot read the size of the file.", path, ec.message());
    return size;
}

std::string TypeName(const std::filesystem::path& path, const ConversionSwitches& switches) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path));
    return entry && switches[entry->conversion] ? std::string(entry->extension) : std::string("plain text");
}

std::string Bytes(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

} // namespace

std::uint64_t PaddingBefore(const BufferedWriter& out, std::uint64_t rest, const ConvertOptions& options) {
    if (!options.exactSize)
        return 0;
    const std::uint64_t size = out.bytesWritten() + rest;
    if (*options.exactSize < size)
        throw Error("The document is " + Bytes(size) + " long without padding, more than " + Bytes(*options.exactSize) +
                    ".");
    return *options.exactSize - size;
}

void WriteSpaces(BufferedWriter& out, std::uint64_t n) {
    static const std::string spaces(64 * 1024, ' ');
    for (; n > spaces.size(); n -= spaces.size())
        out << spaces;
    out << std::string_view(spaces).substr(0, std::size_t(n));
}

std::optional<PaddingRange> ExactSizePadding(const std::filesystem::path& path, const ConversionSwitches& switches) {
    const ConversionEntry* entry = FindConversion(PathUtf8(path));
    if (!entry || !switches[entry->conversion])
        return PaddingRange{};
    switch (entry->conversion) {
    case Conversion::JSON:
        return PaddingRange{1, UINT64_MAX}; // white space before the closing bracket
    case Conversion::RTF:
        return PaddingRange{1, UINT64_MAX}; // line feeds, or an ignorable group
    case Conversion::ZIP:
        return PaddingRange{1, 0xFFFF}; // the archive comment
    default:
        return std::nullopt;
    }
}

std::uint64_t WriteExactSize(platform::File file, const ContentSettings& settings, const ConvertOptions& options,
                             const RunControl& control) {
    const std::filesystem::path path = file.path();
    const auto fail = [&path](const std::string& what) {
        throw Error("\"" + PathUtf8(path.filename()) + "\": " + what);
    };
    try {
        file.close();
        const std::optional<PaddingRange> padding = ExactSizePadding(path, settings.convert);
        if (!padding)
            fail("an exact file size is not available for " + TypeName(path, settings.convert) + " files.");
        const std::uint64_t target = std::uint64_t(std::max<std::int64_t>(settings.size, 0));
        const std::int64_t unit = FillerUnitLength(settings);

        // The document for a number of repeats, written and converted into the file itself.
        const auto write = [&](std::uint64_t repeats, const ConvertOptions& convert, const RunControl& run) {
            ContentSettings s = settings;
            s.size = std::int64_t(repeats) * unit;
            platform::File f = platform::File::create(path, platform::File::Mode::Replace);
            WriteFillerText(f, s, run, AnsiCodec::system());
            f.close();
            ConvertIfAsked(path, s.convert, convert, control.cancel);
            return FileSize(path);
        };
        ConvertOptions natural = options;
        natural.exactLayout = true;
        natural.exactSize.reset();
        RunControl quiet;
        quiet.cancel = control.cancel;
        const std::uint64_t empty = write(0, natural, quiet);
        if (target < empty)
            fail("the smallest " + TypeName(path, settings.convert) + " file is " + Bytes(empty) + ".");
        const std::uint64_t one = write(1, natural, quiet);
        const std::uint64_t two = write(2, natural, quiet);
        if (two <= one)
            fail("the size of this file does not grow with its text.");
        const std::uint64_t step = two - one;
        const auto sizeOf = [&](std::uint64_t repeats) { return repeats == 0 ? empty : one + (repeats - 1) * step; };

        // The most repeats that leave a padding the type takes; none at all as the last resort.
        std::optional<std::uint64_t> chosen;
        if (target >= one) {
            std::uint64_t repeats = (target - one) / step + 1;
            for (;;) {
                if (padding->allows(target - sizeOf(repeats))) {
                    chosen = repeats;
                    break;
                }
                if (repeats == 1 || target - sizeOf(repeats) > padding->most)
                    break;
                --repeats;
            }
        }
        if (!chosen && padding->allows(target - empty))
            chosen = 0;
        if (!chosen) {
            // The sizes without padding on either side of the target.
            const std::uint64_t below = target >= one ? sizeOf((target - one) / step + 1) : empty;
            const std::uint64_t above = target < one ? one : sizeOf((target - one + step - 1) / step + 1);
            fail("a " + TypeName(path, settings.convert) + " file cannot be " + Bytes(target) +
                 " long; the nearest sizes it can take are " + std::to_string(below) + " and " + std::to_string(above) +
                 " bytes.");
        }
        ConvertOptions exact = options;
        exact.exactLayout = true;
        exact.exactSize = target;
        const std::uint64_t size = write(*chosen, exact, control);
        if (size != target)
            fail("the file came out " + Bytes(size) + " long instead of " + Bytes(target) + ".");
        return size;
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw;
    }
}

} // namespace padwright
