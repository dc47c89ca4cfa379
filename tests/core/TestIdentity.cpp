#include "AppIdentity.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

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
        QTest::addColumn<bool>("probeTaken");
        QTest::newRow("program folder writable") << false;
        QTest::newRow("chk.tmp already there") << true;
    }
    void dataFolder() {
        QFETCH(bool, probeTaken);
        QTemporaryDir programDir, userData;
        qputenv("XDG_DATA_HOME", userData.path().toUtf8());
        if (probeTaken)
            WriteAll(programDir.filePath("chk.tmp"), "mine");
        AppIdentity id;
        id.loadVersion("padwright");
        id.chooseDataFolder(programDir.path().toStdString());
        const QString expected = probeTaken ? userData.filePath("QUARLEX/Padwright/") : programDir.path() + "/";
        QCOMPARE(QString::fromStdString(id.AppDataFolder), expected);
        QCOMPARE(QFileInfo(userData.filePath("QUARLEX/Padwright")).isDir(), probeTaken);
        if (probeTaken)
            QCOMPARE(ReadAll(programDir.filePath("chk.tmp")), QByteArray("mine"));
        QCOMPARE(QDir(programDir.path()).entryList(QDir::Files).size(), probeTaken ? 1 : 0);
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
