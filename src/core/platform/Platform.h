#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Our stand-ins for the system services the program calls. Each has a POSIX and a Windows
// implementation, chosen in CMake; nothing outside this folder asks which system it runs on.
namespace padwright::platform {

// The ANSI code page that generated files are written in.
unsigned AnsiCodePage();

// Creates the named, process-lifetime mutex that marks a running instance (never tested).
void CreateAppMutex(const std::string& name);

// Milliseconds since an arbitrary start, 32 bits, wrapping like the system tick counter.
std::uint32_t TickCount();

// The user's desktop folder and the per-user application-data root (no trailing separator).
std::string DesktopFolder();
std::string AppDataRoot();

// Probes a folder by creating a file in it that nobody else can see or collide with and that
// leaves nothing behind: an unnamed file where the system has them, else a temporary name of our
// own form removed at once. So two runs probing one folder at the same moment both see it
// writable, and no file of the user's ("chk.tmp" say) makes it look read-only.
bool IsFolderWritable(const std::string& folder);

// Whether a file name has the form of the temporary files this program makes (".padwright-" and
// eight hexadecimal digits, then ".tmp").
bool IsTemporaryName(std::string_view fileName);

// Removes the temporary files of ours that a killed process left in folder: those that no
// process holds open and that have not changed for a minute. Failures are ignored.
void RemoveStaleTemporaries(const std::string& folder);

// The longest path, in bytes of UTF-8, that this system can open or create.
std::size_t LongestPath();

// The path separators of this system (the first is the preferred one).
std::string_view PathSeparators();
inline char PathSeparator() {
    return PathSeparators().front();
}

} // namespace padwright::platform
