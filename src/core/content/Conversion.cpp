#include "Conversion.h"

#include "LineSource.h"
#include "Paths.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

namespace padwright {

void ConvertTextFile(const FileFormat& format, const std::filesystem::path& path, const ConvertOptions& options,
                     const std::atomic<bool>* cancel, const ConversionProgress& progress) {
    LineSource lines(path, cancel);
    lines.setProgress(progress);
    if (progress)
        progress(0, lines.textSize());
    ConversionContext context(path, &format, options);
    context.cancel = cancel;
    context.progress = progress;
    format.write(lines, context);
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
