#pragma once

#include "content/ConversionContext.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace padwright {

class LineSource;

namespace office {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

// Bytes of a line source, in its code page, borrowed: the source outlives the call and everything
// the call keeps of them.
struct CodePageText {
    std::string_view bytes;
    const LineSource* source;
};

// The text of a whole line source as one string: every line followed by CR LF. Passed by reference
// so that a server can stream a text of any size instead of receiving it as one string.
struct LinesText {
    LineSource* lines;
};

// An integer passed by reference: the callee sees (and may change) the caller's variable.
struct IntRef {
    int* value;
};

// An argument or result of an automation call.
class Variant {
public:
    Variant() = default;
    Variant(bool b) : m_value(b) {}
    Variant(int i) : m_value(i) {}
    Variant(std::string s) : m_value(std::move(s)) {}
    Variant(CodePageText t) : m_value(t) {}
    Variant(LinesText t) : m_value(t) {}
    Variant(IntRef r) : m_value(r) {}
    Variant(DispatchPtr object) : m_value(std::move(object)) {}
    Variant(const char*) = delete; // would become a bool

    static Variant byRef(int& value) { return Variant(IntRef{&value}); }

    template <class T> const T* as() const noexcept { return std::get_if<T>(&m_value); }

    // The value as the type a member expects; an Error "Type mismatch." otherwise. An integer
    // passed by reference reads as its integer.
    bool toBool() const;
    int toInt() const;
    const std::string& toString() const;
    DispatchPtr toObject() const;

private:
    std::variant<std::monostate, bool, int, std::string, CodePageText, LinesText, IntRef, DispatchPtr> m_value;
};

// How a member is reached: a property put, a property get whose result is used, or a method.
enum class CallKind { Set, Get, Call };

// An automation object: members are called by name with positional arguments. Failures are
// Errors that carry the text the server reports.
class Dispatch {
public:
    virtual ~Dispatch() = default;
    virtual Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) = 0;

    void set(std::string_view member, Variant value) { invoke(member, CallKind::Set, std::span(&value, 1)); }
    Variant get(std::string_view member, std::initializer_list<Variant> args = {}) {
        return invoke(member, CallKind::Get, std::span(args.begin(), args.size()));
    }
    void call(std::string_view member, std::initializer_list<Variant> args = {}) {
        invoke(member, CallKind::Call, std::span(args.begin(), args.size()));
    }
};

// Member names compare like the automation servers compare them: ASCII letters ignore case.
bool SameMember(std::string_view a, std::string_view b) noexcept;

// The error a server raises for a member it does not have.
[[noreturn]] void ThrowUnknownMember(std::string_view member);
// The error of a value that is not of the type a member expects: "Type mismatch.".
[[noreturn]] void ThrowTypeMismatch();
// Checks the kind and the number of arguments of a call.
void ExpectCall(CallKind kind, std::span<const Variant> args, CallKind expected, std::size_t count);

// Creates the application object of the server registered under progId ("Word.Application"), for
// the conversion of context: the documents it saves are written as the context says. Throws an
// Error when none is registered or the server fails to start.
DispatchPtr CreateAutomationObject(std::string_view progId, ConversionContext& context);

// When this environment variable is set (to anything but "0"), no server can be created: the
// registry is empty, as on a machine without the applications.
inline constexpr const char* kNoServersVariable = "PADWRIGHT_NO_AUTOMATION_SERVERS";

using ServerFactory = std::function<DispatchPtr(ConversionContext& context)>;

// Registers a server for the lifetime of this object, ahead of the built-in ones and of earlier
// registrations under the same id.
class ServerRegistration {
public:
    ServerRegistration(std::string progId, ServerFactory factory);
    ~ServerRegistration();
    ServerRegistration(const ServerRegistration&) = delete;
    ServerRegistration& operator=(const ServerRegistration&) = delete;

private:
    std::string m_progId;
};

} // namespace office
} // namespace padwright
