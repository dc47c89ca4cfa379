/*
 * Opens three FFmpeg libraries at run time and fills a table of function pointers from them, built
 * under a lock on first use and handed out by reference.
 */
#include "AvFunctions.h"

#include "platform/SharedLibrary.h"

#include <cstring>
#include <memory>
#include <mutex>

namespace padwright {

namespace {

// The libraries are members declared before the table, so they are open before the constructor
// looks up a name and stay open as long as the pointers do.
struct AvLibraries {
    platform::SharedLibrary avutil{platform::SharedLibrary::FileName("avutil", LIBAVUTIL_VERSION_MAJOR)};
    platform::SharedLibrary avcodec{platform::SharedLibrary::FileName("avcodec", LIBAVCODEC_VERSION_MAJOR)};
    platform::SharedLibrary avformat{platform::SharedLibrary::FileName("avformat", LIBAVFORMAT_VERSION_MAJOR)};
    AvFunctions functions;

    AvLibraries() {
#define PADWRIGHT_AV_LOAD(library, name) Load(library, #name, functions.name);
        PADWRIGHT_AV_FUNCTIONS(PADWRIGHT_AV_LOAD)
#undef PADWRIGHT_AV_LOAD
        functions.av_log_set_level(AV_LOG_QUIET);
    }

    template <typename Function>
    static void Load(const platform::SharedLibrary& library, const char* name, Function& function) {
        void* address = library.symbol(name);
        static_assert(sizeof function == sizeof address);
        std::memcpy(&function, &address, sizeof function);
    }
};

} // namespace

const AvFunctions& Av() {
    // Loaded once, for the life of the process; a failure is tried again by the next video.
    static std::mutex mutex;
    static std::unique_ptr<AvLibraries> libraries;
    const std::lock_guard lock(mutex);
    // Set only once the constructor has finished: if it throws, the pointer stays null and the
    // next call starts afresh.
    if (!libraries)
        libraries = std::make_unique<AvLibraries>();
    return libraries->functions;
}

} // namespace padwright
