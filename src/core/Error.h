#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace padwright {

// The one error type of the core. It carries the text a user sees; where a file is involved
// it also keeps the path and the system's reason, so callers can report them separately.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message);
    Error(const std::string& message, std::filesystem::path path, std::string reason);

    const std::filesystem::path& path() const noexcept { return m_path; }
    const std::string& reason() const noexcept { return m_reason; }

    // An error for a failed file operation: "<what> "<path>". <reason of errno>".
    static Error fromErrno(const std::string& what, const std::filesystem::path& path, int errnum);

private:
    std::filesystem::path m_path;
    std::string m_reason;
};

// Thrown when a long operation was asked to stop (Ctrl-C in the command-line tool).
class Cancelled : public Error {
public:
    explicit Cancelled(std::filesystem::path path);
};

// The text a user sees for a failure: the error's message, "Out of memory" for an allocation failure.
std::string MessageOf(const std::exception& e);

// The system's text for an errno value.
std::string SystemReason(int errnum);

// The message as the general error box shows it: a full stop is appended when the
// last character comes after "." in character-code order.
std::string WithFullStop(const std::string& message);

} // namespace padwright
