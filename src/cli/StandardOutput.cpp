#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace padwright::cli {

void StandardOutput::fail(int error) {
    if (m_failure.empty())
        m_failure = std::string("cannot write to standard output: ") + std::strerror(error ? error : EIO);
}

void StandardOutput::write(std::string_view text) {
    if (failed() || text.empty())
        return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        fail(errno);
}

bool StandardOutput::flush() {
    if (failed())
        return false;
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        fail(errno);
    return !failed();
}

} // namespace padwright::cli
