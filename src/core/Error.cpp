#include "Error.h"

#include <cstring>
#include <new>

namespace padwright {

Error::Error(const std::string& message) : std::runtime_error(message) {}

Error::Error(const std::string& message, std::filesystem::path path, std::string reason)
    : std::runtime_error(message), m_path(std::move(path)), m_reason(std::move(reason)) {}

Error Error::fromErrno(const std::string& what, const std::filesystem::path& path, int errnum) {
    std::string reason = SystemReason(errnum);
    return Error(what + " \"" + path.string() + "\". " + reason, path, reason);
}

Cancelled::Cancelled(std::filesystem::path path) : Error("Cancelled", std::move(path), "cancelled") {}

std::string MessageOf(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "Out of memory";
    return e.what();
}

std::string SystemReason(int errnum) {
    return std::strerror(errnum);
}

std::string WithFullStop(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

} // namespace padwright
