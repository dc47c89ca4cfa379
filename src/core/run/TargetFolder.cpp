/*
 * Turns the text of an output folder into a checked folder held open for the run. The text first
 * gets a trailing separator, then the folder is created, looked at, opened and probed for writing,
 * and the first step that fails sets the status and ends the work. Later steps rely on the earlier
 * ones, so their order matters.
 */
#include "TargetFolder.h"

#include "Error.h"
#include "Paths.h"
#include "platform/Platform.h"

#include <cerrno>

namespace padwright {

std::string NormaliseFolder(std::string_view folderText) {
    std::string folder(folderText);
    // The empty test comes first because back() needs a character. Empty text therefore becomes a
    // lone separator.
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
        // A folder that already exists sets no error here, so it passes on to the checks below.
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
    // An error while looking also gives false, so it ends as Invalid too.
    if (!std::filesystem::is_directory(Utf8Path(result.folder), ec)) {
        result.status = TargetFolder::Status::Invalid;
        return result;
    }
    auto opened = std::make_shared<const platform::Folder>(Utf8Path(result.folder));
    if (!opened->opened()) {
        result.status = TargetFolder::Status::Invalid;
        return result;
    }
    if (!opened->writable()) {
        result.status = TargetFolder::Status::NotWritable;
        return result;
    }
    opened->removeStaleTemporaries();
    // Set only here, with status still at its initial Ready: every earlier return leaves opened
    // null.
    result.opened = std::move(opened);
    return result;
}

std::string TargetFolder::problem() const {
    switch (status) {
    case Status::Ready:
        return {};
    case Status::CreateFailed:
    case Status::CreateError:
        return message;
    case Status::Invalid:
        return "Invalid directory!";
    case Status::NotWritable:
        return "Cannot write to directory!";
    }
    return {};
}

} // namespace padwright
