#include "CliOptions.h"
#include "Error.h"
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

QStringList ToQt(const NameRecords& names) {
    QStringList out;
    for (const NameRecord& item : names)
        out << QString::fromUtf8(item.name.data(), qsizetype(item.name.size()));
    return out;
}

std::vector<std::string> Args(const QStringList& args) {
    std::vector<std::string> out;
    for (const QString& a : args)
        out.push_back(a.toStdString());
    return out;
}
} // namespace

// The name sources of padwright-cli: --formula, --list and the dry run --print-names.
class TestCliNames : public QObject {
    Q_OBJECT

private:
    // Made once with the test object and shared by several tests, so what one leaves is still
    // there for the next. Each uses a path of its own in it, and a new test must do so too.
    QTemporaryDir m_dir;

private slots:
    void namesJoinInTheOrderGiven() {
        QStringList lists;
        const cli::ListReader reader = [&lists](const std::string& path) {
            lists << QString::fromStdString(path);
            return path + "-1\r\n" + path + "-2\n";
        };
        const cli::CliOptions o = cli::ParseArguments(
            Args({"a", "--formula=x%", "b", "-fout", "--list", "L", "--list=-", "c", "-s1", "-"}), reader);
        QCOMPARE(ToQt(o.names),
                 (QStringList{"a", "xa", "xe", "xi", "xo", "xu", "b", "L-1", "L-2", "--1", "--2", "c", "-"}));
        QCOMPARE(o.folder, std::string("out"));
        QCOMPARE(lists, (QStringList{"L", "-"}));
        QVERIFY(!o.printNames);
        // A list may be empty: that is no usage error, and nothing is written.
        const auto none = [](const std::string&) { return std::string(); };
        QVERIFY(cli::ParseArguments(Args({"--list", "empty.txt"}), none).names.empty());
    }

    void formulaWithoutWildcardIsAUsageError() {
        const QString folder = m_dir.filePath("never-created");
        for (const QString& formula : {QString("plain.txt"), QString()}) {
            const ProcessResult r = Run(kCli, {"-f", folder, "--formula", formula});
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.contains("No special char used!"), r.err.constData());
            QVERIFY(r.out.isEmpty());
        }
        QVERIFY(!QDir(folder).exists());
    }

    // Files and standard input decode as the window's Open... does; the dry run names the files
    // as a run would, and writes nothing, not even the folder.
    void printNamesFromListsAndFormula() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("out");
        QVERIFY(QDir().mkpath(folder));
        // This file takes the plain name, so the first a.txt of the run must become "a (2).txt".
        WriteAll(folder + "/a.txt", "old");
        const QString utf16 = dir.filePath("names-utf16.txt");
        // UTF-16 with its byte order mark: 2 bytes and 12 characters of 2 bytes make 26. The
        // length is given because the data holds NULs. The literal is split since the "a" would
        // otherwise be read as part of the hex escape before it.
        WriteAll(utf16, QByteArray("\xFF\xFE"
                                   "a\0.\0t\0x\0t\0\r\0\n\0\xE9\0.\0p\0d\0f\0",
                                   26));
        // Standard input holds a byte that is not valid UTF-8 (\xE9) and two blank lines; the
        // first must come out as é and the blank lines must give no name.
        const ProcessResult r =
            Run(kCli, {"-f", folder, "--print-names", "--list", utf16, "--formula", "a.t#t", "--list", "-", "a.txt"},
                QByteArray("caf\xE9.txt\n\n   \na.txt"));
        QCOMPARE(r.exitCode, 0);
        const QString f = folder + "/";
        // The dry run counts the names it has already given out as well as the files on disk:
        // a.txt comes three times and becomes (2), (3) and (4).
        QStringList expected{f + "a (2).txt", f + "é.pdf"};
        for (int d = 0; d < 10; ++d)
            expected << f + QString("a.t%1t").arg(d);
        expected << f + "café.txt" << f + "a (3).txt" << f + "a (4).txt";
        QCOMPARE(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts), expected);
        QCOMPARE(FileNames(folder), QStringList{"a.txt"});

        const QString missing = dir.filePath("missing-folder");
        const ProcessResult dry = Run(kCli, {"-f", missing, "--print-names", "x.txt"});
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(QString::fromUtf8(dry.out), missing + "/x.txt\n");
        QVERIFY(!QDir(missing).exists());
    }

    // A taken name gets its number before the whole extension of its type, so that the second
    // a.tar.gz is still a .tar.gz (and not a .gz of text); the dry run names it the same way, and a
    // name whose last part is no type's keeps the number before its last dot.
    void numberBeforeAWholeExtension() {
        const QString folder = m_dir.filePath("numbered-archives");
        const QStringList names{"a.TAR.GZ", "a.TAR.GZ", "b.x.gz", "b.x.gz", "c.v2.txt", "c.v2.txt"};
        const QString f = folder + "/";
        const QStringList expected{f + "a.TAR.GZ",   f + "a (2).TAR.GZ", f + "b.x.gz",
                                   f + "b.x (2).gz", f + "c.v2.txt",     f + "c.v2 (2).txt"};
        const ProcessResult dry = Run(kCli, QStringList{"-f", folder, "--print-names"} + names);
        QCOMPARE(dry.exitCode, 0);
        QCOMPARE(QString::fromUtf8(dry.out).split('\n', Qt::SkipEmptyParts), expected);
        const ProcessResult r = Run(kCli, QStringList{"-f", folder, "-s", "100"} + names);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts), expected);
        QProcess tar;
        tar.start("tar", {"-tzf", f + "a (2).TAR.GZ"});
        QVERIFY(tar.waitForFinished());
        QCOMPARE(tar.exitCode(), 0);
        QCOMPARE(tar.readAllStandardOutput().trimmed(), QByteArray("a (2).txt"));
    }

    void formulaWrites() {
        const QString folder = m_dir.filePath("formula");
        const ProcessResult r = Run(kCli, {"-f", folder, "-s", "3", "--formula", "v%.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(FileNames(folder), (QStringList{"va.txt", "ve.txt", "vi.txt", "vo.txt", "vu.txt"}));
        // Without -c or -l the text is made of the letter A, here three of them.
        QCOMPARE(ReadAll(folder + "/vu.txt"), QByteArray("AAA"));
    }

    void unreadableList() {
        const QString missing = m_dir.filePath("no-list.txt");
        ProcessResult r = Run(kCli, {"-f", m_dir.filePath("x"), "--list", missing});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("no-list.txt"), r.err.constData());
        const QString bad = m_dir.filePath("bad-list.txt");
        // The mark at the start declares UTF-8, and \xFF can never occur in it. Unlike the
        // unmarked \xE9 above, this must be an error and not be read in another encoding.
        WriteAll(bad, "\xEF\xBB\xBF\xFF");
        r = Run(kCli, {"--print-names", "--list", bad});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("bad-list.txt") && r.err.contains("UTF-8"), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    // A line longer than any path the system takes is refused while the list is read: a stream
    // without line breaks fails at once instead of filling the memory. The longest line still passes.
    void overlongListLine_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("refused");
        // In one-letter sub-folders, which no name part too long for the system stops.
        QByteArray longest = QByteArray("a/").repeated(2047) + "a";
        QTest::newRow("endless device") << "/dev/zero" << QByteArray() << true;
        QTest::newRow("standard input") << "-" << QByteArray(8 * 1024 * 1024, 'x') << true;
        QTest::newRow("one byte too long") << "-"
                                           << "ok.txt\n" + longest + "a\n"
                                           << true;
        QTest::newRow("longest line") << "-"
                                      << "ok.txt\n" + longest + "\n"
                                      << false;
        QTest::newRow("longest line in UTF-16")
            << "-"
            << QByteArray("\xFF\xFE") +
                   QByteArray(reinterpret_cast<const char*>(QString(longest).replace('a', 'b').utf16()), 4095 * 2)
            << false;
    }
    void overlongListLine() {
        QFETCH(QString, list);
        QFETCH(QByteArray, input);
        QFETCH(bool, refused);
        const ProcessResult r = Run(kCli, {"--print-names", "--list", list}, input);
        QCOMPARE(r.exitCode, refused ? 1 : 0);
        if (refused)
            QVERIFY2(r.err.contains("longer than 4095 bytes"), r.err.constData());
        else
            QVERIFY2(r.out.contains(input.startsWith('\xFF') ? QByteArray("b/").repeated(2047) + "b\n"
                                                             : "/" + QByteArray("a/").repeated(2047) + "a\n"),
                     r.err.constData());
    }

    // A list past what a run takes is refused as it is read, so that an endless source of names ends
    // (before, it grew by 200 MB a second for ever).
    void listPastWhatARunTakes() {
        QTemporaryDir dir;
        ProcessResult r = Run("/bin/sh", {"-c", "yes '' | \"$0\" --print-names --list -", kCli});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("from standard input: it has more lines than a run takes (at most 100,000,000 names)"),
                 r.err.constData());
        // Refused by its size, without reading it.
        QFile sparse(dir.filePath("huge.txt"));
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize((qint64(1) << 31) + 4));
        sparse.close();
        r = Run(kCli, {"--print-names", "--list", sparse.fileName()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("huge.txt\": it is longer than a run takes (at most 2 GiB of names)"),
                 r.err.constData());
    }

    // Memory that runs out is the general error (exit 1), not an abort.
    void memoryExhausted() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer reserves more address space than the limit allows");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        // Clang tells of the sanitizer through __has_feature, GCC through the macro above. The
        // test is nested because a preprocessor without __has_feature could not parse the call.
        QSKIP("AddressSanitizer reserves more address space than the limit allows");
#endif
#endif
        // The arguments themselves are only about 400 KB; it is expanding the formulas that must
        // go past the limit of 400,000 KB.
        QStringList formulas;
        for (int i = 0; i < 200; ++i)
            formulas << "--formula" << QString(2000, 'n') + "$";
        // The limit is set in a shell, so it does not touch the test process. The exec makes the
        // exit code that of the tool, and the quoted "$0" and "$@" pass the formulas on with their
        // $ intact.
        const ProcessResult r =
            Run("/bin/sh", QStringList{"-c", "ulimit -v 400000; exec \"$0\" \"$@\"", kCli, "--print-names"} + formulas);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("Out of memory."), r.err.constData());
    }

    // Names stay inside the folder: one that climbs out is refused by the run and the dry run alike,
    // naming it, and sub-folders inside are made as needed.
    void namesStayInsideTheFolder() {
        // Two levels deep, so that "../escape.txt" would still land inside the temporary folder if
        // it were written.
        const QString folder = m_dir.filePath("inside/out");
        ProcessResult r = Run(kCli, {"-f", folder, "-s", "5", "a.txt", "../escape.txt", "b.txt"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("out/../escape.txt\". The name leads out of the folder."), r.err.constData());
        QVERIFY(!QFileInfo::exists(m_dir.filePath("inside/escape.txt")));
        // Names are handled in order: a.txt was finished before the refusal and stays, while b.txt
        // was never reached.
        QCOMPARE(FileNames(folder), QStringList{"a.txt"});
        // The first ".." only undoes "sub"; it is the second that leaves the folder.
        r = Run(kCli, {"-f", folder, "--print-names", "x.txt", "sub/../../escape.txt"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("out/sub/../../escape.txt\". The name leads out of the folder."), r.err.constData());

        // A leading slash does not lead to the root of the file system: /lead.txt is made inside
        // the folder.
        r = Run(kCli, {"-f", folder, "-s", "5", "--list", "-"}, "photos/2024/a.jpg.txt\n/lead.txt\n");
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(ReadAll(folder + "/photos/2024/a.jpg.txt"), QByteArray("AAAAA"));
        QCOMPARE(ReadAll(folder + "/lead.txt"), QByteArray("AAAAA"));
    }

    // A name that ends in a folder names no file: the run and the dry run refuse it at once, and the
    // names before it are written (before, such a name was written as a file of the folder's name,
    // and its second use spun for ever).
    void nameEndingInAFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("separator") << "y/"
                                   << "ends in a separator";
        QTest::newRow("up, then a separator") << "m/n/../"
                                              << "ends in a separator";
        QTest::newRow("up at the end") << "a/b/.."
                                       << "ends in \"..\"";
    }
    void nameEndingInAFolder() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath("out");
        for (const QStringList& mode : {QStringList{"-s", "5"}, QStringList{"--print-names"}}) {
            const ProcessResult r =
                Run(kCli, QStringList{"-f", folder} + mode + QStringList{"--", "ok.txt", name, name}, {}, 20000);
            QCOMPARE(r.exitCode, 1);
            const QString expected = "\"" + folder + "/" + name + "\". The name " + reason + ", not in a file name.";
            QVERIFY2(QString::fromUtf8(r.err).contains(expected), r.err.constData());
        }
        QCOMPARE(FileNames(folder), QStringList{"ok.txt"});
    }

    // A NUL in a listed name would cut the name short at the system: the run refuses it instead
    // of writing a file of another name.
    // The dry run refuses it too, and never prints it raw, which would break the records of -0.
    void nulInAListedName() {
        const QString folder = m_dir.filePath("nul");
        const QByteArray list("ok.txt\na\0b.txt\n", 14);
        for (const QStringList& mode : {QStringList{}, QStringList{"--print-names", "-0"}}) {
            const ProcessResult r = Run(kCli, QStringList{"-f", folder, "--list", "-"} + mode, list);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains("a?b.txt"), r.err.constData());
            QVERIFY(!r.out.contains(QByteArray("a\0b", 3)));
        }
        QCOMPARE(FileNames(folder), QStringList{"ok.txt"});
    }

    // A symbolic link on a name's way is followed while it leads to a place inside the folder, whether
    // it is written relative or absolute; one that leads out is refused by the run and the dry run alike.
    void linksOnTheWay() {
        QTemporaryDir dir, outside;
        const QString folder = dir.filePath("out");
        QVERIFY(QDir().mkpath(folder + "/in"));
        QVERIFY(QFile::link(folder + "/in", folder + "/abslink"));
        QVERIFY(QFile::link(outside.path(), folder + "/link"));
        ProcessResult r = Run(kCli, {"-f", folder, "--print-names", "abslink/x.txt", "abslink/x.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), folder + "/abslink/x.txt\n" + folder + "/abslink/x (2).txt\n");
        r = Run(kCli, {"-f", folder, "-s", "2", "abslink/x.txt"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(ReadAll(folder + "/in/x.txt"), QByteArray("AA"));

        const QString refusal = "\"" + folder + "/link/x.txt\". A symbolic link on its way leads out of the folder.";
        for (const QStringList& mode : {QStringList{"-s", "2"}, QStringList{"--print-names"}}) {
            r = Run(kCli, QStringList{"-f", folder} + mode + QStringList{"link/x.txt"});
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(QString::fromUtf8(r.err).contains(refusal), r.err.constData());
            QVERIFY(r.out.isEmpty());
        }
        QCOMPARE(FileNames(outside.path()), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestCliNames)
#include "TestCliNames.moc"
