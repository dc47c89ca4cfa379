#pragma once

#include <QSettings>
#include <QString>
#include <memory>
#include <string>

namespace padwright::online {

// The name of the settings key: the MD5 digest of the application title as 32 upper-case hex
// digits, taken over one byte per character (a character from 128 on counts as "?").
QString SettingsKeyName(const std::string& appTitle);

// The open settings key of the update check. Every value sits in the group "Settings" and is
// stored as text.
class SettingsKey {
public:
    // Opens, creating when missing, the key of this name; null when it cannot be opened.
    static std::unique_ptr<SettingsKey> open(const QString& keyName);

    // The value's text, or fallback when it is missing.
    QString readText(const QString& name, const QString& fallback = {}) const;
    // The value read as a whole signed decimal number, or fallback when it is missing or not one.
    qint64 readInteger(const QString& name, qint64 fallback) const;
    // Writes the value and saves the key; fails with an Error when it could not be saved.
    void write(const QString& name, const QString& text);

private:
    explicit SettingsKey(std::unique_ptr<QSettings> settings);
    std::unique_ptr<QSettings> m_settings;
};

// "StrToInt64Def": the whole text as a signed decimal number, or fallback.
qint64 DecimalOr(const QString& text, qint64 fallback);

} // namespace padwright::online
