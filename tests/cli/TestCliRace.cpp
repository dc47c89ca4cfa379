#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <memory>
#include <vector>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");
constexpr int kRounds = 100;
constexpr int kProcesses = 3;
constexpr int kNames = 50;
} // namespace

// Several runs into one folder at the same moment: each run checks the folder and claims its names
// while the others do the same. None may fail, and none may take another's file.
class TestCliRace : public QObject {
    Q_OBJECT

private slots:
    void concurrentRunsIntoOneFolder() {
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < kNames; ++i)
            names << QStringLiteral("n%1.txt").arg(i);
        for (int round = 0; round < kRounds; ++round) {
            const QString folder = dir.filePath(QString::number(round));
            std::vector<std::unique_ptr<QProcess>> runs;
            for (int p = 0; p < kProcesses; ++p) {
                auto run = std::make_unique<QProcess>();
                // Each run fills its files with its own character, so a file written twice would show.
                run->start(kCli,
                           QStringList{"--folder", folder, "--size", "64", "--char", QString(QChar('a' + p))} + names);
                runs.push_back(std::move(run));
            }
            QSet<QString> printed;
            for (int p = 0; p < kProcesses; ++p) {
                QProcess& run = *runs[std::size_t(p)];
                QVERIFY(run.waitForFinished(60000));
                const QByteArray err = run.readAllStandardError();
                QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                         qPrintable(QStringLiteral("round %1: %2").arg(round).arg(QString::fromUtf8(err))));
                const QStringList lines =
                    QString::fromUtf8(run.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
                QCOMPARE(lines.size(), kNames);
                for (const QString& path : lines) {
                    QVERIFY2(!printed.contains(path), qPrintable(path));
                    printed.insert(path);
                    QCOMPARE(ReadAll(path), QByteArray(64, char('a' + p)));
                }
            }
            // Every name three times (plain, (2) and (3)), and nothing else: no probe, no temporary file.
            QStringList expected;
            for (const QString& name : names) {
                const QString base = name.chopped(4);
                expected << name << base + " (2).txt" << base + " (3).txt";
            }
            expected.sort();
            QCOMPARE(FileNames(folder), expected);
            QDir(folder).removeRecursively();
        }
    }
};

QTEST_GUILESS_MAIN(TestCliRace)
#include "TestCliRace.moc"
