#include "JsonConversion.h"

#include "Padding.h"
#include "TextStreaming.h"
#include "files/ReplacementFile.h"

namespace padwright {
namespace {

const ByteEscapes& jsonEscapes() {
    static const ByteEscapes escapes = [] {
        ByteEscapes e;
        e.plain.fill(true);
        for (int c = 0; c < 0x20; ++c) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            e.plain[c] = false;
            e.replacement[c] = hex;
        }
        e.replacement['\t'] = "\\t";
        e.plain['\\'] = e.plain['"'] = false;
        e.replacement['\\'] = "\\\\";
        e.replacement['"'] = "\\\"";
        return e;
    }();
    return escapes;
}

} // namespace

void ConvertToJSON(LineSource& lines, ConversionContext& context) {
    const std::filesystem::path& path = context.path;
    const ConvertOptions& options = context.options;
    ReplacementFile::Replace(path, context.outputFor(path), [&](BufferedWriter& out) {
        out << lines.codec().byteOrderMark() << "[\r\n";
        const auto write = [&](std::string_view s) { out << s; };
        // A line's closing quote and comma are written once the next line is known to exist.
        EscapedLines json(jsonEscapes(), "  \"", "\",\r\n  \"", write);
        ForEachStretchOrRun(
            lines, true, false, [&](std::string_view text) { json.stretch(text); },
            [&](const LineRun& run) {
                json.run(run, [&](std::string_view text, std::uint64_t times) { out.writeRepeated(text, times); });
            });
        // White space before the line break that closes the array pads the document to its size.
        const std::string_view close = json.anyLine() ? "\r\n]\r\n" : "]\r\n";
        if (json.anyLine())
            out << "\"";
        WriteSpaces(out, PaddingBefore(out, close.size(), options));
        out << close;
    });
}

} // namespace padwright
