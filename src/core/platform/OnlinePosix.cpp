#include "Language.h"
#include "Online.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>
#include <cstdlib>

namespace padwright::platform {

QString SettingsKeyLocation(const QString& keyName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/padwright/") +
           keyName + QStringLiteral(".ini");
}

std::unique_ptr<QSettings> OpenSettingsKey(const QString& keyName) {
    const QString file = SettingsKeyLocation(keyName);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return nullptr;
    auto settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        return nullptr;
    return settings;
}

std::string MachineGuid() {
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray id = file.read(64).trimmed();
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    if (!hex32.match(QString::fromLatin1(id)).hasMatch())
        return {};
    // The machine id is confidential: send a keyed hash of it under this program's own key, the
    // way application-specific machine ids are made, shaped as a version 4 GUID.
    static const QByteArray appKey = QByteArray::fromHex("6b0f3c5e9a2d4e71b8c4d2a05f1e7c93");
    QByteArray bytes =
        QMessageAuthenticationCode::hash(appKey, QByteArray::fromHex(id), QCryptographicHash::Sha256).left(16);
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return QStringLiteral("%1-%2-%3-%4-%5")
        .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12))
        .toStdString();
}

unsigned UserDefaultLocaleId() {
    // The locale of dates, as the C library picks it for LC_TIME (not the messages' locale that
    // QLocale::system() is named after).
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return LanguageIdOfLocale(value);
    }
    return LanguageIdOfLocale("C");
}

OsVersion OperatingSystemVersion() {
    OsVersion v;
    v.name = QSysInfo::prettyProductName().toStdString();
    // The kernel's release, "6.1.0-18-amd64": its first three numbers.
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = numbers.match(QSysInfo::kernelVersion());
    v.major = m.captured(1).toInt();
    v.minor = m.captured(2).toInt();
    v.build = m.captured(3).toInt();
    const QString arch = QSysInfo::currentCpuArchitecture();
    v.is64Bit = arch.contains(QLatin1String("64")) || arch == QLatin1String("s390x");
    return v;
}

} // namespace padwright::platform
