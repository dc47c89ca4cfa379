#include "SettingsKey.h"

#include "Error.h"
#include "platform/Online.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <QThread>

namespace padwright::online {
namespace {
const QString kGroup = QStringLiteral("Settings/");
}

QString SettingsKeyName(const std::string& appTitle) {
    QByteArray bytes;
    for (const char32_t c : QString::fromStdString(appTitle).toUcs4())
        bytes += c < 128 ? char(c) : '?';
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

qint64 DecimalOr(const QString& text, qint64 fallback) {
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return fallback;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : fallback;
}

std::unique_ptr<SettingsKey> SettingsKey::open(const QString& keyName) {
    std::unique_ptr<QSettings> settings = platform::OpenSettingsKey(keyName);
    if (!settings)
        return nullptr;
    // The key is opened by the check thread and used by the window afterwards.
    if (QCoreApplication* app = QCoreApplication::instance(); app && settings->thread() != app->thread())
        settings->moveToThread(app->thread());
    return std::unique_ptr<SettingsKey>(new SettingsKey(std::move(settings)));
}

SettingsKey::SettingsKey(std::unique_ptr<QSettings> settings) : m_settings(std::move(settings)) {}

QString SettingsKey::readText(const QString& name, const QString& fallback) const {
    const QVariant value = m_settings->value(kGroup + name);
    return value.isValid() ? value.toString() : fallback;
}

qint64 SettingsKey::readInteger(const QString& name, qint64 fallback) const {
    return DecimalOr(readText(name), fallback);
}

void SettingsKey::write(const QString& name, const QString& text) {
    m_settings->setValue(kGroup + name, text);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw Error("Cannot save the setting \"" + name.toStdString() + "\" in " +
                    m_settings->fileName().toStdString());
}

} // namespace padwright::online
