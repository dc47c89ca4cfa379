#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <string>

// The system services of the update check and feedback: where the settings key lives, what
// identifies the machine, the locale and the operating system.
namespace padwright::platform {

// Opens (creating when missing) the per-user settings key of the update check. Windows: the
// registry key HKEY_CURRENT_USER\SOFTWARE\Microsoft\VS\ServiceModules\<keyName>; elsewhere the
// text file SettingsKeyFile(keyName). Returns null when the key cannot be opened.
std::unique_ptr<QSettings> OpenSettingsKey(const QString& keyName);
// Where the settings key is kept, for messages and documentation.
QString SettingsKeyLocation(const QString& keyName);

// The machine's installation identifier, formatted like a GUID, or an empty text. Windows: the
// system's "MachineGuid". Elsewhere an id of this program derived from /etc/machine-id, which
// must not be sent itself.
std::string MachineGuid();

// The Windows language identifier of the user's default locale (the one that formats dates),
// 0 when it has none.
unsigned UserDefaultLocaleId();

// The operating system for the update request: name, version numbers, service pack and whether
// the system itself (not this program) is 64-bit.
struct OsVersion {
    std::string name;
    int major = 0;
    int minor = 0;
    int build = 0;
    int servicePack = 0;
    bool is64Bit = false;
};
OsVersion OperatingSystemVersion();

} // namespace padwright::platform
