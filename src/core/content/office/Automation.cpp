#include "Automation.h"

#include "BuiltinServers.h"
#include "Error.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace padwright::office {
namespace {

struct Registered {
    std::string progId;
    ServerFactory factory;
    const ServerRegistration* owner;
};

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::vector<Registered>& registrations() {
    static std::vector<Registered> list;
    return list;
}

bool serversSwitchedOff() {
    const char* v = std::getenv(kNoServersVariable);
    return v && *v && std::string_view(v) != "0";
}

} // namespace

bool Variant::toBool() const {
    if (const bool* b = as<bool>())
        return *b;
    ThrowTypeMismatch();
}

int Variant::toInt() const {
    if (const int* i = as<int>())
        return *i;
    if (const IntRef* r = as<IntRef>())
        return *r->value;
    ThrowTypeMismatch();
}

const std::string& Variant::toString() const {
    if (const std::string* s = as<std::string>())
        return *s;
    ThrowTypeMismatch();
}

DispatchPtr Variant::toObject() const {
    if (const DispatchPtr* d = as<DispatchPtr>(); d && *d)
        return *d;
    throw Error("Object required.");
}

bool SameMember(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

void ThrowUnknownMember(std::string_view member) {
    throw Error("Unknown name: " + std::string(member) + ".");
}

void ExpectCall(CallKind kind, std::span<const Variant> args, CallKind expected, std::size_t count) {
    // A property read through a method call is allowed, as the servers allow it; nothing else is.
    const bool kindOk = kind == expected || (expected != CallKind::Set && kind != CallKind::Set);
    if (!kindOk)
        throw Error("Member not found.");
    if (args.size() != count)
        throw Error("Invalid number of parameters.");
}

DispatchPtr CreateAutomationObject(std::string_view progId, ConversionContext& context) {
    if (serversSwitchedOff())
        throw Error("Invalid class string.");
    ServerFactory factory;
    {
        std::lock_guard lock(registryMutex());
        const auto& list = registrations();
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            if (SameMember(it->progId, progId)) {
                factory = it->factory;
                break;
            }
    }
    if (!factory) {
        if (SameMember(progId, kWordProgId))
            factory = CreateWordApplication;
        else if (SameMember(progId, kExcelProgId))
            factory = CreateExcelApplication;
    }
    if (!factory)
        throw Error("Invalid class string.");
    DispatchPtr object = factory(context);
    if (!object)
        throw Error("Server execution failed.");
    return object;
}

ServerRegistration::ServerRegistration(std::string progId, ServerFactory factory) : m_progId(std::move(progId)) {
    std::lock_guard lock(registryMutex());
    registrations().push_back({m_progId, std::move(factory), this});
}

ServerRegistration::~ServerRegistration() {
    std::lock_guard lock(registryMutex());
    auto& list = registrations();
    std::erase_if(list, [this](const Registered& r) { return r.owner == this; });
}

void ThrowTypeMismatch() {
    throw Error("Type mismatch.");
}

} // namespace padwright::office
