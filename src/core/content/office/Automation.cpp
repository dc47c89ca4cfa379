#include "Automation.h"

#include "Error.h"

namespace padwright::office {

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

void ThrowTypeMismatch() {
    throw Error("Type mismatch.");
}

} // namespace padwright::office
