#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace padwright {

// The version data of an executable, field by field; a field the data lacks stays empty.
struct TEXEVersionData {
    std::string CompanyName;
    std::string FileDescription;
    std::string FileVersion;
    std::string InternalName;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string OriginalFileName;
    std::string ProductName;
    std::string ProductVersion;
    std::string Comments;
    std::string PrivateBuild;
    std::string SpecialBuild;
    // The fixed file version's most significant 32 bits: major << 16 | minor.
    std::uint32_t FileVersionMS = 0;
};

} // namespace padwright

namespace padwright::platform {

// Fills the record from the version resource of an executable; fails with the system's error.
// Systems without version resources answer with the data built into this program.
void ReadVersionData(const std::filesystem::path& fileName, TEXEVersionData& data);

} // namespace padwright::platform
