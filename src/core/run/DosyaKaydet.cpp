#include "DosyaKaydet.h"

#include "Error.h"
#include "Paths.h"
#include "content/ExactSize.h"
#include "content/LineSource.h"
#include "formats/FormatTable.h"
#include "text/Ansi.h"

#include <memory>
#include <utility>

namespace padwright {

std::uint64_t DosyaKaydet(platform::File& file, const ContentSettings& settings, const ConvertOptions& runOptions,
                          const RunControl& control) {
    ConvertOptions options = runOptions;
    options.encryption = settings.encryption;
    const std::filesystem::path& path = file.path(); // the file keeps its path when closed
    const FileFormat* format = WrittenFormat(FindFormat(PathUtf8(path)), settings);
    if (settings.exactSize)
        return WriteExactSize(file, format, settings, options, control);
    const AnsiCodec& codec = AnsiCodec::system();
    if (std::unique_ptr<LineGenerator> filler =
            format && format->takesGeneratedLines ? FillerLines(settings, codec) : nullptr) {
        // The document is made from the filler as the converter reads it: the text is never written
        // and read back. It goes into an unnamed file of the folder and takes the claimed name, still
        // empty, once complete, so that a killed run never leaves a cut-off document under the name.
        // Where the document fails, the file gets the plain text instead, as a conversion that fails
        // leaves it.
        if (file.isStream()) {
            ConvertGeneratedText(*format, path, std::move(filler), options, control, &file);
            return file.storedSize();
        }
        try {
            file.close();
            platform::File document = platform::File::createReplacement(file);
            ConvertGeneratedText(*format, path, std::move(filler), options, control, &document);
            document.replaceEmpty();
            file = std::move(document);
        } catch (const Cancelled&) {
            throw;
        } catch (const Error&) {
            file.rewrite();
            WriteFillerText(file, settings, control, codec);
            file.close();
            throw;
        }
    } else {
        WriteFillerText(file, settings, control, codec);
        const std::uint64_t written = file.size();
        file.close();
        if (!format)
            return written;
        ConvertWrittenText(*format, file, options, control);
    }
    // A writer that does not encrypt leaves its finished file to be encrypted.
    if (options.encryption && format->encryptFinished)
        format->encryptFinished(path, options.encryption);
    return file.storedSize();
}

bool WritesStraightThrough(const FileFormat* format, const ContentSettings& settings) {
    const FileFormat* written = WrittenFormat(format, settings);
    if (settings.exactSize || settings.damage)
        return false;
    if (!written)
        return true;
    return written->appendsOnly && written->takesGeneratedLines && !(settings.encryption && written->encryptFinished) &&
           FillerLines(settings, AnsiCodec::system()) != nullptr;
}

} // namespace padwright
