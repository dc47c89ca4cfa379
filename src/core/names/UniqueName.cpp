#include "UniqueName.h"

#include "Error.h"
#include "platform/Platform.h"
#include "text/Paths.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace padwright {
namespace {

bool FileExists(const std::string& name) {
    std::error_code ec;
    const auto status = std::filesystem::status(Utf8Path(name), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

} // namespace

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

std::string MakeUniqueFileName(std::string_view name) {
    std::string current(name);
    for (unsigned n = 2; FileExists(current); ++n)
        current = NumberedFileName(name, n);
    return current;
}

platform::File CreateUniqueFile(std::string_view name) {
    // The system would cut the name at a NUL character (a list file may hold one) and create
    // another file than the one named: refuse it like any name the file system rejects.
    if (name.find('\0') != std::string_view::npos) {
        std::string shown(name);
        std::replace(shown.begin(), shown.end(), '\0', '?');
        throw Error::fromErrno(Error::Kind::CannotCreate, Utf8Path(shown), EINVAL);
    }
    for (unsigned n = 1;; ++n) {
        const std::string candidate = NumberedFileName(name, n);
        if (FileExists(candidate))
            continue;
        // Exclusive creation: a name someone took since the check moves on to the next number.
        if (auto file = platform::File::tryCreateNew(Utf8Path(candidate)))
            return std::move(*file);
    }
}

} // namespace padwright
