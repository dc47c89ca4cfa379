#include "FormatTable.h"

#include "platform/Platform.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace padwright {

// Each exported by its type's source file.
extern const FileFormat kPdfFormat;
extern const FileFormat kDocFormat;
extern const FileFormat kDocxFormat;
extern const FileFormat kXlsFormat;
extern const FileFormat kXlsxFormat;
extern const FileFormat kRtfFormat;
extern const FileFormat kJsonFormat;
extern const FileFormat kZipFormat;
extern const FileFormat kCsvFormat;
extern const FileFormat kTsvFormat;
extern const FileFormat kTarFormat;
extern const FileFormat kTarGzFormat;
extern const FileFormat kTarBz2Format;
extern const FileFormat kTarXzFormat;
extern const FileFormat kTarZstFormat;
extern const FileFormat kGzFormat;
extern const FileFormat kBz2Format;
extern const FileFormat kXzFormat;
extern const FileFormat kZstFormat;
extern const FileFormat k7zFormat;
extern const FileFormat kOdtFormat;
extern const FileFormat kOdsFormat;
extern const FileFormat kOdpFormat;
extern const FileFormat kPptxFormat;
extern const FileFormat kEpubFormat;
extern const FileFormat kXmlFormat;
extern const FileFormat kHtmlFormat;
extern const FileFormat kMarkdownFormat;
extern const FileFormat kYamlFormat;
extern const FileFormat kSvgFormat;
extern const FileFormat kEmlFormat;
extern const FileFormat kPngFormat;
extern const FileFormat kBmpFormat;
extern const FileFormat kJpegFormat;
extern const FileFormat kGifFormat;
extern const FileFormat kTiffFormat;
extern const FileFormat kWebpFormat;
extern const FileFormat kIcoFormat;
extern const FileFormat kAvifFormat;
extern const FileFormat kWavFormat;
extern const FileFormat kFlacFormat;
extern const FileFormat kMp3Format;
extern const FileFormat kOggFormat;
extern const FileFormat kOpusFormat;
extern const FileFormat kMp4Format;
extern const FileFormat kWebmFormat;
extern const FileFormat kMkvFormat;
extern const FileFormat kMovFormat;

namespace {

constexpr const FileFormat* kFormats[] = {
    &kPdfFormat,    &kDocFormat,  &kDocxFormat, &kXlsFormat,  &kXlsxFormat,  &kRtfFormat,    &kJsonFormat,
    &kZipFormat,    &kCsvFormat,  &kTsvFormat,  &kTarFormat,  &kTarGzFormat, &kTarBz2Format, &kTarXzFormat,
    &kTarZstFormat, &kGzFormat,   &kBz2Format,  &kXzFormat,   &kZstFormat,   &k7zFormat,     &kOdtFormat,
    &kOdsFormat,    &kOdpFormat,  &kPptxFormat, &kEpubFormat, &kXmlFormat,   &kHtmlFormat,   &kMarkdownFormat,
    &kYamlFormat,   &kSvgFormat,  &kEmlFormat,  &kPngFormat,  &kBmpFormat,   &kJpegFormat,   &kGifFormat,
    &kTiffFormat,   &kWebpFormat, &kIcoFormat,  &kAvifFormat, &kWavFormat,   &kFlacFormat,   &kMp3Format,
    &kOggFormat,    &kOpusFormat, &kMp4Format,  &kWebmFormat, &kMkvFormat,   &kMovFormat,
};

char LowerLetter(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Every extension of the table with its row, longest first.
const std::vector<std::pair<std::string_view, const FileFormat*>>& ExtensionsLongestFirst() {
    static const auto list = [] {
        std::vector<std::pair<std::string_view, const FileFormat*>> all;
        for (const FileFormat* format : kFormats)
            for (const std::string_view extension : format->extensions)
                all.emplace_back(extension, format);
        std::stable_sort(all.begin(), all.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        return all;
    }();
    return list;
}

bool EndsWithLower(std::string_view fileName, std::string_view lowerSuffix) {
    if (fileName.size() < lowerSuffix.size())
        return false;
    const std::string_view end = fileName.substr(fileName.size() - lowerSuffix.size());
    return std::equal(end.begin(), end.end(), lowerSuffix.begin(),
                      [](char a, char lower) { return LowerLetter(a) == lower; });
}

} // namespace

std::span<const FileFormat* const> FileFormats() {
    return kFormats;
}

const FileFormat* FindFormat(std::string_view fileName) {
    // An extension holds no separator, so a match never reaches into a folder's name.
    for (const auto& [extension, format] : ExtensionsLongestFirst())
        if (EndsWithLower(fileName, extension))
            return format;
    return nullptr;
}

std::size_t ExtensionLengthOf(std::string_view fileName) {
    const std::size_t lastDot = LowerExtension(fileName).size();
    for (const auto& entry : ExtensionsLongestFirst())
        if (EndsWithLower(fileName, entry.first))
            return std::max(entry.first.size(), lastDot);
    return lastDot;
}

const FileFormat* ConvertedFormat(std::string_view fileName, const ConversionSwitches& switches) {
    const FileFormat* format = FindFormat(fileName);
    return format && switches[*format] ? format : nullptr;
}

const FileFormat* FormatOfExtension(std::string_view extension) {
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    for (const auto& [known, format] : ExtensionsLongestFirst())
        if (known.size() == extension.size() + 1 && EndsWithLower(extension, known.substr(1)))
            return format;
    return nullptr;
}

bool AnyConverted(const ConversionSwitches& switches) {
    return std::any_of(std::begin(kFormats), std::end(kFormats),
                       [&](const FileFormat* format) { return switches[*format]; });
}

const FileFormat* FormatOfBox(std::string_view name) {
    for (const FileFormat* format : kFormats)
        if (format->box >= 0 && format->name == name)
            return format;
    return nullptr;
}

std::string LowerExtension(std::string_view fileName) {
    const std::size_t sep = fileName.find_last_of(platform::PathSeparators());
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
        return {};
    std::string ext(fileName.substr(dot));
    for (char& c : ext)
        c = LowerLetter(c);
    return ext;
}

std::string FormatExtensionsText() {
    std::string text;
    const std::size_t count = std::size(kFormats);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += i + 1 == count ? " or " : ", ";
        text += kFormats[i]->extension();
    }
    return text;
}

bool IsPlainTar(const FileFormat* format) noexcept {
    return format == &kTarFormat;
}

} // namespace padwright
