/*
 * Wraps LoadLibraryA, GetProcAddress and FreeLibrary: the constructor takes one module handle or
 * throws with the system's error number, and the destructor releases it.
 */
#include "Error.h"
#include "SharedLibrary.h"

#include <cstring>
#include <windows.h>

namespace padwright::platform {

SharedLibrary::SharedLibrary(const std::string& fileName) : m_fileName(fileName) {
    m_handle = reinterpret_cast<void*>(LoadLibraryA(fileName.c_str()));
    if (!m_handle)
        throw Error("Cannot load the library " + fileName + ": error " + std::to_string(GetLastError()));
}

SharedLibrary::~SharedLibrary() {
    if (m_handle)
        FreeLibrary(reinterpret_cast<HMODULE>(m_handle));
}

void* SharedLibrary::symbol(const char* name) const {
    const FARPROC function = GetProcAddress(reinterpret_cast<HMODULE>(m_handle), name);
    void* address = nullptr;
    static_assert(sizeof function == sizeof address);
    // The bytes are copied because C++ supports a cast from a function pointer to void* only
    // conditionally; the assertion ensures both have one size. A null stays null for the test
    // below.
    std::memcpy(&address, &function, sizeof address);
    if (!address)
        throw Error("The library " + m_fileName + " has no function " + name + ".");
    return address;
}

std::string SharedLibrary::FileName(std::string_view base, int major) {
    return std::string(base) + "-" + std::to_string(major) + ".dll";
}

} // namespace padwright::platform
