#pragma once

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

// Probes a folder by creating "chk.tmp" in it exclusively and removing it again.
// An existing "chk.tmp" makes the answer false and is left untouched.
bool IsFolderWritable(const std::string& folder);

// The path separators of this system (the first is the preferred one).
std::string_view PathSeparators();
inline char PathSeparator() {
    return PathSeparators().front();
}

} // namespace padwright::platform
