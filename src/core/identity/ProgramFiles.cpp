#include "ProgramFiles.h"

#include "BuildInfo.h"

#include <QDir>
#include <QFileInfo>

namespace padwright {
namespace {

QString Beside(const QString& programFolder, const QString& name) {
    QString path = programFolder;
    if (!path.endsWith(QLatin1Char('/')) && !path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + name;
}

QString Installed(const QString& programFolder, const char* relativeFolder, const QString& name) {
    return QDir::cleanPath(programFolder + QLatin1Char('/') + QLatin1String(relativeFolder) + QLatin1Char('/') + name);
}

} // namespace

QString LanguageFolderFor(const QString& programFolder) {
    const QString beside = Beside(programFolder, QStringLiteral("Languages"));
    if (QFileInfo(beside).isDir())
        return beside;
    const QString installed = Installed(programFolder, PADWRIGHT_DATA_FROM_BIN, QStringLiteral("Languages"));
    return QFileInfo(installed).isDir() ? QDir::toNativeSeparators(installed) : beside;
}

QString LicenseFileFor(const QString& programFolder) {
    const QString beside = Beside(programFolder, QStringLiteral("license.txt"));
    if (QFileInfo(beside).isFile())
        return beside;
    const QString installed = Installed(programFolder, PADWRIGHT_DOC_FROM_BIN, QStringLiteral("license.txt"));
    return QFileInfo(installed).isFile() ? QDir::toNativeSeparators(installed) : beside;
}

} // namespace padwright
