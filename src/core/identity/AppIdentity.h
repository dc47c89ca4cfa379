#pragma once

#include "platform/VersionInfo.h"

#include <filesystem>
#include <string>

namespace padwright {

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

// The maker's hosts are settings of the build, each empty unless the build names one; an
// environment variable replaces a host at run time (a host name or address, optionally with
// ":port"; any other value is ignored): PADWRIGHT_HOME_HOST, PADWRIGHT_HELP_HOST and
// PADWRIGHT_SERVICE_HOST. A program with no host configured contacts nothing.
std::string ConfiguredHost(const char* environmentVariable, const std::string& buildHost);
std::string HomeHost();
std::string HelpHost();
std::string ServiceHost();

// The maker's web pages; each is empty when its host is not configured.
// The online help page for a product: http, "/help/" + product in lower case with "-" for spaces + "/".
std::string HelpAddress(const std::string& productName);
std::string HomePageAddress();      // http, "/"
std::string CreditsPageAddress();   // https, "/blog/credits-and-acknowledgements/"
std::string UninstallPageAddress(); // http, "/blog/how-to-uninstall-quarlex-software/"

// The program's own documentation, opened in place of a web page whose host is not configured:
// README.html or README.md beside the executable, or in the documentation folder of an install
// (<prefix>/share/doc/padwright beside <prefix>/bin); empty when there is none.
std::string LocalReadme(const std::filesystem::path& programFolder);

} // namespace padwright
