/*
 * Checks the program's names and version, the choice of its data folder, the addresses of its web
 * pages and the search for a local README. The tests prepare temporary folders or environment
 * variables first, then make the call and compare. The data folder is the program's own folder
 * when that can be written to, and otherwise a folder under the user's data directory.
 */
#include "AppIdentity.h"
#include "BuildInfo.h"
#include "SmallDisk.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>
#include <optional>

using namespace padwright;
using namespace padwright::test;

class TestIdentity : public QObject {
    Q_OBJECT

private slots:
    void versionData() {
        TEXEVersionData data;
        GetEXEVersionData("padwright", data);
        QCOMPARE(data.CompanyName, std::string("QUARLEX"));
        QCOMPARE(data.ProductName, std::string("Padwright"));
        QCOMPARE(data.FileDescription, std::string("Padwright"));
        QCOMPARE(data.FileVersion, std::string("2.0.0.0"));
        QCOMPARE(data.ProductVersion, std::string("2.0.0.0"));
        QVERIFY(data.Comments.empty());
        AppIdentity id;
        id.loadVersion("padwright");
        QCOMPARE(id.AppVersion, std::string("2.0"));
        QCOMPARE(id.AppTitle, std::string("QUARLEX - Padwright"));
    }

    void dataFolder_data() {
        QTest::addColumn<bool>("userFile");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("program folder writable") << false << false;
        QTest::newRow("a chk.tmp of the user's") << true << false;
        QTest::newRow("program folder read-only") << false << true;
    }
    void dataFolder() {
        QFETCH(bool, userFile);
        QFETCH(bool, readOnly);
        QTemporaryDir programDir, userData;
        // Has to be set before chooseDataFolder(), so that the fallback lands in a temporary
        // folder and not in the real user's data.
        qputenv("XDG_DATA_HOME", userData.path().toUtf8());
        if (userFile)
            WriteAll(programDir.filePath("chk.tmp"), "mine");
        // Declared after programDir, so it is destroyed first, while the folder it was set up on
        // still exists.
        std::optional<SmallDisk> disk;
        if (readOnly) {
            disk.emplace(programDir.path(), "64k", SmallDisk::ReadOnly);
            if (!disk->mounted())
                QSKIP(disk->skipReason());
        }
        AppIdentity id;
        id.loadVersion("padwright");
        id.chooseDataFolder(programDir.path().toStdString());
        const QString expected = readOnly ? userData.filePath("QUARLEX/Padwright/") : programDir.path() + "/";
        QCOMPARE(QString::fromStdString(id.AppDataFolder), expected);
        // The fallback folder is made only when it is needed: with a writable program folder it
        // must not appear.
        QCOMPARE(QFileInfo(userData.filePath("QUARLEX/Padwright")).isDir(), readOnly);
        // Trying out the program folder must leave no trace, and a file of the user's named
        // chk.tmp must survive with its content.
        QCOMPARE(FileNames(programDir.path()), userFile ? QStringList{"chk.tmp"} : QStringList{});
        if (userFile)
            QCOMPARE(ReadAll(programDir.filePath("chk.tmp")), QByteArray("mine"));
    }

    // The maker's pages on the hosts that the environment names; none without a host.
    void pages_data() {
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("help");
        QTest::addColumn<QStringList>("pages"); // help "My Tool", home, credits, uninstall
        QTest::newRow("hosts") << QByteArray("www.example.com") << QByteArray("help.example.net:8080")
                               << QStringList{"http://help.example.net:8080/help/my-tool/", "http://www.example.com/",
                                              "https://www.example.com/blog/credits-and-acknowledgements/",
                                              "http://www.example.com/blog/how-to-uninstall-quarlex-software/"};
        QTest::newRow("none") << QByteArray() << QByteArray() << QStringList{"", "", "", ""};
        // A value with a slash, a question mark or a scheme is no plain host name, and gives empty
        // addresses just as an unset one does.
        QTest::newRow("not a host") << QByteArray("evil.example/x?") << QByteArray("file:///etc")
                                    << QStringList{"", "", "", ""};
    }
    void pages() {
        // The table expects empty addresses without the variables, which holds only when no hosts
        // were compiled in.
        if (!QByteArray(PADWRIGHT_HOME_HOST).isEmpty() || !QByteArray(PADWRIGHT_HELP_HOST).isEmpty())
            QSKIP("this build names hosts of its own");
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, help);
        QFETCH(QStringList, pages);
        qputenv("PADWRIGHT_HOME_HOST", home);
        qputenv("PADWRIGHT_HELP_HOST", help);
        const QStringList got{QString::fromStdString(HelpAddress("My Tool")), QString::fromStdString(HomePageAddress()),
                              QString::fromStdString(CreditsPageAddress()),
                              QString::fromStdString(UninstallPageAddress())};
        // Cleared before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave the hosts set for later tests.
        qunsetenv("PADWRIGHT_HOME_HOST");
        qunsetenv("PADWRIGHT_HELP_HOST");
        QCOMPARE(got, pages);
    }

    // The README that stands in for the web pages: beside the program (HTML first), else where an
    // install puts it.
    void localReadme() {
        QTemporaryDir root;
        const QString bin = root.filePath("bin");
        const QString doc = root.filePath("share/doc/padwright");
        QDir().mkpath(bin);
        QDir().mkpath(doc);
        const auto readme = [&] { return QString::fromStdString(LocalReadme(ToPath(bin))); };
        // Each step adds a file that outranks those already there, and the earlier ones stay in
        // place, so the order of preference is tested and not just the finding.
        QCOMPARE(readme(), QString());
        WriteAll(doc + "/README.md", "#");
        QCOMPARE(readme(), doc + "/README.md");
        WriteAll(bin + "/README.md", "#");
        QCOMPARE(readme(), bin + "/README.md");
        WriteAll(bin + "/README.html", "<p>");
        QCOMPARE(readme(), bin + "/README.html");
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "TestIdentity.moc"
