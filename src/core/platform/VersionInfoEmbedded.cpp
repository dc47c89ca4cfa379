#include "BuildInfo.h"
#include "VersionInfo.h"

namespace padwright::platform {

void ReadVersionData(const std::filesystem::path&, TEXEVersionData& data) {
    data.CompanyName = PADWRIGHT_COMPANY;
    data.FileDescription = PADWRIGHT_PRODUCT;
    data.FileVersion = PADWRIGHT_FILE_VERSION;
    data.ProductName = PADWRIGHT_PRODUCT;
    data.ProductVersion = PADWRIGHT_FILE_VERSION;
    data.FileVersionMS = (std::uint32_t(PADWRIGHT_VERSION_MAJOR) << 16) | std::uint32_t(PADWRIGHT_VERSION_MINOR);
}

} // namespace padwright::platform
