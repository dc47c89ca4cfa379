// The servers registered by program id, and the built-in ones behind them.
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

} // namespace padwright::office
