#include "AppIdentity.h"

#include "BuildInfo.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"
#include "text/Paths.h"

namespace padwright {

void GetEXEVersionData(const std::filesystem::path& fileName, TEXEVersionData& data) {
    platform::ReadVersionData(fileName, data);
}

void AppIdentity::loadVersion(const std::filesystem::path& executable) {
    TEXEVersionData data;
    GetEXEVersionData(executable, data);
    AppCompanyName = data.CompanyName;
    AppProductName = data.ProductName;
    AppVersion = std::to_string(data.FileVersionMS >> 16) + "." + std::to_string(data.FileVersionMS & 0xFFFF);
    AppTitle = AppCompanyName + " - " + AppProductName;
}

void AppIdentity::chooseDataFolder(const std::string& executableFolder) {
    const char sep = platform::PathSeparator();
    if (platform::IsFolderWritable(executableFolder)) {
        AppDataFolder = executableFolder;
        if (AppDataFolder.empty() || AppDataFolder.back() != sep)
            AppDataFolder += sep;
        return;
    }
    const std::string company = platform::AppDataRoot() + sep + AppCompanyName;
    const std::string product = company + sep + AppProductName;
    std::error_code ignored; // a failure, or a folder that exists, changes nothing
    std::filesystem::create_directory(Utf8Path(company), ignored);
    std::filesystem::create_directory(Utf8Path(product), ignored);
    AppDataFolder = product + sep;
}

AppIdentity& Identity() {
    static AppIdentity identity;
    return identity;
}

std::string HelpAddress(const std::string& productName) {
    std::string part;
    for (const char c : productName)
        part += (c == ' ') ? '-' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return std::string("http://") + PADWRIGHT_HELP_HOST + "/help/" + part + "/";
}

std::string HomePageAddress() {
    return std::string("http://") + PADWRIGHT_HOME_HOST + "/";
}

} // namespace padwright
