#include "Error.h"
#include "TestSupport.h"
#include "names/NameList.h"
#include "names/UniqueName.h"
#include "run/TargetFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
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
            QDir(dir.path()).mkpath(QFileInfo(dir.filePath(e)).path());
            WriteAll(dir.filePath(e), "x");
        }
        // The dry run plans the name the run then creates.
        const std::string folder = dir.path().toStdString() + "/";
        const std::vector<std::string> planned = PlanNames(folder, {name.toStdString()});
        QCOMPARE(planned, std::vector<std::string>{folder + expected.toStdString()});
        platform::File file = CreateUniqueFile(platform::Folder(folder), folder, name.toStdString());
        QCOMPARE(QString::fromStdString(file.path().string()), dir.filePath(expected));
        file.close();
    }

    // The check and the creation are one step: a name taken after the check is skipped, never overwritten.
    void createUniqueNeverOverwrites() {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString() + "/";
        WriteAll(dir.filePath("r.txt"), "first");
        WriteAll(dir.filePath("r (2).txt"), "second");
        platform::File file = CreateUniqueFile(platform::Folder(folder), folder, "r.txt");
        QCOMPARE(QString::fromStdString(file.path().string()), dir.filePath("r (3).txt"));
        file.close();
        QCOMPARE(ReadAll(dir.filePath("r.txt")), QByteArray("first"));
        QCOMPARE(ReadAll(dir.filePath("r (2).txt")), QByteArray("second"));
    }

    // A link that leads nowhere takes its name like a file: the run and its dry run both move on.
    void danglingLinkCountsAsTaken() {
        QTemporaryDir dir;
        QVERIFY(QFile::link(dir.filePath("missing-target"), dir.filePath("l.txt")));
        const std::string folder = dir.path().toStdString() + "/";
        const QString numbered = dir.filePath("l (2).txt");
        const std::vector<std::string> planned = PlanNames(folder, {"l.txt", "l.txt"});
        QCOMPARE(planned, (std::vector<std::string>{numbered.toStdString(), dir.filePath("l (3).txt").toStdString()}));
        platform::File file = CreateUniqueFile(platform::Folder(folder), folder, "l.txt");
        QCOMPARE(QString::fromStdString(file.path().string()), numbered);
        file.close();
        QVERIFY(!QFileInfo::exists(dir.filePath("missing-target"))); // nothing written through the link
    }

    void createUniqueFolderOfThatNameFails() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("d.txt");
        const std::string folder = dir.path().toStdString() + "/";
        try {
            CreateUniqueFile(platform::Folder(folder), folder, "d.txt");
            QFAIL("a folder of that name must fail");
        } catch (const Error& e) {
            QVERIFY(QString(e.what()).contains(dir.filePath("d.txt")));
            QVERIFY(!e.reason().empty());
        }
    }

    // A line stays inside the folder and names a file: "." parts go, ".." takes away the part before it,
    // and a line that climbs out, ends in a folder or holds a NUL is refused with a message that names it.
    void nameInFolder_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // the path, or the reason it is refused
        const QString out = "The name leads out of the folder";
        const QString separator = "The name ends in a separator, not in a file name";
        QTest::newRow("plain") << "a.txt"
                               << "out/a.txt";
        QTest::newRow("sub-folders") << "photos/2024/a.jpg.txt"
                                     << "out/photos/2024/a.jpg.txt";
        QTest::newRow("leading separator") << "/a.txt"
                                           << "out//a.txt";
        QTest::newRow("dot parts") << "./x/./a.txt"
                                   << "out/x/a.txt";
        QTest::newRow("down and up") << "x/y/../../a.txt"
                                     << "out/a.txt";
        QTest::newRow("dots in a name") << "..a/b..txt"
                                        << "out/..a/b..txt";
        QTest::newRow("climbs out") << "../escape.txt" << out;
        QTest::newRow("down, then out") << "x/../../escape.txt" << out;
        QTest::newRow("out behind a separator") << "/../escape.txt" << out;
        QTest::newRow("out at the end") << "x/../.." << out;
        QTest::newRow("ends in a separator") << "y/" << separator;
        QTest::newRow("a lone separator") << "/" << separator;
        QTest::newRow("up, then a separator") << "m/n/../" << separator;
        QTest::newRow("ends in ..") << "a/b/.."
                                    << "The name ends in \"..\", not in a file name";
        QTest::newRow("ends in .") << "a/."
                                   << "The name ends in \".\", not in a file name";
        QTest::newRow("only a dot") << "."
                                    << "The name ends in \".\", not in a file name";
    }
    void nameInFolder() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        if (expected.startsWith("out/")) {
            QCOMPARE(QString::fromStdString(NameInFolder("out/", line.toStdString())), expected);
            return;
        }
        const QString message = ErrorOf([&] { NameInFolder("out/", line.toStdString()); });
        QCOMPARE(message, "Cannot create file \"out/" + line + "\". " + expected);
    }

    // Sub-folders a line names are made inside the folder; a symbolic link on the way may lead to
    // another place inside the folder, never out of it.
    void createInsideTheFolder() {
        QTemporaryDir dir, outside;
        const std::string folder = dir.path().toStdString() + "/";
        const platform::Folder opened(folder);
        QVERIFY(QFile::link(outside.path(), dir.filePath("out-link")));
        QDir(dir.path()).mkdir("inner");
        QVERIFY(QFile::link("inner", dir.filePath("in-link")));
        QVERIFY(QFile::link(dir.filePath("inner"), dir.filePath("abs-in-link")));
        QVERIFY(QFile::link(dir.filePath("."), dir.filePath("abs-top-link")));

        CreateUniqueFile(opened, folder, "photos/2024/a.jpg.txt").close();
        QVERIFY(QFileInfo(dir.filePath("photos/2024/a.jpg.txt")).isFile());
        platform::File again = CreateUniqueFile(opened, folder, "photos/2024/a.jpg.txt");
        QCOMPARE(QString::fromStdString(again.path().string()), dir.filePath("photos/2024/a.jpg (2).txt"));
        CreateUniqueFile(opened, folder, "in-link/b.txt").close();
        QVERIFY(QFileInfo(dir.filePath("inner/b.txt")).isFile());
        // An absolute link is followed as a relative one is, while it names a place inside the folder.
        CreateUniqueFile(opened, folder, "abs-in-link/c.txt").close();
        QVERIFY(QFileInfo(dir.filePath("inner/c.txt")).isFile());
        CreateUniqueFile(opened, folder, "abs-top-link/abs-in-link/d.txt").close();
        QVERIFY(QFileInfo(dir.filePath("inner/d.txt")).isFile());
        QCOMPARE(PlanNames(folder, {"abs-in-link/c.txt", "in-link/e.txt"}),
                 (std::vector<std::string>{folder + "abs-in-link/c (2).txt", folder + "in-link/e.txt"}));

        for (const char* line : {"out-link/c.txt", "out-link/sub/c.txt", "../c.txt"}) {
            const QString message = ErrorOf([&] { CreateUniqueFile(opened, folder, line); });
            QVERIFY2(message.contains(line) && message.contains("out of the folder"), qPrintable(message));
            // The dry run refuses what the run refuses.
            QCOMPARE(ErrorOf([&] { PlanNames(folder, {line}); }), message);
        }
        QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
        // A link in the last part is never followed by an exclusive create.
        QVERIFY(QFile::link(outside.filePath("d.txt"), dir.filePath("d.txt")));
        platform::File d = CreateUniqueFile(opened, folder, "d.txt");
        QCOMPARE(QString::fromStdString(d.path().string()), dir.filePath("d (2).txt"));
        QVERIFY(!QFileInfo::exists(outside.filePath("d.txt")));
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
