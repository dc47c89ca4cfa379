#include "Error.h"

#include "Paths.h"

#include <cstring>
#include <new>

namespace padwright {
namespace {

// The one place where the text of an error is made.
std::string Bytes(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

std::string Describe(Error::Kind kind, const std::filesystem::path& path, const std::string& reason,
                     const std::string& heading, const std::string& message, std::uint64_t unpadded,
                     std::uint64_t padded) {
    using Kind = Error::Kind;
    const std::string quoted = "\"" + PathUtf8(path) + "\"";
    std::string text;
    switch (kind) {
    case Kind::Other:
    case Kind::FormatLimit:
    case Kind::NoExactSize:
    case Kind::CannotDamage:
        text = message;
        break;
    case Kind::CannotCreate:
        text = "Cannot create file " + quoted + ". " + reason;
        break;
    case Kind::CannotOpen:
        text = "Cannot open file " + quoted + ". " + reason;
        break;
    case Kind::CannotRead:
        text = "Cannot read file " + quoted + ". " + reason;
        break;
    case Kind::CannotWrite:
        text = "Cannot write file " + quoted + ". " + reason;
        break;
    case Kind::CannotReplace:
        text = "Cannot replace file " + quoted + ". " + reason;
        break;
    case Kind::NoTemporaryFile:
        text = "Cannot create a temporary file beside " + quoted + ". " + reason;
        break;
    case Kind::Cancelled:
        text = "Cancelled";
        break;
    case Kind::CannotPad:
        text = "The document is " + Bytes(unpadded) + " long without padding and cannot be padded to " + Bytes(padded) +
               ".";
        break;
    }
    return heading.empty() ? text : heading + ": " + text;
}

} // namespace

Error::Error(Kind kind, std::filesystem::path path, std::string reason, std::string heading, std::string message,
             Sizes sizes, int errnum)
    : std::runtime_error(Describe(kind, path, reason, heading, message, sizes.unpadded, sizes.padded)), m_kind(kind),
      m_path(std::move(path)), m_reason(std::move(reason)), m_heading(std::move(heading)),
      m_message(std::move(message)), m_sizes(sizes), m_errnum(errnum) {}

Error::Error(const std::string& message, std::filesystem::path path, std::string reason)
    : Error(Kind::Other, std::move(path), std::move(reason), {}, message) {}

Error::Error(Kind kind, std::filesystem::path path, std::string reason)
    : Error(kind, std::move(path), std::move(reason), {}, {}) {}

Error Error::fromErrno(Kind kind, const std::filesystem::path& path, int errnum) {
    return Error(kind, path, SystemReason(errnum), {}, {}, {}, errnum);
}

Error Error::formatLimit(const std::string& message) {
    return Error(Kind::FormatLimit, {}, {}, {}, message);
}

Error Error::noExactSize(const std::string& message) {
    return Error(Kind::NoExactSize, {}, {}, {}, message);
}

Error Error::cannotDamage(const std::string& message, std::filesystem::path path) {
    return Error(Kind::CannotDamage, std::move(path), {}, {}, message);
}

Error Error::cannotPad(std::uint64_t unpadded, std::uint64_t size) {
    return Error(Kind::CannotPad, {}, {}, {}, {}, Sizes{unpadded, size});
}

Error Error::under(const std::string& heading) const {
    return Error(m_kind, m_path, m_reason, m_heading.empty() ? heading : heading + ": " + m_heading, m_message, m_sizes,
                 m_errnum);
}

Cancelled::Cancelled(std::filesystem::path path) : Error(Kind::Cancelled, std::move(path), "cancelled") {}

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
