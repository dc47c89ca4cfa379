#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace padwright {

// The one error type of the core. It carries what went wrong (its kind), the path where it
// applies and the system's reason; the text a user sees is built from them in one place
// (Error.cpp) and is never edited afterwards: a changed path or a heading makes a new Error.
class Error : public std::runtime_error {
public:
    enum class Kind {
        Other,           // a message of its own, given whole (limits, refusals, automation failures)
        CannotCreate,    // a file could not be created: "Cannot create file "<path>". <reason>"
        CannotOpen,      // a file could not be opened for reading: "Cannot open file "<path>". <reason>"
        CannotRead,      // a file could not be read: "Cannot read file "<path>". <reason>"
        CannotWrite,     // writing or closing a file failed: "Cannot write file "<path>". <reason>"
        CannotReplace,   // a new content could not take the file's place: "Cannot replace file "<path>". <reason>"
        NoTemporaryFile, // no file could be made beside a file to replace it: "Cannot create a temporary file
                         // beside "<path>". <reason>"
        Cancelled,       // a long operation was asked to stop: "Cancelled"
        FormatLimit,     // a document type cannot hold the text: past its rows or a cell's length (given whole)
        NoExactSize,     // no document of the type can be the exact size asked: below its smallest, or between
                         // two sizes it can take (given whole)
        CannotPad,       // a document is larger without padding than its exact size, or needs more padding than
                   // it takes: "The document is <n> bytes long without padding and cannot be padded to <m> bytes."
        CannotDamage, // a finished file cannot take the damage asked of it (given whole): wrong usage
    };

    // An error of kind Other; path and reason are kept for callers that report them apart.
    explicit Error(const std::string& message, std::filesystem::path path = {}, std::string reason = {});
    Error(Kind kind, std::filesystem::path path, std::string reason = {});
    // An error of a file operation whose reason is the system's text for errnum.
    static Error fromErrno(Kind kind, const std::filesystem::path& path, int errnum);
    // A text past a limit of a document type; the message names the limit.
    static Error formatLimit(const std::string& message);
    // A size that no document of the type can have exactly; the message names the nearest ones.
    static Error noExactSize(const std::string& message);
    // A document of `unpadded` bytes without padding that cannot be padded to `size` bytes.
    static Error cannotPad(std::uint64_t unpadded, std::uint64_t size);
    // A file that cannot take the damage asked of it; the message says why.
    static Error cannotDamage(const std::string& message, std::filesystem::path path);

    Kind kind() const noexcept { return m_kind; }
    const std::filesystem::path& path() const noexcept { return m_path; }
    const std::string& reason() const noexcept { return m_reason; }
    // Of CannotPad: the size of the document without padding.
    std::optional<std::uint64_t> unpaddedSize() const noexcept {
        return m_kind == Kind::CannotPad ? std::optional(m_sizes.unpadded) : std::nullopt;
    }
    // The system's error number where the reason is the system's (fromErrno), else 0.
    int errnum() const noexcept { return m_errnum; }

    // The same error under a heading: "<heading>: <message>".
    Error under(const std::string& heading) const;

private:
    struct Sizes {
        std::uint64_t unpadded;
        std::uint64_t padded;
    };
    Error(Kind kind, std::filesystem::path path, std::string reason, std::string heading, std::string message,
          Sizes sizes = {}, int errnum = 0);

    Kind m_kind;
    std::filesystem::path m_path;
    std::string m_reason;
    std::string m_heading;
    std::string m_message; // Other, FormatLimit and NoExactSize only: the message as given, without the heading
    Sizes m_sizes{};       // CannotPad only
    int m_errnum = 0;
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
