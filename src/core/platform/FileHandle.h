#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// The few calls File needs from the system, one implementation per system. Each returns the
// result the C library would and leaves the reason in errno, so File builds every message.
namespace padwright::platform::handle {

// Writes up to size bytes at the end or at offset; returns the bytes written, or -1.
std::int64_t WriteSome(int handle, const char* data, std::size_t size);
std::int64_t WriteSomeAt(int handle, std::uint64_t offset, const char* data, std::size_t size);
// Returns 0, or -1.
int Close(int handle);

// The error that file creation meets while a WriteFault is armed, or 0 (File.cpp).
int CreationFault();
// A file written while a WriteFault is armed now holds its bytes under path, renamed there (File.cpp).
void FaultRenamed(const std::filesystem::path& path);
// A file of ours was opened again by its name while a WriteFault is armed (File.cpp).
void FaultOpened(int handle);

// This process's id.
std::uint32_t ProcessId();
// A fresh temporary name of our form (IsTemporaryName): random, so that runs and threads never pick
// the same one twice (File.cpp).
std::string TemporaryName();

} // namespace padwright::platform::handle
