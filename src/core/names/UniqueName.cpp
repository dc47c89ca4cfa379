#include "UniqueName.h"

#include "Error.h"
#include "platform/Platform.h"
#include "text/Paths.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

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

std::string NumberedFileName(std::string_view name, unsigned n) {
    if (n < 2)
        return std::string(name);
    const std::size_t sep = name.find_last_of(platform::PathSeparators());
    const std::size_t nameStart = sep == std::string_view::npos ? 0 : sep + 1;
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot < nameStart)
        dot = name.size();
    std::string out(name.substr(0, dot));
    out += " (" + std::to_string(n) + ")";
    out += name.substr(dot);
    return out;
}

std::string FirstFreeName(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    std::string current(name);
    for (unsigned n = 2; taken(current); ++n)
        current = NumberedFileName(name, n);
    return current;
}

std::string MakeUniqueFileName(std::string_view name) {
    return FirstFreeName(name, [](const std::string& candidate) { return FileExists(candidate); });
}

platform::File CreateUniqueFile(std::string_view name) {
    // The system would cut the name at a NUL character (a list file may hold one) and create
    // another file than the one named: refuse it like any name the file system rejects.
    if (name.find('\0') != std::string_view::npos) {
        std::string shown(name);
        std::replace(shown.begin(), shown.end(), '\0', '?');
        throw Error::fromErrno(Error::Kind::CannotCreate, Utf8Path(shown), EINVAL);
    }
    for (;;) {
        // Exclusive creation: a name someone took since the check is found taken on the next pass.
        const std::string candidate = MakeUniqueFileName(name);
        if (auto file = platform::File::tryCreateNew(Utf8Path(candidate)))
            return std::move(*file);
    }
}

} // namespace padwright
