#include "AppIdentity.h"

#include "BuildInfo.h"
#include "Paths.h"
#include "platform/Platform.h"
#include "platform/VersionInfo.h"

#include <QRegularExpression>
#include <QString>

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

std::string ConfiguredHost(const char* environmentVariable, const std::string& buildHost) {
    // Only a host with an optional port: the variable must not be able to change a path or scheme.
    static const QRegularExpression hostPort(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"));
    const QString fromEnvironment = qEnvironmentVariable(environmentVariable);
    if (hostPort.match(fromEnvironment).hasMatch())
        return fromEnvironment.toStdString();
    return buildHost;
}

std::string HomeHost() {
    return ConfiguredHost("PADWRIGHT_HOME_HOST", PADWRIGHT_HOME_HOST);
}
std::string HelpHost() {
    return ConfiguredHost("PADWRIGHT_HELP_HOST", PADWRIGHT_HELP_HOST);
}
std::string ServiceHost() {
    return ConfiguredHost("PADWRIGHT_SERVICE_HOST", PADWRIGHT_SERVICE_HOST);
}

namespace {
std::string Page(const char* scheme, const std::string& host, const std::string& path) {
    return host.empty() ? std::string() : std::string(scheme) + "://" + host + path;
}
} // namespace

std::string HelpAddress(const std::string& productName) {
    std::string part;
    for (const char c : productName)
        part += (c == ' ') ? '-' : (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return Page("http", HelpHost(), "/help/" + part + "/");
}

std::string HomePageAddress() {
    return Page("http", HomeHost(), "/");
}

std::string CreditsPageAddress() {
    return Page("https", HomeHost(), "/blog/credits-and-acknowledgements/");
}

std::string UninstallPageAddress() {
    return Page("http", HomeHost(), "/blog/how-to-uninstall-quarlex-software/");
}

std::string LocalReadme(const std::filesystem::path& programFolder) {
    const std::filesystem::path installed = Utf8Path(PADWRIGHT_DOC_FROM_BIN);
    for (const std::filesystem::path& folder : {std::filesystem::path(), installed}) {
        for (const char* name : {"README.html", "README.md"}) {
            const std::filesystem::path candidate = (programFolder / folder / name).lexically_normal();
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec))
                return PathUtf8(candidate);
        }
    }
    return {};
}

} // namespace padwright
