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

// Reads the version data of the named executable. Fails with the system's error.
// Off Windows, executables carry no version resource and the data built into this program is returned.
void GetEXEVersionData(const std::filesystem::path& fileName, TEXEVersionData& data);

// The application title, distinct from AppTitle: the caption of the general error box.
inline constexpr const char* kApplicationTitle = "Padwright";

// Process-wide identity, written once while the main window is created and only read afterwards.
struct AppIdentity {
    std::string AppCompanyName;
    std::string AppProductName;
    std::string AppVersion;
    std::string AppTitle;
    std::string AppDataFolder; // always ends in a path separator
    std::string LastFolder;

    // The version fields, in the order of the main window's creation: company, product, version, title.
    void loadVersion(const std::filesystem::path& executable);
    // The executable's folder if writable, else the per-user folder root/Company/Product/.
    void chooseDataFolder(const std::string& executableFolder);
};

AppIdentity& Identity();

// Address of the online help page for a product.
std::string HelpAddress(const std::string& productName);

// Address of the maker's home page.
std::string HomePageAddress();

} // namespace padwright
