#include "TestConfig.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <signal.h>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// argv: a document. Opens it whole: qpdf checks a PDF, zipfile reads every entry of a ZIP or DOCX.
const QString kComplete = R"(
import subprocess, sys, zipfile
path = sys.argv[1]
if path.endswith('.pdf'):
    check = subprocess.run(['qpdf', '--check', path], capture_output=True)
    assert check.returncode == 0, check.stdout[-300:]
else:
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None
print('ok')
)";
} // namespace

// A run killed while it writes a document leaves under the document's name an empty file, nothing,
// or the complete document; never a cut-off one, and no temporary file.
class TestCliKill : public QObject {
    Q_OBJECT

private slots:
    void killedWhileWritingADocument_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("killAfterMs");
        for (const char* name : {"big.pdf", "big.docx", "big.zip"})
            for (const int ms : {10, 100, 300}) {
                QTest::addRow("%s, %d ms", name, ms) << name << QStringList{} << ms;
                QTest::addRow("%s, exact size, %d ms", name, ms) << name << QStringList{"--exact-size"} << ms;
            }
    }
    void killedWhileWritingADocument() {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(int, killAfterMs);
        QTemporaryDir dir;
        QProcess run;
        run.start(kCli,
                  QStringList{"-f", dir.path(), "-s", "256MiB", "-l", "Hello World!"} + options + QStringList{name});
        QVERIFY(run.waitForStarted());
        // Killed once its name is claimed (or as it ends), some time into the writing.
        QElapsedTimer claimed;
        claimed.start();
        while (!QFileInfo::exists(dir.filePath(name)) && run.state() == QProcess::Running && claimed.elapsed() < 10000)
            QThread::usleep(200);
        QThread::msleep(static_cast<unsigned long>(killAfterMs));
        if (run.state() != QProcess::Running || run.waitForFinished(0)) {
            // Done before the kill: a finished run is checked elsewhere.
            QCOMPARE(run.exitCode(), 0);
            return;
        }
        ::kill(pid_t(run.processId()), SIGKILL);
        QVERIFY(run.waitForFinished(30000));

        const QStringList left = FileNames(dir.path());
        QVERIFY2(left.isEmpty() || left == QStringList{name}, qPrintable(left.join(", ")));
        const QString path = dir.filePath(name);
        if (!left.isEmpty() && QFileInfo(path).size() > 0) {
            const ProcessResult read = RunPython(kComplete, {path});
            QVERIFY2(read.exitCode == 0, qPrintable(QStringLiteral("a cut-off document of %1 bytes: %2")
                                                        .arg(QFileInfo(path).size())
                                                        .arg(QString::fromUtf8(read.err))));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliKill)
#include "TestCliKill.moc"
