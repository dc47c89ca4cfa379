#include "Online.h"

#include <QSysInfo>
#include <windows.h>

namespace padwright::platform {

namespace {
const QString kServiceModules = QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\VS\\ServiceModules\\");
}

QString SettingsKeyLocation(const QString& keyName) {
    return kServiceModules + keyName;
}

std::unique_ptr<QSettings> OpenSettingsKey(const QString& keyName) {
    auto settings = std::make_unique<QSettings>(SettingsKeyLocation(keyName), QSettings::NativeFormat);
    if (settings->status() != QSettings::NoError)
        return nullptr;
    return settings;
}

std::string MachineGuid() {
    // The 64-bit view of the registry, also for a 32-bit build.
    const QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography"),
                        QSettings::Registry64Format);
    return key.value(QStringLiteral("MachineGuid")).toString().toStdString();
}

unsigned UserDefaultLocaleId() {
    return GetUserDefaultLCID();
}

OsVersion OperatingSystemVersion() {
    OsVersion v;
    v.name = QSysInfo::prettyProductName().toStdString();
    // RtlGetVersion reports the real version, whatever the program's manifest says.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        const auto fn =
            reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (fn && fn(&info) == 0) {
            v.major = int(info.dwMajorVersion);
            v.minor = int(info.dwMinorVersion);
            v.build = int(info.dwBuildNumber);
            v.servicePack = int(info.wServicePackMajor);
        }
    }
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    v.is64Bit = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ||
                system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    return v;
}

} // namespace padwright::platform
