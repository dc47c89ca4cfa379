#include "Conversion.h"

#include "LineSource.h"
#include "Paths.h"
#include "platform/File.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <utility>

namespace padwright {
namespace {

// Writes the document of lines as context asks, and fails where the text changed under the reader.
void Convert(const FileFormat& format, LineSource& lines, ConversionContext& context) {
    lines.setProgress(context.progress);
    if (context.progress)
        context.progress(0, lines.textSize());
    format.write(lines, context);
    lines.checkText();
}

} // namespace

void ConvertTextFile(const FileFormat& format, const std::filesystem::path& path, const ConvertOptions& options,
                     const std::atomic<bool>* cancel, const ConversionProgress& progress) {
    LineSource lines(path, cancel);
    ConversionContext context(path, &format, options);
    context.cancel = cancel;
    context.progress = progress;
    Convert(format, lines, context);
}

void ConvertTextFile(const FileFormat& format, platform::File& file, const ConvertOptions& options,
                     const std::atomic<bool>* cancel, const ConversionProgress& progress) {
    platform::File document = platform::File::createReplacement(file);
    try {
        {
            LineSource lines(file, cancel);
            ConversionContext context(file.path(), &format, options);
            context.output = &document;
            context.cancel = cancel;
            context.progress = progress;
            Convert(format, lines, context);
        }
        document.replace();
    } catch (...) {
        document.remove();
        throw;
    }
    file = std::move(document);
}

std::string FileNameUtf8(const std::filesystem::path& path) {
    const std::string name = PathUtf8(path.filename());
    if (IsValidUtf8(name))
        return name;
    static const AnsiCodec eightBit(AnsiCodec::system().isUtf8() ? 1252 : AnsiCodec::system().codePage());
    return eightBit.toUtf8(name);
}

std::string FileStemUtf8(const std::filesystem::path& path) {
    std::string name = FileNameUtf8(path);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace padwright
