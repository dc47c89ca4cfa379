#include "Conversion.h"

#include "LineSource.h"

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

} // namespace padwright
