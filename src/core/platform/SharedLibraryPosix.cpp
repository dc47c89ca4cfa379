/*
 * Wraps dlopen, dlsym and dlclose: the constructor either ends with a loaded library or throws, so
 * a lookup has a handle to work on, and the destructor gives it back.
 */
#include "Error.h"
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace padwright::platform {

SharedLibrary::SharedLibrary(const std::string& fileName) : m_fileName(fileName) {
    // RTLD_NOW reports an unresolved function here rather than at its first call; RTLD_LOCAL keeps
    // the library's symbols out of later lookups.
    m_handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* reason = dlerror();
        throw Error("Cannot load the library " + fileName + ": " + (reason ? reason : "unknown reason"), {},
                    reason ? reason : "");
    }
}

SharedLibrary::~SharedLibrary() {
    if (m_handle)
        dlclose(m_handle);
}

void* SharedLibrary::symbol(const char* name) const {
    void* address = dlsym(m_handle, name);
    if (!address)
        throw Error("The library " + m_fileName + " has no function " + name + ".");
    return address;
}

std::string SharedLibrary::FileName(std::string_view base, int major) {
    return "lib" + std::string(base) + ".so." + std::to_string(major);
}

} // namespace padwright::platform
