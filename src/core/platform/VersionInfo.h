#pragma once

#include <filesystem>

namespace padwright {
struct TEXEVersionData;
}

namespace padwright::platform {

// Fills the record from the version resource of an executable; fails with the system's error.
// Systems without version resources answer with the data built into this program.
void ReadVersionData(const std::filesystem::path& fileName, TEXEVersionData& data);

} // namespace padwright::platform
