#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace padwright::platform {

// A library of the system loaded only when it is first needed: for libraries whose loading alone
// takes tens of megabytes, which a run that writes none of their files should not pay for.
class SharedLibrary {
public:
    // Loads the library of that file name; throws Error naming it and the system's reason.
    explicit SharedLibrary(const std::string& fileName);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of a function of the library; throws Error naming it when the library lacks it.
    void* symbol(const char* name) const;

    // The file name of a library by its base name and major version: "libavcodec.so.59", "avcodec-59.dll".
    static std::string FileName(std::string_view base, int major);

private:
    void* m_handle = nullptr;
    std::string m_fileName;
};

} // namespace padwright::platform
