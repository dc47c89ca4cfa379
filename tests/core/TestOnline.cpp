/*
 * Exercises the online part of the program, that is the update check, the feedback sender and the
 * helpers below them, against a local test service that speaks plain HTTP. The helper tests call
 * one function per row and compare its result. The pass tests first put values into the settings
 * file and choose the service's answer, then run a check, and finally compare the state object,
 * the recorded requests and the settings file. The service object and the process environment are
 * shared by all tests, so each row begins with a fresh start of the service's test state. Requests
 * go out over https first and then over http, which is why one delivered request is recorded where
 * two were tried.
 */
#include "AppIdentity.h"
#include "BuildInfo.h"
#include "Error.h"
#include "TestService.h"
#include "TestSupport.h"
#include "online/Check.h"
#include "online/Feedback.h"
#include "online/Http.h"
#include "platform/Language.h"
#include "platform/Online.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace padwright;
using namespace padwright::online;
using namespace padwright::test;

namespace {

// A well-formed answer of the service.
QByteArray Answer(const QByteArray& version, const QByteArray& url = "https://dl.example.org/pw.exe",
                  const QByteArray& result = "1") {
    // Each element stands on its own line ended by CRLF, with the result last. Several rows of
    // responses_data build broken answers by replacing pieces of this text, such as the line ends
    // or the closing version mark, so a change of layout here can turn those replacements into
    // no-ops.
    return "<version>" + version + "</version>\r\n<url>" + url + "</url>\r\n<message>Hi</message>\r\n<result>" +
           result + "</result>\r\n";
}

using Values = QMap<QString, QString>;

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name, which then runs once per row.
class TestOnline : public QObject {
    Q_OBJECT

private:
    // One instance lives as long as the test object, so answers, requests and hang-ups would carry
    // over between tests if init() did not start each one anew.
    TestService m_service;

    // The path follows from the application title alone: the title becomes a key name, and the key
    // name a file location. It is worked out at each call, so the identity must be set before the
    // first use.
    QString settingsFile() const { return platform::SettingsKeyLocation(SettingsKeyName(Identity().AppTitle)); }
    // Adds to the file and leaves keys that are not named untouched. The QSettings object writes
    // its changes out when it is destroyed at the end of this function, so the values are on disk
    // before a pass starts.
    void store(const Values& values) {
        QSettings file(settingsFile(), QSettings::IniFormat);
        for (auto it = values.begin(); it != values.end(); ++it)
            file.setValue(QStringLiteral("Settings/") + it.key(), it.value());
    }
    // A key that is absent gives an invalid QVariant. Tests use isValid() to tell a value that was
    // never written from one that was written as an empty string, which toString() alone cannot
    // show.
    QVariant stored(const QString& name) const {
        return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("Settings/") + name);
    }
    // Calls Execute() directly, so the pass is over when this returns and the tests can look at
    // the state without waiting. The checker is a temporary that works on the state by reference;
    // the state outlives it and goes to the caller.
    std::unique_ptr<CheckState> runPass() {
        auto state = std::make_unique<CheckState>();
        TChecker(*state).Execute();
        return state;
    }

private slots:
    // Runs once, before all tests. If the service is not running, the failed check here makes Qt
    // Test skip every test function instead of letting each fail for the same reason.
    void initTestCase() {
        QVERIFY(m_service.running());
        SetTestIdentity();
    }
    // Qt Test calls this before each row, not just before each function. Tests count requests from
    // zero and expect no stored settings, and some leave PADWRIGHT_SERVICE_HOST or XDG_CONFIG_HOME
    // changed when they end, so the next row depends on this call.
    void init() { m_service.startTest(); }

    // ---- the pieces of the check

    void scrambleRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("address") << QStringLiteral("https://dl.example.org/pw-2.1.exe?x=1&y=2");
        // Characters and bytes differ here: the 15 characters take 20 bytes in UTF-8, so 40 digits
        // are expected.
        QTest::newRow("non-ascii") << QStringLiteral("https://例え.jp/ü");
    }
    void scrambleRoundTrip() {
        QFETCH(QString, text);
        const QString scrambled = ScrambleText(text);
        // Two hex digits stand for each UTF-8 byte, so the scrambled text is plain ASCII and can
        // be kept in the settings file whatever the address holds.
        QCOMPARE(scrambled.size(), text.toUtf8().size() * 2);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(scrambled).hasMatch());
        // The scrambled form must be more than the hex dump of the text. The empty text is left
        // out because every string contains the empty string, so the check would fail for it.
        if (!text.isEmpty())
            QVERIFY(!scrambled.contains(QString::fromLatin1(text.toUtf8().toHex().toUpper())));
        QCOMPARE(UnscrambleText(scrambled), text);
        // Scrambling writes upper-case digits, but reading accepts either case.
        QCOMPARE(UnscrambleText(scrambled.toLower()), text);
        QCOMPARE(UnscrambleText(scrambled + QLatin1Char('7')), text); // a trailing odd digit is ignored
    }

    void unscrambleRejectsNonHex_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << QStringLiteral("ZZ");
        // The insertion falls on a pair boundary, so the second pair read is a blank and a 1. A
        // number parser that skips leading blanks would take it for the value 1; the same goes for
        // the sign in the next row.
        QTest::newRow("blank inside") << ScrambleText(QStringLiteral("abc")).insert(2, QStringLiteral(" 1"));
        QTest::newRow("sign") << QStringLiteral("+1");
        // Read in pairs this is "0x" and "41". The first pair is not two hex digits, although a
        // parser given the whole text might accept the prefix.
        QTest::newRow("prefix") << QStringLiteral("0x41");
    }
    void unscrambleRejectsNonHex() {
        QFETCH(QString, text);
        // One bad pair empties the whole result. The "blank inside" row shows this, since its
        // first pair is valid and still nothing of it is returned.
        QCOMPARE(UnscrambleText(text), QString());
    }

    // The element has to fill the whole line, and no match is reported as an empty string. An
    // empty element therefore gives the same result as a line without the tag, and callers cannot
    // tell the two apart.
    void extractTag_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "<version>2.1</version>"
                               << "version"
                               << "2.1";
        // The case rule is one-sided: the tag asked for is lowered, so "URL" finds <url>, while
        // the line is compared as it stands, so <Version> further down is not found.
        QTest::newRow("tag given upper-case") << "<url>u</url>"
                                              << "URL"
                                              << "u";
        QTest::newRow("empty element") << "<url></url>"
                                       << "url" << QString();
        QTest::newRow("element upper-case") << "<Version>2.1</Version>"
                                            << "version" << QString();
        QTest::newRow("trailing blank") << "<version>2.1</version> "
                                        << "version" << QString();
        QTest::newRow("leading blank") << " <version>2.1</version>"
                                       << "version" << QString();
        QTest::newRow("other tag") << "<result>1</result>"
                                   << "version" << QString();
        // The line has six characters, fewer than the seven that the opening and closing marks for
        // "a" need together, so no value can lie between them.
        QTest::newRow("marks overlap") << "<a>/a>"
                                       << "a" << QString();
        QTest::newRow("empty line") << QString() << "version" << QString();
        // An empty tag never matches, even though the marks built from it would fit this line.
        QTest::newRow("empty tag") << "<>x</>" << QString() << QString();
    }
    void extractTag() {
        QFETCH(QString, line);
        QFETCH(QString, tag);
        QFETCH(QString, value);
        QCOMPARE(ExtractTag(line, tag), value);
    }

    // The key names the settings file, so these expected values are fixed: if the same title gave
    // another key, settings already stored under the old one would no longer be found.
    void settingsKeyName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("key");
        QTest::newRow("ascii") << "QUARLEX - Padwright"
                               << "D1343CC6B0A60E25EB35501C4F810485";
        // One "?" per character from 128 on, however many bytes it takes in UTF-8.
        QTest::newRow("non-ascii") << "Ça - b€"
                                   << "A25DD830AA76E76D73E1CEFC84EFF2A6";
        QTest::newRow("outside the BMP") << "😀"
                                         << "D1457B72C3FB323A2671125AEF3EAB5D";
    }
    void settingsKeyName() {
        QFETCH(QString, title);
        QFETCH(QString, key);
        // The title goes in as UTF-8 bytes, which is why the rows beyond ASCII matter: the
        // replacement has to work on decoded characters and not on single bytes.
        QCOMPARE(SettingsKeyName(title.toStdString()), key);
    }

    void formEncode_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("form");
        QTest::newRow("spaces") << QStringList{"cmd=check", "appname=QUARLEX - Padwright"}
                                << QByteArray("cmd=check&appname=QUARLEX+-+Padwright");
        // Characters with a meaning in a form are escaped inside a value, so that text typed by a
        // user cannot start a new field. Other characters are escaped byte by byte in UTF-8, so
        // "ü" becomes %C3%BC.
        QTest::newRow("reserved and utf-8")
            << QStringList{"feedback=a&b=c+d%\r\nü"} << QByteArray("feedback=a%26b%3Dc%2Bd%25%0D%0A%C3%BC");
        // Only the first = separates name from value; the second one in "k=a=b" belongs to the
        // value and is escaped. A field without = is sent with an empty value, just like "e=".
        QTest::newRow("split at the first =") << QStringList{"k=a=b", "bare", "e="} << QByteArray("k=a%3Db&bare=&e=");
    }
    void formEncode() {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, form);
        QCOMPARE(FormEncode(fields), form);
    }

    void serviceAddress_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QString>("address");
        // Without a valid variable: the build's host, none by default.
        const QString build = QByteArray(PADWRIGHT_SERVICE_HOST).isEmpty()
                                  ? QString()
                                  : QStringLiteral("https://" PADWRIGHT_SERVICE_HOST "/php/check2.php");
        // A null QByteArray means that the variable is removed from the environment, not that it
        // is set to an empty text.
        QTest::newRow("unset") << QByteArray() << build;
        QTest::newRow("host and port") << QByteArray("127.0.0.1:8080") << "https://127.0.0.1:8080/php/check2.php";
        QTest::newRow("name") << QByteArray("updates.example.net") << "https://updates.example.net/php/check2.php";
        QTest::newRow("ipv6") << QByteArray("[::1]:81") << "https://[::1]:81/php/check2.php";
        // A variable that is more than a host with an optional port is dropped as a whole. The
        // host part of "evil.example/x?" is not picked out; the address is the same as with no
        // variable at all.
        QTest::newRow("path ignored") << QByteArray("evil.example/x?") << build;
        QTest::newRow("scheme ignored") << QByteArray("file:///etc") << build;
    }
    void serviceAddress() {
        QFETCH(QByteArray, variable);
        QFETCH(QString, address);
        if (variable.isNull())
            qunsetenv("PADWRIGHT_SERVICE_HOST");
        else
            qputenv("PADWRIGHT_SERVICE_HOST", variable);
        // The scheme and path come from the caller and the host from the environment or the build,
        // so the same variable serves the check and the feedback, over https and http alike.
        QCOMPARE(ServiceAddress("https", "/php/check2.php"), address);
    }

    void osDescription_data() {
        QTest::addColumn<int>("servicePack");
        QTest::addColumn<bool>("is64");
        QTest::addColumn<QString>("text");
        QTest::newRow("64-bit") << 0 << true << "Debian GNU/Linux 12 (Version 6.1, Build 0, 64-bit Edition)";
        QTest::newRow("32-bit") << 0 << false << "Debian GNU/Linux 12 (Version 6.1, Build 0, 32-bit Edition)";
        // The service pack goes between the system's name and the bracket. A pack number of 0, as
        // in the rows above, leaves these words out altogether.
        QTest::newRow("service pack") << 3 << false
                                      << "Debian GNU/Linux 12 Service Pack 3 (Version 6.1, Build 0, 32-bit Edition)";
    }
    void osDescription() {
        QFETCH(int, servicePack);
        QFETCH(bool, is64);
        QFETCH(QString, text);
        QCOMPARE(FormatOsDescription(QStringLiteral("Debian GNU/Linux 12"), 6, 1, 0, servicePack, is64), text);
    }

    void systemValues() {
        // This machine's own: the forms the service expects.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^.+ \(Version \d+\.\d+, Build \d+, (32|64)-bit Edition\)$)"))
                     .match(OperatingSystemDescription())
                     .hasMatch(),
                 qPrintable(OperatingSystemDescription()));
        QCOMPARE(GetLocaleName(), QStringLiteral("en-US")); // the tests run in the C locale
        // 1031 is the Windows locale identifier for German as used in Germany. An identifier
        // without a known locale, as in the next line, gives an empty name.
        QCOMPARE(QString::fromStdString(platform::LocaleNameOfId(1031)), QStringLiteral("de-DE"));
        QCOMPARE(QString::fromStdString(platform::LocaleNameOfId(0x7FFF)), QString());

        const QString guid = GetMachineGuid();
        const QByteArray raw = ReadAll(QStringLiteral("/etc/machine-id")).trimmed();
        // Without a machine id there is nothing to derive a value from, so the guid has to be
        // empty and the remaining checks do not apply.
        if (raw.isEmpty()) {
            QCOMPARE(guid, QString());
            return;
        }
        // The value must look like a random UUID: the third group starts with the version digit 4,
        // and the fourth with 8, 9, a or b for the variant.
        QVERIFY2(
            QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                .match(guid)
                .hasMatch(),
            qPrintable(guid));
        // The guid must not give away the machine id. The first two groups hold 12 digits and the
        // fixed version digit is the 13th, so an id that had merely been reformatted would show
        // its first 12 characters here once the dashes are gone.
        QVERIFY(!QString(guid).remove(QLatin1Char('-')).contains(QString::fromLatin1(raw.left(12))));
        // A second call must give the same value, as the service receives it with each check.
        QCOMPARE(GetMachineGuid(), guid);
    }

    // The locale sent is the one that formats the stored date: LC_TIME's, not the messages'.
    void localeOfDates_data() {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcTime");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("name");
        // LC_MESSAGES is set in every row and differs from the expected name each time, so a
        // lookup that used the language of the messages would fail in all of them.
        QTest::newRow("LANG, not LC_MESSAGES")
            << QByteArray() << QByteArray() << QByteArray("fr_FR.UTF-8") << QByteArray("de_DE.UTF-8") << "de-DE";
        QTest::newRow("LC_TIME before LANG")
            << QByteArray() << QByteArray("it_IT.UTF-8") << QByteArray("fr_FR") << QByteArray("de_DE") << "it-IT";
        QTest::newRow("LC_ALL before all") << QByteArray("es_ES.UTF-8") << QByteArray("it_IT") << QByteArray("fr_FR")
                                           << QByteArray("de_DE") << "es-ES";
        // LC_MESSAGES alone does not count, so the result is the default, en-US.
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray("fr_FR") << QByteArray() << "en-US";
    }
    void localeOfDates() {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcTime);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(QString, name);
        const char* names[] = {"LC_ALL", "LC_TIME", "LC_MESSAGES", "LANG"};
        const QByteArray values[] = {lcAll, lcTime, lcMessages, lang};
        // Keeps the environment of the test run. A variable that was not set comes back as an
        // empty one, which makes no difference to the lookup.
        QByteArray saved[4];
        for (int i = 0; i < 4; ++i) {
            saved[i] = qgetenv(names[i]);
            qputenv(names[i], values[i]); // empty counts as not set
        }
        // Only the identifier is taken while the variables are changed. The comparison waits until
        // they are restored, because a failing QCOMPARE returns from the function at once and
        // would leave them changed for the tests that follow.
        const unsigned id = platform::UserDefaultLocaleId();
        for (int i = 0; i < 4; ++i)
            qputenv(names[i], saved[i]);
        QCOMPARE(QString::fromStdString(platform::LocaleNameOfId(id)), name);
    }

    // ---- HttpPostForm

    void postOverPlainHttp() {
        // The service gives this text as its answer whatever is posted, so the comparison shows
        // that the body comes back unaltered.
        m_service.answer("anything, any status");
        const QString body = HttpPostForm(QStringLiteral("http://%1/php/feedback.php").arg(m_service.host()),
                                          {QStringLiteral("a=1 2"), QStringLiteral("b=ü")}, 3000);
        QCOMPARE(body, QStringLiteral("anything, any status"));
        const QList<QJsonObject> requests = m_service.newRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0]["path"].toString(), QStringLiteral("/php/feedback.php"));
        QCOMPARE(requests[0]["body"].toString(), QStringLiteral("a=1+2&b=%C3%BC"));
        QCOMPARE(requests[0]["headers"].toObject()["content-type"].toString(),
                 QStringLiteral("application/x-www-form-urlencoded"));
    }

    void noResponseFails_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort());
        // The service understands plain HTTP only, so the https attempt ends before any form is
        // sent.
        QTest::newRow("TLS handshake fails") << QStringLiteral("https://%1/").arg(m_service.host());
    }
    void noResponseFails() {
        QFETCH(QString, url);
        QVERIFY_THROWS_EXCEPTION(Error, HttpPostForm(url, {QStringLiteral("cmd=check")}, 3000));
        // A connection that fails during the handshake is not recorded as a request. The tests of
        // the check and the feedback rely on this when they expect exactly one request after a
        // failed https attempt.
        QCOMPARE(m_service.newRequests().size(), 0);
    }

    // Servers that answer badly: each request still ends, with at most the capped body, and the
    // connection is closed (the service sees the hang-up). How long each takes: bench/online-timeouts.sh.
    void misbehavingServers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qsizetype>("body"); // bytes returned; -1: fails as no response
        QTest::addColumn<QString>("hangup");
        QTest::newRow("silent") << QByteArray("@silent") << qsizetype(-1) << "silent";
        QTest::newRow("trickle") << QByteArray("@trickle") << qsizetype(-1) << "trickle";
        // A body that never ends is not an error: reading stops at kMaxResponseBody and the part
        // received up to there is returned. The two rows above never complete a response and have
        // to throw.
        QTest::newRow("endless") << QByteArray("@endless") << kMaxResponseBody << "endless";
    }
    void misbehavingServers() {
        QFETCH(QByteArray, answer);
        QFETCH(qsizetype, body);
        QFETCH(QString, hangup);
        m_service.answer(answer);
        // The list of hang-ups grows, so the count before the request is needed to recognise the
        // new entry.
        const qsizetype before = m_service.hangups().size();
        const QString url = QStringLiteral("http://%1/").arg(m_service.host());
        if (body < 0) {
            QVERIFY_THROWS_EXCEPTION(Error, HttpPostForm(url, {}, 1000));
        } else {
            const QString received = HttpPostForm(url, {}, 1000);
            QCOMPARE(received.size(), body);
            QVERIFY(received.startsWith(QStringLiteral("xxxx")));
        }
        // The service notices the closed connection at some moment after the client has returned,
        // so the count is polled for a while instead of being read once.
        QTRY_COMPARE(m_service.hangups().size(), before + 1);
        // An entry starts with the kind of answer, followed by a blank and a number. For "trickle"
        // the number has to be above 0; text that is not a number would read as 0 and fail too.
        const QString last = m_service.hangups().last();
        QVERIFY2(last.section(' ', 0, 0) == hangup, qPrintable(last));
        if (hangup == "trickle") // some of it came before the cap on the whole request ended it
            QVERIFY2(last.section(' ', 1).toInt() > 0, qPrintable(last));
    }

    // ---- the check pass

    void firstRunEver() {
        // Nothing is stored yet, so this test fixes the defaults: updates are shown, and both
        // counters start at 1.
        m_service.answer(Answer("2.1"));
        const auto state = runPass();
        QVERIFY(state->finished());
        QVERIFY(state->UpdateAvailable);
        QCOMPARE(state->LatestVersion, QStringLiteral("2.1"));
        QCOMPARE(state->DownloadURL, QStringLiteral("https://dl.example.org/pw.exe"));
        QCOMPARE(state->ShowUpdateSetting, 1);
        QVERIFY(state->SettingsRegistry);

        // https could not even shake hands with the plain service, so the answer came over http.
        const QList<QJsonObject> requests = m_service.newRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0]["path"].toString(), QStringLiteral("/php/check2.php"));
        const QStringList fields = TestService::fields(requests[0]);
        // The number and order of the fields are part of what is checked; launchCounter reads the
        // launch count as the last field.
        QCOMPARE(fields.size(), 7);
        QCOMPARE(fields.mid(0, 3), (QStringList{"cmd=check", "appname=QUARLEX - Padwright", "version=2.0"}));
        QCOMPARE(fields[3], QStringLiteral("os=") + OperatingSystemDescription());
        QCOMPARE(fields[4], QStringLiteral("local=en-US"));
        QCOMPARE(fields[5], QStringLiteral("guid=") + GetMachineGuid());
        QCOMPARE(fields[6], QStringLiteral("howmany=1"));

        QCOMPARE(stored("HowMany").toString(), QStringLiteral("1"));
        QCOMPARE(stored("InstalledVersion").toString(), QStringLiteral("2.0"));
        // The date is stored as text in the short format of the system's locale. dailyLimits
        // builds its dates the same way, because a different format would not be recognised as
        // today.
        QCOMPARE(stored("LastUpdateCheck").toString(),
                 QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
        QCOMPARE(stored("LastUpdateCheckCount").toString(), QStringLiteral("1"));
        QCOMPARE(stored("CurrentVersion").toString(), QStringLiteral("2.1"));
        // The file holds the scrambled address, while the state above has it in plain form.
        QCOMPARE(stored("CurrentURL").toString(), ScrambleText(QStringLiteral("https://dl.example.org/pw.exe")));
        // The default of 1 is used but not written, so an absent key continues to mean the
        // default.
        QVERIFY(!stored("ShowUpdate").isValid());

        // The key is a text file another program can read.
        const ProcessResult read =
            RunPython(QStringLiteral("import configparser, sys\n"
                                     "c = configparser.ConfigParser(); c.optionxform = str\n"
                                     "c.read(sys.argv[1])\n"
                                     "print(c['Settings']['HowMany'], c['Settings']['CurrentVersion'])"),
                      {settingsFile()});
        // Python's configparser turns option names into lower case unless optionxform is replaced,
        // so the script sets it to find HowMany as written in the file.
        QCOMPARE(read.out.trimmed(), QByteArray("1 2.1"));
    }

    void launchCounter_data() {
        QTest::addColumn<Values>("before");
        QTest::addColumn<QString>("howMany");
        // The stored 4 becomes 5 because the installed version is the running one, 2.0. In the
        // next row the version was 1.9, so the stored 7 is dropped and counting starts again at 1.
        QTest::newRow("same version") << Values{{"InstalledVersion", "2.0"}, {"HowMany", "4"}} << "5";
        QTest::newRow("new version") << Values{{"InstalledVersion", "1.9"}, {"HowMany", "7"}} << "1";
        // A count that is negative or not entirely a number is treated as if there were none: -3
        // does not become -2, and "4x" does not become 5.
        QTest::newRow("negative") << Values{{"InstalledVersion", "2.0"}, {"HowMany", "-3"}} << "1";
        QTest::newRow("not a number") << Values{{"InstalledVersion", "2.0"}, {"HowMany", "4x"}} << "1";
    }
    void launchCounter() {
        QFETCH(Values, before);
        QFETCH(QString, howMany);
        store(before);
        m_service.answer(Answer("2.0"));
        runPass();
        QCOMPARE(stored("HowMany").toString(), howMany);
        QCOMPARE(stored("InstalledVersion").toString(), QStringLiteral("2.0"));
        const QList<QJsonObject> requests = m_service.newRequests();
        QCOMPARE(requests.size(), 1);
        // The service is told the count after this launch has been added, the same number that is
        // written to the file.
        QCOMPARE(TestService::fields(requests[0]).last(), QStringLiteral("howmany=") + howMany);
    }

    void showUpdateOffSendsNothing() {
        const QString url = QStringLiteral("https://old.example.org/a.exe");
        // ShowUpdate 0 turns the request off but not the pass: the launch count still goes from 2
        // to 3.
        store({{"ShowUpdate", "0"}, {"HowMany", "2"}, {"InstalledVersion", "2.0"}, {"CurrentURL", ScrambleText(url)}});
        m_service.answer(Answer("2.1"));
        const auto state = runPass();
        QVERIFY(state->finished());
        QCOMPARE(m_service.newRequests().size(), 0);
        QCOMPARE(state->ShowUpdateSetting, 0);
        QVERIFY(!state->UpdateAvailable);
        QCOMPARE(state->DownloadURL, url); // read from the stored value
        QCOMPARE(stored("HowMany").toString(), QStringLiteral("3"));
        // No request was made, so the day's check is not recorded either and the limit per day is
        // not used up.
        QVERIFY(!stored("LastUpdateCheck").isValid());
    }

    void invalidStoredUrlReadsEmpty() {
        // "4G" is not a pair of hex digits, so the whole address reads as empty. ShowUpdate is 0
        // to keep an answer from replacing the value under test.
        store({{"ShowUpdate", "0"}, {"CurrentURL", "4G41"}});
        QCOMPARE(runPass()->DownloadURL, QString());
    }

    void dailyLimits_data() {
        const QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
        const QString yesterday = QLocale::system().toString(QDate::currentDate().addDays(-1), QLocale::ShortFormat);
        QTest::addColumn<Values>("before");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("countAfter");
        QTest::addColumn<bool>("announced");
        // The stored count is raised before it is judged. A stored 2 becomes 3, which is still
        // announced; 3 and 4 become 4 and 5, for which the request is sent but the user is not
        // told.
        QTest::newRow("third of the day")
            << Values{{"LastUpdateCheck", today}, {"LastUpdateCheckCount", "2"}} << true << "3" << true;
        QTest::newRow("fourth of the day")
            << Values{{"LastUpdateCheck", today}, {"LastUpdateCheckCount", "3"}} << true << "4" << false;
        QTest::newRow("fifth of the day")
            << Values{{"LastUpdateCheck", today}, {"LastUpdateCheckCount", "4"}} << true << "5" << false;
        // With five checks already made today nothing is sent, and the count stays at 5 instead of
        // growing further.
        QTest::newRow("sixth of the day")
            << Values{{"LastUpdateCheck", today}, {"LastUpdateCheckCount", "5"}} << false << "5" << false;
        QTest::newRow("next day") << Values{{"LastUpdateCheck", yesterday}, {"LastUpdateCheckCount", "5"}} << true
                                  << "1" << true;
        // The stored date is compared as text. Today's date in ISO form differs from the short
        // format, so it passes for another day and the count restarts at 1 in spite of the stored
        // 9.
        QTest::newRow("other date format")
            << Values{{"LastUpdateCheck", QDate::currentDate().toString(Qt::ISODate)}, {"LastUpdateCheckCount", "9"}}
            << true << "1" << true;
    }
    void dailyLimits() {
        QFETCH(Values, before);
        QFETCH(bool, sent);
        QFETCH(QString, countAfter);
        QFETCH(bool, announced);
        store(before);
        m_service.answer(Answer("2.1"));
        const auto state = runPass();
        QCOMPARE(m_service.newRequests().size(), sent ? 1 : 0);
        QCOMPARE(stored("LastUpdateCheckCount").toString(), countAfter);
        // The launch is counted in every row, including the one in which the limit stops the
        // request.
        QCOMPARE(stored("HowMany").toString(), QStringLiteral("1"));
        QCOMPARE(state->UpdateAvailable, announced);
        // CurrentVersion comes from an answer, so it must exist exactly when a request was sent.
        QCOMPARE(stored("CurrentVersion").isValid(), sent);
    }

    void responses_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("read"); // CurrentVersion and CurrentURL written
        QTest::addColumn<bool>("announced");
        QTest::addColumn<QString>("version");
        QTest::newRow("newer") << Answer("2.1") << true << true << "2.1";
        // An update is offered when the version differs from the running 2.0 as text and can be
        // read as a number. Which of the two is higher does not matter, so 1.9 and 2.00 are
        // announced as well.
        QTest::newRow("older") << Answer("1.9") << true << true << "1.9";
        QTest::newRow("equal") << Answer("2.0") << true << false << "2.0";
        QTest::newRow("differs as text") << Answer("2.00") << true << true << "2.00";
        // The text is stored as received, but it is not a number and so is not announced.
        QTest::newRow("letters") << Answer("2.1b") << true << false << "2.1b";
        // Without its dot this is 2147483648, one more than the largest signed 32-bit value. It is
        // stored but not announced.
        QTest::newRow("beyond 32 bits") << Answer("21474836.48") << true << false << "21474836.48";
        // A result of 0 is accepted like 1, while the 2 further down makes the whole answer
        // unusable.
        QTest::newRow("status 0") << Answer("2.1", "u", "0") << true << true << "2.1";
        QTest::newRow("LF only") << Answer("2.1").replace("\r\n", "\n") << true << true << "2.1";
        // The answer as a whole is accepted, so both keys are written, but the version line is not
        // recognised and an empty version is stored and not announced. The trailing blank in the
        // next row has the same effect.
        QTest::newRow("tag case") << Answer("2.1").replace("version>", "Version>") << true << false << QString();
        QTest::newRow("trailing blank") << Answer("2.1").replace("</version>", "</version> ") << true << false
                                        << QString();
        // A first line of ERROR rejects the answer even though complete elements follow it.
        QTest::newRow("ERROR") << "ERROR\r\n" + Answer("2.1") << false << false << QString();
        QTest::newRow("status 2") << Answer("2.1", "u", "2") << false << false << QString();
        QTest::newRow("three lines") << QByteArray("<version>2.1</version>\r\n<url>u</url>\r\n<message/>\r\n") << false
                                     << false << QString();
        QTest::newRow("empty") << QByteArray() << false << false << QString();
        // The body arrives cut off at its cap and holds no usable answer, so nothing is taken from
        // it.
        QTest::newRow("endless") << QByteArray("@endless") << false << false << QString();
        // Values past their caps (64 characters of version, 2048 of address) are never taken.
        QTest::newRow("version at its cap")
            << Answer("2." + QByteArray(62, '1')) << true << false << "2." + QString(62, '1');
        QTest::newRow("a million zeros") << Answer("0." + QByteArray(1000000, '0')) << false << false << QString();
        // The address is 23 + 2048 = 2071 characters long. One value past its cap discards the
        // whole answer, so the version is not taken either, although it is valid by itself.
        QTest::newRow("address past its cap")
            << Answer("2.1", "https://dl.example.org/" + QByteArray(2048, 'a')) << false << false << QString();
    }
    void responses() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, read);
        QFETCH(bool, announced);
        QFETCH(QString, version);
        m_service.answer(answer);
        const auto state = runPass();
        QVERIFY(state->finished());
        QCOMPARE(m_service.newRequests().size(), 1);
        QCOMPARE(state->UpdateAvailable, announced);
        QCOMPARE(state->LatestVersion, version);
        QCOMPARE(stored("CurrentVersion").isValid(), read);
        QCOMPARE(stored("CurrentURL").isValid(), read);
        // The check counts against the day's limit whatever the answer was, even when it could not
        // be used.
        QCOMPARE(stored("LastUpdateCheckCount").toString(), QStringLiteral("1"));
    }

    void emptyUrlElement() {
        // The old address is there to show that an empty element replaces it. The update is still
        // announced, with no address to go with it, and the stored value becomes empty too.
        store({{"CurrentURL", ScrambleText(QStringLiteral("https://old.example.org/"))}});
        m_service.answer(Answer("2.1", ""));
        const auto state = runPass();
        QVERIFY(state->UpdateAvailable);
        QCOMPARE(state->DownloadURL, QString());
        QCOMPARE(stored("CurrentURL").toString(), QString());
    }

    void otherShowUpdateValueNeverAnnounces() {
        // The setting is tested for two separate values: 0 stops the request, and 1 is needed for
        // an announcement. With 2 the answer is fetched and stored, yet the user is not told.
        store({{"ShowUpdate", "2"}});
        m_service.answer(Answer("2.1"));
        const auto state = runPass();
        QCOMPARE(m_service.newRequests().size(), 1);
        QCOMPARE(state->ShowUpdateSetting, 2);
        QVERIFY(!state->UpdateAvailable);
        QCOMPARE(stored("CurrentVersion").toString(), QStringLiteral("2.1"));
    }

    void bothRequestsFail() {
        store({{"CurrentURL", ScrambleText(QStringLiteral("https://old.example.org/"))}});
        // Neither https nor http finds a listener on this port. The address stored earlier
        // therefore stays in the state, and both counters are still written.
        qputenv("PADWRIGHT_SERVICE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(ClosedPort()));
        const auto state = runPass();
        QVERIFY(state->finished());
        QVERIFY(!state->UpdateAvailable);
        QCOMPARE(state->DownloadURL, QStringLiteral("https://old.example.org/"));
        QVERIFY(!stored("CurrentVersion").isValid());
        QCOMPARE(stored("HowMany").toString(), QStringLiteral("1"));
        QCOMPARE(stored("LastUpdateCheckCount").toString(), QStringLiteral("1"));
    }

    // A build without a service host sends nothing: the pass keeps its counts all the same, and
    // feedback is not delivered.
    void noServiceConfigured() {
        // The build's own host would take the place of the variable removed below, so the case can
        // only be tested in a build without one.
        if (!QByteArray(PADWRIGHT_SERVICE_HOST).isEmpty())
            QSKIP("this build names a service host");
        qunsetenv("PADWRIGHT_SERVICE_HOST");
        QCOMPARE(ServiceAddress("http", "/php/check2.php"), QString());
        // An empty address fails in the same way as a server that does not respond, so callers
        // need no separate case for it.
        QVERIFY_THROWS_EXCEPTION(Error, HttpPostForm(QString(), {QStringLiteral("cmd=check")}, 1000));
        const auto state = runPass();
        QVERIFY(state->finished());
        QVERIFY(!state->UpdateAvailable);
        QCOMPARE(stored("HowMany").toString(), QStringLiteral("1"));
        QCOMPARE(stored("LastUpdateCheckCount").toString(), QStringLiteral("1"));
        QVERIFY(!stored("CurrentVersion").isValid());
        QVERIFY(!SendFeedback({QStringLiteral("cmd=feedback"), QStringLiteral("feedback=Nice")}));
        QCOMPARE(m_service.newRequests().size(), 0);
    }

    void settingsKeyUnavailable() {
        // The settings folder cannot be made (a file is in the way): defaults, and the pass still ends.
        const QString blocker = m_service.settingsFolder() + QStringLiteral("/file");
        WriteAll(blocker, "x");
        // A regular file stands where the configuration folder should be, so no folder can be
        // created below it. This has to be set after init(), which prepares the environment for
        // each test.
        qputenv("XDG_CONFIG_HOME", blocker.toUtf8());
        m_service.answer(Answer("2.1"));
        const auto state = runPass();
        QVERIFY(state->finished());
        QVERIFY(!state->SettingsRegistry);
        QCOMPARE(m_service.newRequests().size(), 1);
        // The failed step would keep the answer from being read, but the plain retry clears every
        // failure recorded before it.
        QVERIFY(state->UpdateAvailable);
    }

    // ---- feedback

    void isValidEmail_data() {
        // The rows fix the accepted form: ASCII only, exactly one @, and after it a name that
        // contains a dot but does not end in one.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "anna@example.com" << true;
        QTest::newRow("plus") << "anna+tests@example.com" << true;
        QTest::newRow("sub-domain") << "a_b.c-d@mail.example.co.uk" << true;
        QTest::newRow("no @") << "anna.example.com" << false;
        QTest::newRow("no dot after @") << "anna@example" << false;
        QTest::newRow("ends in a dot") << "anna@example.com." << false;
        QTest::newRow("blank inside") << "an na@example.com" << false;
        QTest::newRow("non-ascii letter") << "jürgen@example.com" << false;
        QTest::newRow("two @") << "a@b@example.com" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isValidEmail() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmail(address), valid);
    }

    // The vote is passed through the table as an int and cast back to Vote::Choice in the test,
    // which spares the enum a registration with Qt's meta-type system.
    void feedbackText_data() {
        QTest::addColumn<int>("vote");
        QTest::addColumn<QString>("likeCaption");
        QTest::addColumn<QString>("text");
        QTest::newRow("no vote") << int(Vote::None) << "I like it!"
                                 << "Nice";
        QTest::newRow("like") << int(Vote::Like) << "I like it!"
                              << "I like it!\rNice";
        // The English words always come first, so whoever reads the feedback can tell the vote in
        // any language. The caption follows in brackets only if it differs from them, which is why
        // the row above has no brackets.
        QTest::newRow("like translated") << int(Vote::Like) << "Gefällt mir!"
                                         << "I like it! (Gefällt mir!)\rNice";
        // The translated caption belongs to the other button and is ignored. The dislike caption
        // passed by the test is the English text itself, so no brackets appear here either.
        QTest::newRow("dislike") << int(Vote::Dislike) << "Gefällt mir!"
                                 << "I dislike it!\rNice";
    }
    void feedbackText() {
        QFETCH(int, vote);
        QFETCH(QString, likeCaption);
        QFETCH(QString, text);
        QCOMPARE(FeedbackText(Vote::Choice(vote), likeCaption, kDislikeText, QStringLiteral("Nice")), text);
    }

    // Pressing the other button moves the vote, and pressing the chosen one again takes it back,
    // so at most one choice is held at a time.
    void voteToggles() {
        Vote vote;
        vote.press(Vote::Like);
        QCOMPARE(vote.choice(), Vote::Like);
        vote.press(Vote::Dislike);
        QCOMPARE(vote.choice(), Vote::Dislike);
        vote.press(Vote::Dislike);
        QCOMPARE(vote.choice(), Vote::None);
    }

    // An empty address leaves the email field out altogether instead of sending it with no value.
    // If there is one, it comes last.
    void feedbackFields() {
        QCOMPARE(FeedbackFields("T", "2.0", "x", ""),
                 (QStringList{"cmd=feedback", "appname=T", "version=2.0", "feedback=x"}));
        QCOMPARE(FeedbackFields("T", "2.0", "x", "a@b.c").last(), QStringLiteral("email=a@b.c"));
    }

    // Blanks and line breaks around the answer are dropped, and the rest must be exactly "OK" in
    // upper case. An empty answer counts as not delivered.
    void sendFeedbackAnswers_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("OK") << QByteArray("OK") << true;
        QTest::newRow("OK and a line break") << QByteArray("OK\r\n") << true;
        QTest::newRow("blanks around") << QByteArray(" \tOK \n") << true;
        QTest::newRow("lower case") << QByteArray("ok") << false;
        QTest::newRow("more") << QByteArray("OK then") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void sendFeedbackAnswers() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, delivered);
        m_service.answer(answer);
        QCOMPARE(SendFeedback({QStringLiteral("cmd=feedback"), QStringLiteral("feedback=Nice")}), delivered);
        const QList<QJsonObject> requests = m_service.newRequests();
        QCOMPARE(requests.size(), 1); // over http, after the failed handshake
        QCOMPARE(requests[0]["path"].toString(), QStringLiteral("/php/feedback.php"));
    }

    // HttpPostForm throws when no server responds, but SendFeedback turns that into false, so its
    // callers need no exception handling for a failed connection.
    void sendFeedbackNoService() {
        qputenv("PADWRIGHT_SERVICE_HOST", QByteArray("127.0.0.1:") + QByteArray::number(ClosedPort()));
        QVERIFY(!SendFeedback({QStringLiteral("cmd=feedback")}));
    }
};

// This main function creates a QCoreApplication, which gives the tests an event loop without
// needing a display. The moc output is included below because a class with Q_OBJECT that is
// defined in a source file needs its generated code in the same file.
QTEST_GUILESS_MAIN(TestOnline)
#include "TestOnline.moc"
