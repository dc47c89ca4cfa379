#include "UniqueName.h"

#include "Error.h"
#include "Paths.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

namespace padwright {

bool FileExists(std::string_view name) {
    namespace fs = std::filesystem;
    const fs::path path = Utf8Path(std::string(name));
    std::error_code ec;
    const fs::file_status entry = fs::symlink_status(path, ec);
    if (ec || !fs::exists(entry))
        return false;
    if (!fs::is_symlink(entry))
        return !fs::is_directory(entry);
    // A link counts as its target; one that leads nowhere still blocks an exclusive create.
    const fs::file_status target = fs::status(path, ec);
    return ec || !fs::exists(target) || !fs::is_directory(target);
}

std::size_t LastDotExtensionLength(std::string_view fileName) {
    const std::size_t sep = fileName.find_last_of(platform::PathSeparators());
    const std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos || dot < nameStart ? 0 : fileName.size() - dot;
}

std::string NumberedFileName(std::string_view name, unsigned n, ExtensionLength extension) {
    if (n < 2)
        return std::string(name);
    const std::size_t base = name.size() - std::min(extension(name), name.size());
    std::string out(name.substr(0, base));
    out += " (" + std::to_string(n) + ")";
    out += name.substr(base);
    return out;
}

std::string FirstFreeName(std::string_view name, const std::function<bool(const std::string&)>& taken,
                          ExtensionLength extension) {
    std::string current(name);
    for (unsigned n = 2; taken(current); ++n)
        current = NumberedFileName(name, n, extension);
    return current;
}

namespace {

// The system would cut the name at a NUL character (a list file may hold one) and create
// another file than the one named: refuse it like any name the file system rejects.
void RefuseNul(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) {
        std::string shown(name);
        std::replace(shown.begin(), shown.end(), '\0', '?');
        throw Error::fromErrno(Error::Kind::CannotCreate, Utf8Path(shown), EINVAL);
    }
}

Error NotInFolder(std::string_view folder, std::string_view line, const std::string& reason) {
    return Error(Error::Kind::CannotCreate, Utf8Path(std::string(folder) + std::string(line)), reason);
}

} // namespace

std::string NameInFolder(std::string_view folder, std::string_view line) {
    if (line.find('\0') != std::string_view::npos)
        RefuseNul(std::string(folder) + std::string(line));
    const std::string_view separators = platform::PathSeparators();
    // The parts of the line, each with the separator that follows it.
    std::vector<std::string_view> kept;
    bool changed = false;
    for (std::size_t at = 0; at < line.size();) {
        std::size_t end = line.find_first_of(separators, at);
        end = end == std::string_view::npos ? line.size() : end + 1;
        const std::string_view part = line.substr(at, end - at);
        const std::string_view bare = part.substr(0, part.find_first_of(separators));
        at = end;
        if (bare == ".") {
            changed = true;
        } else if (bare == "..") {
            changed = true;
            // Empty parts (doubled separators) name no folder: the ".." goes back over them.
            while (!kept.empty() && kept.back().find_first_not_of(separators) == std::string_view::npos)
                kept.pop_back();
            if (kept.empty())
                throw NotInFolder(folder, line, "The name leads out of the folder");
            kept.pop_back();
        } else {
            kept.push_back(part);
        }
    }
    // A name names a file: one that ends in a folder would be created as a file of the folder's name,
    // or not at all, whatever number it took.
    const std::size_t lastSeparator = line.find_last_of(separators);
    const std::string_view last = line.substr(lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1);
    if (last.empty())
        throw NotInFolder(folder, line, "The name ends in a separator, not in a file name");
    if (last == "." || last == "..")
        throw NotInFolder(folder, line, "The name ends in \"" + std::string(last) + "\", not in a file name");
    std::string path(folder);
    if (!changed)
        return path += line;
    for (const std::string_view part : kept)
        path += part;
    return path;
}

namespace {

// The name itself, then its numbered forms in turn, each by exclusive creation: the first that no
// file takes. A name someone takes between the look and the creation moves on to the next number;
// every try is another name, so the walk ends however the folder changes under it.
template <typename TryCreate>
platform::File CreateFirstFree(const std::string& name, ExtensionLength extension, const TryCreate& tryCreate) {
    for (unsigned n = 1;; ++n) {
        const std::string candidate = NumberedFileName(name, n, extension);
        if (n > 1 && FileExists(candidate))
            continue;
        if (auto file = tryCreate(candidate))
            return std::move(*file);
    }
}

} // namespace

platform::File CreateUniqueFile(const platform::Folder& opened, std::string_view folder, std::string_view line,
                                ExtensionLength extension) {
    return CreateFirstFree(NameInFolder(folder, line), extension, [&](const std::string& candidate) {
        return platform::File::tryCreateNewInside(opened, std::string_view(candidate).substr(folder.size()),
                                                  Utf8Path(candidate));
    });
}

} // namespace padwright
