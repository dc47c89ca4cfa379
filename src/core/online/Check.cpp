#include "Check.h"

#include "AppIdentity.h"
#include "Http.h"
#include "i18n/Language.h"
#include "platform/Language.h"
#include "platform/Online.h"

#include <QDate>
#include <QLocale>
#include <thread>

namespace padwright::online {
namespace {

// Fixed constants of the scrambling; changing them makes stored addresses unreadable.
constexpr quint16 kScrambleSeed = 0x5A3C;
constexpr quint16 kScrambleMultiplier = 0x6F4D;
constexpr quint16 kScrambleAddend = 0x3B29;

constexpr int kCheckTimeoutMs = 10000;
constexpr int kMaxRequestsPerDay = 5;
constexpr int kMaxAnnouncingRequestsPerDay = 3;

// The longest values taken from a response; a longer one makes the whole response count as
// failed, so a hostile or broken service cannot make the window lay out a huge text.
constexpr qsizetype kMaxVersionLength = 64;
constexpr qsizetype kMaxUrlLength = 2048;

quint16 NextState(quint16 state, quint8 c) {
    return quint16((unsigned(state) + c) * kScrambleMultiplier + kScrambleAddend);
}

} // namespace

bool IsNumericVersion(QString version) {
    version.remove(QLatin1Char('.'));
    const qint64 none = qint64(INT32_MAX) + 1;
    const qint64 value = DecimalOr(version, none);
    return value >= INT32_MIN && value <= INT32_MAX;
}

CheckResponse ParseCheckResponse(const QString& response) {
    CheckResponse parsed;
    if (response.startsWith(QLatin1String("ERROR")))
        return parsed;
    const QStringList lines = SplitLines(response);
    const QString status = lines.size() >= 4 ? ExtractTag(lines[3], QStringLiteral("result")) : QString();
    if (status != QLatin1String("0") && status != QLatin1String("1"))
        return parsed;
    parsed.version = ExtractTag(lines[0], QStringLiteral("version"));
    parsed.url = ExtractTag(lines[1], QStringLiteral("url"));
    if (parsed.version.size() > kMaxVersionLength || parsed.url.size() > kMaxUrlLength)
        return CheckResponse{};
    parsed.ok = true;
    return parsed;
}

CheckState& SharedCheck() {
    static CheckState* state = new CheckState; // deliberately never freed, see the header
    return *state;
}

void TChecker::Start(CheckState& state) {
    std::thread([checker = std::make_unique<TChecker>(state)] { checker->Execute(); }).detach();
}

void TChecker::Execute() {
    m_state.CheckFinished.store(false, std::memory_order_relaxed);
    CheckNow();
}

void TChecker::CheckNow() {
    // Nothing of the pass is ever shown: a failed step only keeps the response from being read.
    bool checkError = false;
    const AppIdentity& id = Identity();
    const QString appVersion = QString::fromStdString(id.AppVersion);
    const QString machineGuid = GetMachineGuid();
    m_state.SettingsRegistry = SettingsKey::open(SettingsKeyName(id.AppTitle));
    if (!m_state.SettingsRegistry)
        checkError = true;
    SettingsKey* key = m_state.SettingsRegistry.get();
    const auto readText = [key](const char* name) {
        return key ? key->readText(QString::fromLatin1(name)) : QString();
    };
    const auto readInteger = [key](const char* name, qint64 fallback) {
        return key ? key->readInteger(QString::fromLatin1(name), fallback) : fallback;
    };
    const auto write = [key](const char* name, const QString& text) {
        try {
            if (key)
                key->write(QString::fromLatin1(name), text);
        } catch (...) {
            // a value that cannot be saved is ignored; the pass goes on
        }
    };

    const QString lastCheck = readText("LastUpdateCheck");
    const qint64 lastCheckCount = readInteger("LastUpdateCheckCount", 0);
    const QString installedVersion = readText("InstalledVersion");

    qint64 howMany = std::max<qint64>(readInteger("HowMany", 0), 0);
    if (installedVersion != appVersion)
        howMany = 0;
    ++howMany;
    write("HowMany", QString::number(howMany));
    write("InstalledVersion", appVersion);

    const QString storedUrl = readText("CurrentURL");
    m_state.DownloadURL = storedUrl.isEmpty() ? QString() : UnscrambleText(storedUrl);
    m_state.ShowUpdateSetting = readInteger("ShowUpdate", 1);

    const QString today = TodayText();
    if (m_state.ShowUpdateSetting != 0 && !(lastCheck == today && lastCheckCount >= kMaxRequestsPerDay)) {
        const qint64 dayCount = lastCheck == today ? lastCheckCount + 1 : 1;
        write("LastUpdateCheck", today);
        write("LastUpdateCheckCount", QString::number(dayCount));

        const QStringList fields = {
            QStringLiteral("cmd=check"),
            QStringLiteral("appname=") + QString::fromStdString(id.AppTitle),
            QStringLiteral("version=") + appVersion,
            QStringLiteral("os=") + OperatingSystemDescription(),
            QStringLiteral("local=") + GetLocaleName(),
            QStringLiteral("guid=") + machineGuid,
            QStringLiteral("howmany=") + QString::number(howMany),
        };
        QString response;
        try {
            response = HttpPostForm(ServiceAddress("https", "/php/check2.php"), fields, kCheckTimeoutMs);
        } catch (...) {
            // Plain HTTP only when the secure request got no response at all.
            checkError = true;
            try {
                response = HttpPostForm(ServiceAddress("http", "/php/check2.php"), fields, kCheckTimeoutMs);
                checkError = false;
            } catch (...) {
                checkError = true;
            }
        }
        const CheckResponse parsed = checkError ? CheckResponse{} : ParseCheckResponse(response);
        if (parsed.ok) {
            m_state.LatestVersion = parsed.version;
            write("CurrentVersion", m_state.LatestVersion);
            m_state.DownloadURL = parsed.url;
            write("CurrentURL", ScrambleText(m_state.DownloadURL));
            m_state.UpdateAvailable = m_state.LatestVersion != appVersion && IsNumericVersion(m_state.LatestVersion) &&
                                      m_state.ShowUpdateSetting == 1 && dayCount <= kMaxAnnouncingRequestsPerDay;
        }
    }
    m_state.CheckFinished.store(true, std::memory_order_release); // the pass's last write
}

QString ExtractTag(const QString& line, const QString& tag) {
    if (line.isEmpty() || tag.isEmpty())
        return {};
    const QString lower = QString::fromLatin1(tag.toLatin1().toLower());
    const QString open = QLatin1Char('<') + lower + QLatin1Char('>');
    const QString close = QStringLiteral("</") + lower + QLatin1Char('>');
    if (line.size() < open.size() + close.size() || !line.startsWith(open) || !line.endsWith(close))
        return {};
    return line.mid(open.size(), line.size() - open.size() - close.size());
}

QString ScrambleText(const QString& text) {
    QByteArray out;
    quint16 state = kScrambleSeed;
    for (const char b : text.toUtf8()) {
        const auto c = quint8(quint8(b) ^ (state >> 8));
        state = NextState(state, c);
        out += QByteArray::number(c, 16).rightJustified(2, '0');
    }
    return QString::fromLatin1(out.toUpper());
}

QString UnscrambleText(const QString& text) {
    const auto digit = [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9')   ? c.unicode() - '0'
               : c >= QLatin1Char('A') && c <= QLatin1Char('F') ? c.unicode() - 'A' + 10
                                                                : -1;
    };
    const QString hex = text.toUpper();
    QByteArray bytes;
    quint16 state = kScrambleSeed;
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        const auto c = quint8(high * 16 + low);
        bytes += char(quint8(c ^ (state >> 8)));
        state = NextState(state, c);
    }
    return QString::fromUtf8(bytes);
}

QString GetLocaleName() {
    // Taken once, like the locale the program started with.
    static const QString name = [] {
        unsigned id = platform::UserDefaultLocaleId();
        if (id == 0)
            id = 1033;
        const std::string locale = platform::LocaleNameOfId(id);
        return locale.empty() ? QStringLiteral("xx") : QString::fromStdString(locale);
    }();
    return name;
}

QString GetMachineGuid() {
    return QString::fromStdString(platform::MachineGuid());
}

QString FormatOsDescription(const QString& name, int major, int minor, int build, int servicePack, bool is64Bit) {
    const QString edition = is64Bit ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition");
    const QString version =
        QStringLiteral("(Version %1.%2, Build %3, %4)").arg(major).arg(minor).arg(build).arg(edition);
    if (servicePack > 0)
        return name + QStringLiteral(" Service Pack ") + QString::number(servicePack) + QLatin1Char(' ') + version;
    return name + QLatin1Char(' ') + version;
}

QString OperatingSystemDescription() {
    const platform::OsVersion v = platform::OperatingSystemVersion();
    return FormatOsDescription(QString::fromStdString(v.name), v.major, v.minor, v.build, v.servicePack, v.is64Bit);
}

QString TodayText() {
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}

} // namespace padwright::online
