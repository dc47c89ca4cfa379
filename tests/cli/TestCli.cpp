#include "CliOptions.h"
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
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

    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no names") << QStringList{};
        QTest::newRow("unknown option") << QStringList{"--bogus", "a"};
        QTest::newRow("missing value") << QStringList{"a", "--size"};
        QTest::newRow("char and line") << QStringList{"--char", "x", "--line", "y", "a"};
        QTest::newRow("bad dpi") << QStringList{"--dpi", "0", "a"};
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        const ProcessResult r = Run(kCli, args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains("padwright-cli: "));
        QVERIFY(r.out.isEmpty());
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

    void failureNamesThePathAndReason() {
        const QString folder = m_dir.filePath("fail");
        const ProcessResult r = Run(kCli, {"--folder", folder, "ok.txt", "missing/x.txt", "after.txt"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains((folder + "/missing/x.txt").toUtf8()) && r.err.contains("No such file or directory"),
                 r.err.constData());
        QCOMPARE(FileNames(folder), QStringList{"ok.txt"});
    }

    void notWritableFolder() {
        const QString folder = m_dir.filePath("probe");
        QDir().mkpath(folder);
        WriteAll(folder + "/chk.tmp", "x");
        const ProcessResult r = Run(kCli, {"--folder", folder, "a.txt"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.err.contains("Cannot write to directory!"));
    }

    // Ctrl-C stops inside a large file and says what was written and what was cut short: the
    // file in progress stays short of its size and the next one is never started.
    void interruptStopsPromptly() {
        const QString folder = m_dir.filePath("int");
        QProcess p;
        p.start(kCli, {"--folder", folder, "--size", "64GB", "first.txt", "big.txt"});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + "/first.txt").size() > 0, 10000);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 130);
        const QByteArray err = p.readAllStandardError();
        QVERIFY2(err.contains("stopped; 0 file(s) written") && err.contains("cut short") && err.contains("first.txt"),
                 err.constData());
        QVERIFY(QFileInfo(folder + "/first.txt").size() < 64'000'000'000);
        QVERIFY(!QFileInfo::exists(folder + "/big.txt"));
        QFile::remove(folder + "/first.txt");
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
