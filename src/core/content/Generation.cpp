#include "Generation.h"

#include "Error.h"
#include "names/UniqueName.h"
#include "platform/File.h"
#include "platform/Platform.h"
#include "text/Ansi.h"
#include "text/Paths.h"

#include <cerrno>

namespace padwright {

std::string NormaliseFolder(std::string_view folderText) {
    std::string folder(folderText);
    if (folder.empty() || platform::PathSeparators().find(folder.back()) == std::string_view::npos)
        folder += platform::PathSeparator();
    return folder;
}

TargetFolder PrepareTargetFolder(std::string_view folderText) {
    TargetFolder result;
    result.folder = NormaliseFolder(folderText);
    try {
        // An empty folder name cannot be created, even where the lone separator names a folder.
        if (folderText.empty()) {
            result.status = TargetFolder::Status::CreateFailed;
            result.message = SystemReason(ENOENT);
            return result;
        }
        std::error_code ec;
        std::filesystem::create_directories(Utf8Path(result.folder), ec);
        if (ec) {
            result.status = TargetFolder::Status::CreateFailed;
            result.message = ec.message();
            return result;
        }
    } catch (const std::exception& e) {
        result.status = TargetFolder::Status::CreateError;
        result.message = e.what();
        return result;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(Utf8Path(result.folder), ec)) {
        result.status = TargetFolder::Status::Invalid;
        return result;
    }
    if (!platform::IsFolderWritable(result.folder)) {
        result.status = TargetFolder::Status::NotWritable;
        return result;
    }
    platform::RemoveStaleTemporaries(result.folder);
    return result;
}

bool IsBlankLine(std::string_view line) {
    for (const char c : line)
        if (static_cast<unsigned char>(c) > 32)
            return false;
    return true;
}

std::filesystem::path GenerateFile(std::string_view name, const ContentSettings& settings,
                                   const ConvertOptions& options, const RunControl& control,
                                   std::string_view folder) {
    platform::File file = !folder.empty() && name.starts_with(folder)
                              ? CreateUniqueFile(folder, name.substr(folder.size()))
                              : CreateUniqueFile(name);
    const std::filesystem::path path = file.path();
    try {
        WriteFillerText(file, settings, control, AnsiCodec::system());
    } catch (...) {
        try {
            file.close();
        } catch (...) {
        }
        throw;
    }
    file.close();
    ConvertIfAsked(path, settings.convert, options, control.cancel);
    return path;
}

} // namespace padwright
