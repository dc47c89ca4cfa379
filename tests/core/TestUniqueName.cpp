#include "Error.h"
#include "TestSupport.h"
#include "content/Generation.h"
#include "names/UniqueName.h"

#include <QDateTime>
#include <QDir>
#include <QTest>
#include <sys/file.h>

using namespace padwright;
using namespace padwright::test;

class TestUniqueName : public QObject {
    Q_OBJECT

private slots:
    void makeUnique_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{} << "a.txt"
                              << "a.txt";
        QTest::newRow("taken") << QStringList{"a.txt"} << "a.txt"
                               << "a (2).txt";
        QTest::newRow("taken twice") << QStringList{"a.txt", "a (2).txt"} << "a.txt"
                                     << "a (3).txt";
        QTest::newRow("no extension") << QStringList{"README"} << "README"
                                      << "README (2)";
        QTest::newRow("last extension only") << QStringList{"x.tar.gz"} << "x.tar.gz"
                                             << "x.tar (2).gz";
        QTest::newRow("only an extension") << QStringList{".txt"} << ".txt"
                                           << " (2).txt";
        QTest::newRow("a folder does not count") << QStringList{"dir.txt/"} << "dir.txt"
                                                 << "dir.txt";
        QTest::newRow("dot in the folder part") << QStringList{"sub.d/name"} << "sub.d/name"
                                                << "sub.d/name (2)";
        QTest::newRow("count starts at 2 each time") << QStringList{"b (2).txt"} << "b.txt"
                                                     << "b.txt";
    }
    void makeUnique() {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        for (const QString& e : existing) {
            if (e.endsWith('/')) {
                QDir(dir.path()).mkpath(e);
            } else {
                QDir(dir.path()).mkpath(QFileInfo(dir.filePath(e)).path());
                WriteAll(dir.filePath(e), "x");
            }
        }
        const QString prefix = dir.path() + "/";
        QCOMPARE(QString::fromStdString(MakeUniqueFileName((prefix + name).toStdString())), prefix + expected);
    }

    // The check and the creation are one step: a name taken after the check is skipped, never overwritten.
    void createUniqueNeverOverwrites() {
        QTemporaryDir dir;
        const std::string name = dir.filePath("r.txt").toStdString();
        WriteAll(dir.filePath("r.txt"), "first");
        WriteAll(dir.filePath("r (2).txt"), "second");
        platform::File file = CreateUniqueFile(name);
        QCOMPARE(QString::fromStdString(file.path().string()), dir.filePath("r (3).txt"));
        file.close();
        QCOMPARE(ReadAll(dir.filePath("r.txt")), QByteArray("first"));
        QCOMPARE(ReadAll(dir.filePath("r (2).txt")), QByteArray("second"));
    }

    void createUniqueFolderOfThatNameFails() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("d.txt");
        try {
            CreateUniqueFile(dir.filePath("d.txt").toStdString());
            QFAIL("a folder of that name must fail");
        } catch (const Error& e) {
            QVERIFY(QString(e.what()).contains(dir.filePath("d.txt")));
            QVERIFY(!e.reason().empty());
        }
    }

    void targetFolder_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("status");
        QTest::newRow("existing") << "" << int(TargetFolder::Status::Ready);
        QTest::newRow("deep, missing") << "a/b/c" << int(TargetFolder::Status::Ready);
        // A file of the user's under the name the probe once used does not make the folder read-only.
        QTest::newRow("holds chk.tmp") << "probe" << int(TargetFolder::Status::Ready);
        QTest::newRow("through a file") << "file.txt/sub" << int(TargetFolder::Status::CreateFailed);
    }
    void targetFolder() {
        QFETCH(QString, relative);
        QFETCH(int, status);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("probe");
        WriteAll(dir.filePath("probe/chk.tmp"), "keep");
        WriteAll(dir.filePath("file.txt"), "x");
        const QString folder = relative.isEmpty() ? dir.path() : dir.filePath(relative);
        const TargetFolder t = PrepareTargetFolder(folder.toStdString());
        QCOMPARE(int(t.status), status);
        QCOMPARE(QString::fromStdString(t.folder), folder + "/");
        if (status == int(TargetFolder::Status::Ready))
            QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(ReadAll(dir.filePath("probe/chk.tmp")), QByteArray("keep")); // never touched
        // The probe leaves nothing behind.
        QCOMPARE(FileNames(folder), relative == "probe"  ? QStringList{"chk.tmp"}
                                    : relative.isEmpty() ? QStringList{"file.txt"}
                                                         : QStringList{});
    }

    // Temporary files that a killed run left behind go at the next run into the folder; those of a
    // run still writing, recent ones and files of the user's stay.
    void staleTemporariesAreRemoved() {
        QTemporaryDir dir;
        const QString stale = dir.filePath(".padwright-0123abcd.tmp");
        const QString held = dir.filePath(".padwright-89abcdef.tmp");
        const QString recent = dir.filePath(".padwright-00000000.tmp");
        const QStringList others{".padwright-0123ABCD.tmp", ".padwright-123.tmp", "a.padwright-0123abcd.tmp"};
        for (const QString& path : QStringList{stale, held, recent})
            WriteAll(path, "x");
        for (const QString& name : others)
            WriteAll(dir.filePath(name), "mine");
        const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
        for (const QString& path : QStringList{stale, held} + others) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        QFile writing(held);
        QVERIFY(writing.open(QIODevice::ReadWrite));
        QCOMPARE(::flock(writing.handle(), LOCK_EX | LOCK_NB), 0); // as a run holds the file it writes

        QCOMPARE(PrepareTargetFolder(dir.path().toStdString()).status, TargetFolder::Status::Ready);
        QStringList expected = others + QStringList{".padwright-00000000.tmp", ".padwright-89abcdef.tmp"};
        expected.sort();
        QCOMPARE(FileNames(dir.path()), expected);
    }

    void emptyFolderTextCannotBeCreated() {
        const TargetFolder t = PrepareTargetFolder("");
        QCOMPARE(t.status, TargetFolder::Status::CreateFailed);
        QCOMPARE(QString::fromStdString(t.folder), QStringLiteral("/"));
        QVERIFY(!t.message.empty());
    }

    void blankLines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("spaces and tab") << " \t " << true;
        QTest::newRow("leading spaces") << "  a.txt" << false;
    }
    void blankLines() {
        QFETCH(QString, line);
        QFETCH(bool, blank);
        QCOMPARE(IsBlankLine(line.toStdString()), blank);
    }
};

QTEST_GUILESS_MAIN(TestUniqueName)
#include "TestUniqueName.moc"
