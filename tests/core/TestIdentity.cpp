#include "AppIdentity.h"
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
        qputenv("XDG_DATA_HOME", userData.path().toUtf8());
        if (userFile)
            WriteAll(programDir.filePath("chk.tmp"), "mine");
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
        QCOMPARE(QFileInfo(userData.filePath("QUARLEX/Padwright")).isDir(), readOnly);
        QCOMPARE(FileNames(programDir.path()), userFile ? QStringList{"chk.tmp"} : QStringList{});
        if (userFile)
            QCOMPARE(ReadAll(programDir.filePath("chk.tmp")), QByteArray("mine"));
    }

    void helpAddress() {
        const QString address = QString::fromStdString(HelpAddress("Padwright"));
        QVERIFY(address.startsWith("http://"));
        QVERIFY(address.endsWith("/help/padwright/"));
        QVERIFY(QString::fromStdString(HelpAddress("My Tool")).endsWith("/help/my-tool/"));
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "TestIdentity.moc"
