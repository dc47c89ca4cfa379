#include "SmallDisk.h"
#include "TestConfig.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace padwright::test;

namespace {

const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// What a run left in folder: "name size sha256-prefix" per file, sorted.
QStringList Contents(const QString& folder) {
    QStringList files;
    for (const QString& name : FileNames(folder)) {
        const QByteArray bytes = ReadAll(folder + "/" + name);
        files << name + " " + QString::number(bytes.size()) + " " +
                     QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(12);
    }
    return files;
}

// padwright-cli with the arguments under a shell's `ulimit -n` of limit (none: 0), with the time
// stamps of documents fixed so that their bytes can be compared.
ProcessResult RunCli(const QStringList& args, int openFiles = 0) {
    qputenv("SOURCE_DATE_EPOCH", "1700000000");
    const ProcessResult r =
        openFiles > 0
            ? Run("sh", QStringList{"-c", "ulimit -n \"$0\" && exec \"$@\"", QString::number(openFiles), kCli} + args)
            : Run(kCli, args);
    qunsetenv("SOURCE_DATE_EPOCH");
    return r;
}

bool UnderSanitizers() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

} // namespace

// The files a batch leaves do not depend on how many are written at once, also where the disk fills
// up or the open files run out: a file that fails for want of room while others are in flight is
// tried again on its own, as a one-at-a-time run writes it.
class TestCliJobs : public QObject {
    Q_OBJECT

private slots:
    void fullDiskAsOneAtATime_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("text") << QStringList{"-s", "400000", "a.txt", "b.txt", "c.txt", "d.txt"};
        QTest::newRow("random workbooks")
            << QStringList{"-s", "220000", "--random", "a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx"};
        QTest::newRow("exact sizes") << QStringList{"-s",    "300000", "--exact-size", "a.zip",
                                                    "b.pdf", "c.docx", "d.rtf"};
        QTest::newRow("sizes") << QStringList{"--sizes", "300000,400000", "a.json", "b.txt"};
    }
    void fullDiskAsOneAtATime() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const SmallDisk disk(dir.filePath("disk"), "1m");
        if (!disk.mounted())
            QSKIP(disk.skipReason());
        const QString folder = dir.filePath("disk/out");
        const ProcessResult alone = RunCli(QStringList{"-f", folder, "-j", "1"} + args);
        QCOMPARE(alone.exitCode, 1);
        QVERIFY2(alone.err.contains("No space left on device"), alone.err);
        const QStringList expected = Contents(folder);
        // What the text kept, the workbook or document it became, is read by Python's zipfile.
        const ProcessResult zips =
            RunPython("import sys, zipfile\n"
                      "for p in sys.argv[1:]:\n"
                      "    if zipfile.is_zipfile(p): assert zipfile.ZipFile(p).testzip() is None\n",
                      QDir(folder).entryList(QDir::Files).replaceInStrings(QRegularExpression("^"), folder + "/"));
        QVERIFY2(zips.exitCode == 0, zips.err);
        for (int round = 0; round < 5; ++round) {
            QDir(folder).removeRecursively();
            const ProcessResult many = RunCli(QStringList{"-f", folder, "-j", "15"} + args);
            QCOMPARE(many.exitCode, 1);
            QCOMPARE(Contents(folder), expected);
            QCOMPARE(many.out, alone.out);
        }
    }

    // Ten documents under a limit of ten open files: the run that writes them one at a time
    // completes, and so does the one that begins them all at once.
    void openFileLimitAsOneAtATime() {
        if (UnderSanitizers())
            QSKIP("the sanitizers' runtime opens files of its own to check memory");
        QTemporaryDir dir;
        QStringList names;
        for (int i = 1; i <= 10; ++i)
            names << QStringLiteral("p%1.pdf").arg(i);
        int round = 0;
        for (const char* jobs : {"1", "15", "15", "15"}) {
            const QString folder = dir.filePath(QString::number(++round));
            const ProcessResult r = RunCli(QStringList{"-f", folder, "-j", jobs, "-s", "100000"} + names, 10);
            QVERIFY2(r.exitCode == 0, r.err);
            QCOMPARE(FileNames(folder).size(), 10);
        }
    }
};

QTEST_GUILESS_MAIN(TestCliJobs)
#include "TestCliJobs.moc"
