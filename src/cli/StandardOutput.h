#pragma once

#include <string>
#include <string_view>

namespace padwright::cli {

// The tool's standard output. The first write that fails (a full disk, a closed descriptor) is kept
// with the system's reason and later writes are skipped, so that the tool can end with status 1 and
// say why instead of losing its output silently. Not thread-safe: callers serialise their writes.
class StandardOutput {
public:
    // Buffered: a failure may only show at the next flush.
    void write(std::string_view text);
    void write(char c) { write(std::string_view(&c, 1)); }
    // Writes what is buffered. False when this or an earlier write failed.
    bool flush();
    bool failed() const { return !m_failure.empty(); }
    // "cannot write to standard output: No space left on device", or empty.
    const std::string& failure() const { return m_failure; }

private:
    void fail(int error);
    std::string m_failure;
};

} // namespace padwright::cli
