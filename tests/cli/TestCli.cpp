#include "CliOptions.h"
#include "SmallDisk.h"
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <csignal>

using namespace padwright;
using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");
}

class TestCli : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void sizeArgument_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("plain") << "1024" << qint64(1024);
        QTest::newRow("KB") << "1KB" << qint64(1024);
        QTest::newRow("MB") << "10MB" << qint64(10485760);
        QTest::newRow("GB") << "1GB" << qint64(1073741824);
        QTest::newRow("KiB") << "2KiB" << qint64(2048);
        QTest::newRow("MiB lower case") << "1mib" << qint64(1048576);
        QTest::newRow("GiB") << "3GiB" << qint64(3221225472);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("bad unit") << "5TB" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        QTest::newRow("not a number") << "abc" << qint64(-1);
        QTest::newRow("overflow") << "9999999999999GB" << qint64(-1);
    }
    void sizeArgument() {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        try {
            QCOMPARE(qint64(cli::ParseSizeArgument(text.toStdString())), bytes);
        } catch (const cli::UsageError&) {
            QCOMPARE(bytes, qint64(-1));
        }
    }

    // Command lines in both option forms, and the refusals: exit status, the start of standard
    // error, and the files written ("name=content").
    void commandLines_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errStart");
        QTest::addColumn<QStringList>("files");
        const QString usage = "padwright-cli: ";
        QTest::newRow("separate values") << QStringList{"--folder", "{d}", "--size", "3", "-c", "x", "a.txt"} << 0
                                         << "Elapsed Time: " << QStringList{"a.txt=xxx"};
        QTest::newRow("long options with =") << QStringList{"--folder={d}", "--size=2KB", "--char=y", "a.txt"} << 0
                                             << "Elapsed Time: " << QStringList{"a.txt=" + QString(2048, 'y')};
        QTest::newRow("short options with attached values")
            << QStringList{"-f{d}", "-s6", "-lab", "a.txt"} << 0 << "Elapsed Time: " << QStringList{"a.txt=ab\r\nab"};
        QTest::newRow("-- ends the options") << QStringList{"-f", "{d}", "-s1", "--", "-s", "--bogus"} << 0
                                             << "Elapsed Time: " << QStringList{"--bogus=A", "-s=A"};
        QTest::newRow("a character the code page lacks")
            << QStringList{"-f", "{d}", "-s", "2", "-c", "Ω", "a.txt"} << 0
            << usage + "warning: --char: Windows-1252 has no \"Ω\"" << QStringList{};
        QTest::newRow("no names") << QStringList{"-f", "{d}"} << 2 << usage + "no file names given" << QStringList{};
        QTest::newRow("unknown long option")
            << QStringList{"--bogus", "a"} << 2 << usage + "unknown option \"--bogus\"" << QStringList{};
        QTest::newRow("unknown short option")
            << QStringList{"-f", "{d}", "-x", "a"} << 2 << usage + "unknown option \"-x\"" << QStringList{};
        QTest::newRow("missing value") << QStringList{"a", "--size"} << 2 << usage + "Missing value after '--size'"
                                       << QStringList{};
        QTest::newRow("two characters") << QStringList{"-f", "{d}", "-c", "AB", "a"} << 2
                                        << usage + "--char takes exactly one character, not \"AB\"" << QStringList{};
        QTest::newRow("no character") << QStringList{"-f", "{d}", "--char=", "a"} << 2
                                      << usage + "--char takes exactly one character, not \"\"" << QStringList{};
        QTest::newRow("strict character") << QStringList{"-f", "{d}", "--strict", "-c", "Ω", "a"} << 2
                                          << usage + "--char: Windows-1252 has no \"Ω\"" << QStringList{};
        QTest::newRow("strict line") << QStringList{"-f", "{d}", "-l", "1 → 2 → π", "--strict", "a"} << 2
                                     << usage + "--line: Windows-1252 has no \"→\", \"π\"" << QStringList{};
        QTest::newRow("char and line") << QStringList{"--char", "x", "--line", "y", "a"} << 2
                                       << usage + "--char and --line cannot be used together" << QStringList{};
        QTest::newRow("bad seed") << QStringList{"--seed", "-1", "a"} << 2 << usage + "invalid --seed \"-1\""
                                  << QStringList{};
        QTest::newRow("compressibility above 100") << QStringList{"--compressibility", "101", "a"} << 2
                                                   << usage + "invalid --compressibility \"101\"" << QStringList{};
        QTest::newRow("compressibility 100: lines of the character")
            << QStringList{"-f", "{d}", "-s", "10", "-c", "x", "-l", "abcd", "--compressibility", "100", "a"} << 0
            << "Elapsed Time: " << QStringList{"a=xxxx\r\nxxxx"};
        QTest::newRow("bad dpi") << QStringList{"--dpi", "0", "a"} << 2 << usage + "invalid --dpi \"0\""
                                 << QStringList{};
    }
    void commandLines() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, errStart);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        args.replaceInStrings("{d}", dir.path());
        const ProcessResult r = Run(kCli, args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(r.err).startsWith(errStart), r.err.constData());
        if (exitCode == 2) {
            QVERIFY(r.err.endsWith("Try 'padwright-cli --help' for more information.\n"));
            QVERIFY(r.out.isEmpty());
            QCOMPARE(FileNames(dir.path()), QStringList{});
        }
        for (const QString& file : files) {
            const qsizetype eq = file.indexOf('=', 1);
            QCOMPARE(ReadAll(dir.filePath(file.left(eq))), file.mid(eq + 1).toUtf8());
        }
    }

    // Standard output that cannot be written fails the run with the system's reason; the files of a
    // run are written all the same ("name=content").
    void fullStandardOutput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("files");
        const QStringList written{"a.txt=A", "b.txt=A"};
        QTest::newRow("paths") << QStringList{"-f", "{d}", "-s1", "a.txt", "b.txt"} << written;
        QTest::newRow("checksums") << QStringList{"-f", "{d}", "-s1", "--hash", "a.txt", "b.txt"} << written;
        QTest::newRow("NUL-separated") << QStringList{"-f", "{d}", "-s1", "-0", "a.txt", "b.txt"} << written;
        QTest::newRow("json") << QStringList{"-f", "{d}", "-s1", "--json", "a.txt", "b.txt"} << written;
        QTest::newRow("json with a manifest")
            << QStringList{"-f", "{d}", "-s1", "--json", "--manifest", "{d}/m.sha256", "a.txt"}
            << QStringList{"a.txt=A"};
        QTest::newRow("print names") << QStringList{"--print-names", "-f", "{d}", "a.txt"} << QStringList{};
        QTest::newRow("help") << QStringList{"--help"} << QStringList{};
        QTest::newRow("version") << QStringList{"--version"} << QStringList{};
        // Over a run of one file "a.txt" with a manifest.
        QTest::newRow("verify") << QStringList{"verify", "{d}/m.sha256"} << QStringList{"a.txt=A"};
        QTest::newRow("verify help") << QStringList{"verify", "--help"} << QStringList{};
    }
    void fullStandardOutput() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        args.replaceInStrings("{d}", dir.path());
        if (args.contains(dir.path() + "/m.sha256"))
            QCOMPARE(Run(kCli, {"-f", dir.path(), "-s1", "--manifest", dir.path() + "/m.sha256", "a.txt"}).exitCode, 0);
        QProcess p;
        p.setStandardOutputFile("/dev/full");
        p.start(kCli, args);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.startsWith("padwright-cli: ") &&
                     err.contains("cannot write to standard output: No space left on device\n"),
                 err.constData());
        QCOMPARE(p.exitCode(), 1);
        for (const QString& file : files) {
            const qsizetype eq = file.indexOf('=', 1);
            QCOMPARE(ReadAll(dir.filePath(file.left(eq))), file.mid(eq + 1).toUtf8());
        }
        if (files.isEmpty())
            QCOMPARE(FileNames(dir.path()), QStringList{});
        if (args.contains("--json") && args.contains("--manifest")) { // the run completed: so says its manifest
            QVERIFY(ReadAll(dir.filePath("m.sha256")).startsWith("# complete: yes\n"));
            QProcess check;
            check.setWorkingDirectory(dir.path());
            check.start("sha256sum", {"-c", "m.sha256"});
            QVERIFY(check.waitForFinished(10000));
            QCOMPARE(check.exitCode(), 0);
        }
    }

    // --print-names ends each path as a run prints it.
    void printedNamesFollowTheSeparator() {
        QTemporaryDir dir;
        WriteAll(dir.filePath("a.txt"), "x");
        ProcessResult r = Run(kCli, {"--print-names", "-0", "-f", dir.path(), "a.txt", "b.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, (dir.filePath("a (2).txt") + QChar(0) + dir.filePath("b.txt") + QChar(0)).toUtf8());
        r = Run(kCli, {"--print-names", "-f", dir.path(), "a.txt"});
        QCOMPARE(r.out, (dir.filePath("a (2).txt") + "\n").toUtf8());
    }

    // The characters a code page lacks are named once each, in order.
    void charactersMissingFromTheCodePage() {
        const AnsiCodec codec(1252);
        const auto missing = [&codec](const char* text) {
            QStringList out;
            for (const std::string& ch : cli::CharactersMissingFrom(codec, text))
                out << QString::fromStdString(ch);
            return out;
        };
        QCOMPARE(missing("Hello World! é€ß?"), QStringList{});
        QCOMPARE(missing("Ωa→Ω😀"), (QStringList{"Ω", "→", "😀"}));
        QCOMPARE(missing(""), QStringList{});
        QVERIFY(cli::CharactersMissingFrom(AnsiCodec(65001), "Ω").empty());
    }

    void versionAndHelp() {
        ProcessResult r = Run(kCli, {"--version"});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = QString::fromUtf8(r.out).split('\n');
        QVERIFY2(QRegularExpression("^padwright-cli \\(Padwright\\) \\d+\\.\\d+\\.\\d+$").match(lines[0]).hasMatch(),
                 r.out.constData());
        QVERIFY2(lines[2].startsWith("License MIT"), r.out.constData());
        r = Run(kCli, {"-hV"}); // bundled flags; help wins
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("Usage: padwright-cli [options] [NAME...]"));
    }

    void writesLikeTheWindow() {
        const QString folder = m_dir.filePath("out");
        ProcessResult r = Run(
            kCli, {"--folder", folder, "--size", "20", "--line", "Hello World!", "a.txt", "a.txt", " ", "sub dir.txt"});
        QCOMPARE(r.exitCode, 0);
        const QStringList printed = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(printed, (QStringList{folder + "/a.txt", folder + "/a (2).txt", folder + "/sub dir.txt"}));
        QCOMPARE(ReadAll(folder + "/a (2).txt"), QByteArray("Hello World!\r\nHello World!"));
        QVERIFY(r.err.contains("Elapsed Time: "));
        // A second run never overwrites.
        r = Run(kCli, {"-f", folder, "-s", "1KB", "-c", "z", "a.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out).trimmed(), folder + "/a (3).txt");
        QCOMPARE(ReadAll(folder + "/a (3).txt"), QByteArray(1024, 'z'));
        QCOMPARE(ReadAll(folder + "/a.txt"), QByteArray("Hello World!\r\nHello World!"));
    }

    // Random text: lines of the --line text's length in characters (a character above U+FFFF is one,
    // as in the window), the seed counted up file by file, the same bytes for the same seed.
    void randomText() {
        const QString folder = m_dir.filePath("random");
        const QStringList args{"-f",
                               folder,
                               "-s",
                               "100",
                               "--random",
                               "--seed",
                               "18446744073709551615",
                               "-l",
                               QString("012345678\U0001F600"),
                               "a.txt",
                               "b.txt"};
        QCOMPARE(Run(kCli, args).exitCode, 0);
        QCOMPARE(Run(kCli, QStringList{"-j", "2"} + args).exitCode, 0);
        // The second file of the list has the next seed (counted round past the largest), at any -j.
        QCOMPARE(Run(kCli, {"-f", folder, "-s", "100", "--seed", "0", "-l", "0123456789", "c.txt"}).exitCode, 0);
        QCOMPARE(ReadAll(folder + "/c.txt"), ReadAll(folder + "/b.txt"));
        const QByteArray a = ReadAll(folder + "/a.txt");
        QCOMPARE(a.size(), 8 * 12 + 10);
        QCOMPARE(a.split('\n').size(), 9);
        QCOMPARE(a.indexOf("\r\n"), 10);
        QCOMPARE(ReadAll(folder + "/a (2).txt"), a);
        QCOMPARE(ReadAll(folder + "/b (2).txt"), ReadAll(folder + "/b.txt"));
        QVERIFY(ReadAll(folder + "/b.txt") != a);
        QVERIFY(!a.contains("012345678"));
    }

    // --dpi sets the page canvas: 91 lines need two pages at 120 dots per inch, one at 144, two by default.
    void pdfResolution_data() {
        QTest::addColumn<QStringList>("dpi");
        QTest::addColumn<QString>("pages");
        QTest::newRow("default") << QStringList{} << "2";
        QTest::newRow("120") << QStringList{"--dpi", "120"} << "2";
        QTest::newRow("144") << QStringList{"--dpi", "144"} << "1";
    }
    void pdfResolution() {
        QFETCH(QStringList, dpi);
        QFETCH(QString, pages);
        const QString folder = m_dir.filePath("pdf");
        const ProcessResult r =
            Run(kCli, dpi + QStringList{"--folder", folder, "--size", "273", "--line", "x", "a.pdf"});
        QCOMPARE(r.exitCode, 0);
        const QString pdf = QString::fromUtf8(r.out).trimmed();
        const QString info = QString::fromUtf8(Run("pdfinfo", {pdf}).out);
        QVERIFY2(info.contains(QRegularExpression("\\nPages: +" + pages + "\\n")), qPrintable(info));
        QFile::remove(pdf);
    }

    // Names with a text-document extension become that document; --no-convert keeps the plain text.
    void convertsTextDocuments() {
        const QString folder = m_dir.filePath("docs");
        ProcessResult r = Run(kCli, {"-f", folder, "-s", "28", "-l", "Hello World!", "a.json", "a.ZIP", "a.rtf"});
        QCOMPARE(r.exitCode, 0);
        r = Run(kCli, {"-f", folder, "-s", "28", "-l", "Hello World!", "--no-convert", "plain.json"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(FileNames(folder), (QStringList{"a.ZIP", "a.json", "a.rtf", "plain.json"}));
        QCOMPARE(ReadAll(folder + "/plain.json"), QByteArray("Hello World!\r\nHello World!\r\n"));
        const ProcessResult py = RunPython(R"(
import json, subprocess, sys, zipfile
d = sys.argv[1]
assert json.load(open(d + '/a.json')) == ['Hello World!'] * 2
assert zipfile.ZipFile(d + '/a.ZIP').read('a.txt') == b'Hello World!\r\n' * 2
out = subprocess.run(['unrtf', '--text', d + '/a.rtf'], capture_output=True, check=True).stdout.decode()
assert out.split('-----------------\n', 1)[1].split() == ['Hello', 'World!'] * 2, out
print('ok')
)",
                                           {folder});
        QVERIFY2(py.out.trimmed() == "ok", py.err.constData());
    }

    // --types and --no-types choose the types that convert, by any extension of a row in any case;
    // every other name keeps its plain text. Each row: the options, then the type of a.pdf, a.csv
    // and a.json in the run's --json lines, or the start of the usage error.
    void typesChooseTheConversions_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("types");
        QTest::newRow("every type by default") << QStringList{} << "pdf csv json";
        QTest::newRow("only those listed") << QStringList{"--types", "csv,.JSON"} << "text csv json";
        QTest::newRow("repeated lists add up") << QStringList{"--types=PDF", "--types", "csv"} << "pdf csv text";
        QTest::newRow("all but those listed") << QStringList{"--no-types", "pdf,csv"} << "text text json";
        QTest::newRow("listed, then taken away")
            << QStringList{"--types", "json", "--no-types", "json"} << "text text text";
        QTest::newRow("no such type") << QStringList{"--types", "pdf,txt"}
                                      << "padwright-cli: --types names no type \"txt\" (one of .pdf, ";
        QTest::newRow("empty item") << QStringList{"--no-types", "pdf,"}
                                    << "padwright-cli: --no-types names no type \"\" (one of .pdf, ";
        QTest::newRow("with --no-convert")
            << QStringList{"--no-convert", "--no-types", "pdf"}
            << "padwright-cli: --no-convert cannot be used together with --types or --no-types";
    }
    void typesChooseTheConversions() {
        QFETCH(QStringList, args);
        QFETCH(QString, types);
        QTemporaryDir dir;
        const ProcessResult r =
            Run(kCli, QStringList{"-f", dir.path(), "--json"} + args + QStringList{"a.pdf", "a.csv", "a.json"});
        if (types.startsWith("padwright-cli: ")) {
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(QString::fromUtf8(r.err).startsWith(types), r.err.constData());
            return;
        }
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QStringList written;
        for (const QByteArray& line : r.out.split('\n').mid(0, 3))
            written << QJsonDocument::fromJson(line).object().value("type").toString();
        QCOMPARE(written.join(' '), types);
    }

    void failureNamesThePathAndReason() {
        const QString folder = m_dir.filePath("fail");
        const ProcessResult r = Run(kCli, {"--folder", folder, "ok.txt", "ok.txt/x.txt", "after.txt"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains((folder + "/ok.txt/x.txt").toUtf8()) && r.err.contains("Not a directory"),
                 r.err.constData());
        QCOMPARE(FileNames(folder), QStringList{"ok.txt"});
    }

    // A folder counts as read-only only when it is: a file of the user's named "chk.tmp" does not block it.
    void writableFolderProbe() {
        const QString folder = m_dir.filePath("probe");
        QDir().mkpath(folder);
        WriteAll(folder + "/chk.tmp", "x");
        const ProcessResult r = Run(kCli, {"--folder", folder, "a.txt"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(FileNames(folder), (QStringList{"a.txt", "chk.tmp"}));
        QCOMPARE(ReadAll(folder + "/chk.tmp"), QByteArray("x"));

        const QString mnt = m_dir.filePath("ro");
        const SmallDisk disk(mnt, "64k", SmallDisk::ReadOnly);
        if (!disk.mounted())
            QSKIP(disk.skipReason());
        const ProcessResult ro = Run(kCli, {"--folder", mnt, "a.txt"});
        QCOMPARE(ro.exitCode, 1);
        QVERIFY2(ro.err.contains("Cannot write to directory!"), ro.err.constData());
    }

    // Names up to the longest the file system takes are converted too: the document is not written
    // under a longer temporary name.
    void longestNamesConvert_data() {
        QTest::addColumn<QString>("extension");
        QTest::newRow("json") << ".json";
        QTest::newRow("zip") << ".zip";
        QTest::newRow("pdf") << ".pdf";
        QTest::newRow("xls") << ".xls";
    }
    void longestNamesConvert() {
        QFETCH(QString, extension);
        const QString folder = m_dir.filePath("long" + extension);
        const QString name = QString(255 - extension.size(), 'n') + extension;
        const ProcessResult r = Run(kCli, {"-f", folder, "-s", "100", "--line", "abc", name});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(FileNames(folder), QStringList{name});
        const QByteArray head = ReadAll(folder + "/" + name).left(4);
        QVERIFY2(head != "abc\r", head.constData()); // converted, not the plain text
    }

    // An .xls does not keep the text it is made from resident: the peak memory of a run stays far
    // below the 64 MB of text it converts.
    void xlsMemoryStaysFlat() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("AddressSanitizer's shadow memory would count");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("AddressSanitizer's shadow memory would count");
#endif
#endif
        const QString folder = m_dir.filePath("xls-rss");
        const QString script =
            QStringLiteral("import resource, subprocess, sys\n"
                           "r = subprocess.run(sys.argv[1:], capture_output=True)\n"
                           "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n");
        const ProcessResult r =
            RunPython(script, {kCli, "-f", folder, "-s", "64MB", "--line", QString(2000, 'x'), "big.xls"});
        const QList<QByteArray> fields = r.out.trimmed().split(' ');
        QVERIFY2(fields.size() == 2 && fields[0] == "0", (r.out + r.err).constData());
        const int peakKb = fields[1].toInt();
        QVERIFY2(peakKb > 0 && peakKb < 40 * 1024, qPrintable(QString("peak RSS %1 kB").arg(peakKb)));
        QVERIFY(ReadAll(folder + "/big.xls").startsWith("\xD0\xCF\x11\xE0")); // a compound file
        QFile::remove(folder + "/big.xls");
    }

    // A run killed while it converts its written text leaves the plain text and nothing else: the
    // document is written as an unnamed file until it is complete.
    void killedConversionLeavesNoTemporaryFile() {
        const QString folder = m_dir.filePath("killed");
        QProcess p;
        p.start(kCli, {"--folder", folder, "--size", "64MB", "--line", "Hello World!", "big.doc"});
        QVERIFY(p.waitForStarted());
        // The conversion has begun once the plain text is complete and the process holds another
        // file in the folder: the document being written (the folder check holds one earlier).
        const QString fds = QStringLiteral("/proc/%1/fd").arg(p.processId());
        const auto converting = [&] {
            if (QFileInfo(folder + "/big.doc").size() < 64 * 1024 * 1024)
                return false;
            const QStringList entries = QDir(fds).entryList(QDir::Files | QDir::System);
            for (const QString& fd : entries) {
                const QString target = QFileInfo(fds + '/' + fd).symLinkTarget();
                if (target.startsWith(folder + '/') && target != folder + "/big.doc")
                    return true;
            }
            return false;
        };
        QElapsedTimer t;
        t.start();
        while (!converting() && p.state() == QProcess::Running && t.elapsed() < 60000)
            QThread::msleep(1);
        QVERIFY2(converting(), "the conversion was never seen running");
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(FileNames(folder), QStringList{"big.doc"});
        QFile plain(folder + "/big.doc");
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QCOMPARE(plain.read(14), QByteArray("Hello World!\r\n"));
        plain.close();
        QFile::remove(folder + "/big.doc");
    }

    // Ctrl-C and a request to terminate stop inside a large file alike: the file in progress is cut
    // and removed, the next one is never started, the message says so, and the status tells which
    // request it was. Progress stays off standard error when it is not a terminal. A document being
    // deflated on every core stops as a text does.
    void stopRequests_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("arguments");
        const QStringList texts{"--size", "64GB", "-j", "1", "first.txt", "big.txt"};
        QTest::newRow("Ctrl-C") << int(SIGINT) << 130 << texts;
        QTest::newRow("terminate") << int(SIGTERM) << 143 << texts;
        QTest::newRow("Ctrl-C, a .zip on every core")
            << int(SIGINT) << 130 << QStringList{"--size", "4GB", "--random", "-j", "1", "first.zip", "big.zip"};
    }
    void stopRequests() {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        const QString folder = dir.filePath("int");
        const QString first = folder + "/" + arguments[arguments.size() - 2];
        QProcess p;
        p.start(kCli, QStringList{"--folder", folder} + arguments);
        QVERIFY(p.waitForStarted());
        if (first.endsWith(".txt")) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(first).size() > 0, 10000);
        } else {
            // A document takes its name, still empty, once it is complete: some way into it.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(first), 10000);
            QTest::qWait(300);
        }
        ::kill(pid_t(p.processId()), signal);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(err, "padwright-cli: stopped; 0 of 2 file(s) written; kept: none; cut short and removed: \"" +
                          first.toUtf8() + "\"\n");
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(FileNames(folder).isEmpty());
    }

    // Files written at once finish in any order: a stop keeps the ones that finished, though a file
    // before them was cut short, and the message names both sides.
    void stopKeepsTheFilesThatFinished() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("int");
        QProcess p;
        p.start(kCli, {"-f", folder, "-j", "3", "--sizes", "64GB,10", "a.txt", "b.txt"});
        QVERIFY(p.waitForStarted());
        const auto path = [&](const char* name) { return folder + "/" + name; };
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path("a-10.txt")).size() == 10 && QFileInfo(path("b-10.txt")).size() == 10 &&
                                     QFileInfo(path("b-68719476736.txt")).size() > 0,
                                 10000);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 130);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
                 "padwright-cli: stopped; 2 of 4 file(s) written; kept: \"" + path("a-10.txt") + "\", \"" +
                     path("b-10.txt") + "\"; cut short and removed: \"" + path("a-68719476736.txt") + "\", \"" +
                     path("b-68719476736.txt") + "\"\n");
        QCOMPARE(p.readAllStandardOutput(), (path("a-10.txt") + "\n" + path("b-10.txt") + "\n").toUtf8());
        QCOMPARE(FileNames(folder), (QStringList{"a-10.txt", "b-10.txt"}));
    }

    // On a terminal, a progress line follows the conversion of a large document too, and says so;
    // the line is cleared before the run's last words. The run is stopped once that is seen. Random
    // text, which the compressor takes its time over, keeps the conversion going for seconds.
    void progressFollowsTheConversionOnATerminal() {
        QTemporaryDir dir;
        const ProcessResult r = RunPython(R"(
import os, pty, signal, subprocess, sys, time
master, slave = pty.openpty()
p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=slave)
os.close(slave)
seen, start = b'', time.time()
def read(until):
    global seen
    while until():
        try:
            chunk = os.read(master, 4096)
        except OSError:
            return
        if not chunk:
            return
        seen += chunk
read(lambda: b'(converting): ' not in seen and time.time() - start < 60)
p.send_signal(signal.SIGINT)
read(lambda: True)
p.wait()
sys.stdout.write(seen.decode())
)",
                                          {kCli, "-f", dir.path(), "-s", "200MB", "-j", "1", "--random", "big.docx"});
        QCOMPARE(r.exitCode, 0);
        const QString err = QString::fromUtf8(r.out);
        static const QRegularExpression converting(
            R"(\r\x1b\[Kbig\.docx \(converting\): \d+ % \([0-9.]+ (B|KiB|MiB) of 200\.0 MiB\), file 1 of 1)");
        QVERIFY2(err.contains(converting), qPrintable(err));
        QVERIFY2(err.contains("\r\x1b[Kpadwright-cli: stopped; 0 of 1 file(s) written; kept: none;"), qPrintable(err));
        QCOMPARE(FileNames(dir.path()), QStringList{});
    }

    // Files written at once get the names a one-at-a-time run gives, and are printed in list order.
    void jobsKeepTheListOrder() {
        const QString folder = m_dir.filePath("jobs");
        const ProcessResult r =
            Run(kCli, {"-f", folder, "-s", "8MB", "-j", "2", "slow.pdf", "a.txt", "b.txt", "a.txt", "c.txt"});
        QCOMPARE(r.exitCode, 0);
        const QStringList printed = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(printed, (QStringList{folder + "/slow.pdf", folder + "/a.txt", folder + "/b.txt",
                                       folder + "/a (2).txt", folder + "/c.txt"}));
        QCOMPARE(QFileInfo(folder + "/a (2).txt").size(), qint64(8 << 20));
        QVERIFY(ReadAll(folder + "/slow.pdf").startsWith("%PDF-"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
