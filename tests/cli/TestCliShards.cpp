/*
 * Checks that a run split with --shard yields the same files as the undivided run, and that
 * manifest merge joins the shards' manifests into the whole one or refuses them with a reason. The
 * tests run the program as a child process and compare folders, JSON manifests, exit codes and
 * error text. Each shard writes to a folder of its own, so it cannot learn from the disk what the
 * others have made.
 */
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// Bytes that are not a JSON object give an empty object, so a broken manifest shows up as missing
// values in the checks.
QJsonObject JsonOf(const QByteArray& bytes) {
    return QJsonDocument::fromJson(bytes).object();
}

} // namespace

class TestCliShards : public QObject {
    Q_OBJECT
    // A run of mixed types and sizes, random text, a name given twice and one in a sub-folder.
    const QStringList kRun{"--random", "--seed", "7",     "--sizes",   "1KB,5000", "a.txt", "b.json",
                           "a.txt",    "c.zip",  "d.csv", "sub/e.txt", "f.rtf",    "g.txt", "h.docx"};

private slots:
    // Documents carry no clock time: the runs of a comparison may lie a second apart.
    void initTestCase() { qputenv("SOURCE_DATE_EPOCH", "1700000000"); }
    void shardsMakeTheWholeRun();
    void mergeRefusesWhatIsNotOneRun();
    void wrongShardIsUsage_data();
    void wrongShardIsUsage();
};

// Makes the whole run once and then its three shards from the same kRun, gathers the shards' files
// in one map and compares names and bytes, then does the same for the manifests.
void TestCliShards::shardsMakeTheWholeRun() {
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole");
    QCOMPARE(Run(kCli, QStringList{"-f", whole, "--manifest", dir.filePath("whole.json")} + kRun).exitCode, 0);
    const QMap<QString, QByteArray> expected = FilesUnder(whole);
    // Nine names, each in two sizes.
    QCOMPARE(expected.size(), 18);
    // a.txt is given twice and 1KB is 1024 bytes, so the second one needs the number. A shard has
    // to count such repeats over the whole list, as the first may belong to another shard.
    QVERIFY(expected.contains("a-1024 (2).txt"));

    QMap<QString, QByteArray> together;
    QStringList manifests;
    for (int k = 1; k <= 3; ++k) {
        const QString folder = dir.filePath(QString("shard%1").arg(k));
        const QString manifest = dir.filePath(QString("shard%1.json").arg(k));
        const ProcessResult r =
            Run(kCli, QStringList{"-f", folder, "--manifest", manifest, "--shard", QString("%1/3").arg(k)} + kRun);
        QCOMPARE(r.exitCode, 0);
        const QMap<QString, QByteArray> files = FilesUnder(folder);
        // 18 files over three shards.
        QCOMPARE(files.size(), 6);
        // insert would silently replace a name that two shards both made, so each is looked up
        // first.
        for (auto it = files.begin(); it != files.end(); ++it) {
            QVERIFY2(!together.contains(it.key()), qPrintable(it.key())); // no name twice
            together.insert(it.key(), it.value());
        }
        manifests.prepend(manifest); // merged in the order of the shards, whatever the order given
    }
    QCOMPARE(together, expected); // the same names and bytes

    const ProcessResult merged = Run(kCli, QStringList{"manifest", "merge"} + manifests);
    QCOMPARE(merged.exitCode, 0);
    const QJsonObject all = JsonOf(merged.out);
    const QJsonObject one = JsonOf(ReadAll(dir.filePath("whole.json")));
    QCOMPARE(all.value("files"), one.value("files"));
    QCOMPARE(all.value("settings"), one.value("settings"));
    // The default is the opposite of what is expected, here and below, so a missing key fails too.
    QCOMPARE(all.value("complete").toBool(false), true);

    // Two of the three: what they hold, said to be incomplete.
    const ProcessResult part = Run(kCli, {"manifest", "merge", manifests[0], manifests[1]});
    // As manifests were prepended, the first two are shards 3 and 2. A gap is no error: the exit
    // code stays 0 and only "complete" tells of it.
    QCOMPARE(part.exitCode, 0);
    QCOMPARE(JsonOf(part.out).value("complete").toBool(true), false);
    // Two shards of six files each.
    QCOMPARE(JsonOf(part.out).value("files").toArray().size(), 12);
}

void TestCliShards::mergeRefusesWhatIsNotOneRun() {
    QTemporaryDir dir;
    // Makes one shard with its own folder and manifest. The file name also picks the manifest's
    // format by its ending.
    const auto shard = [&](const QString& name, const QString& k, const QStringList& extra) {
        const QString manifest = dir.filePath(name);
        QCOMPARE(Run(kCli, QStringList{"-f", dir.filePath(name + ".d"), "--manifest", manifest, "--shard", k, "-s",
                                       "10", "a.txt", "b.txt", "c.txt"} +
                               extra)
                     .exitCode,
                 0);
    };
    shard("one.json", "1/2", {});
    // Fits one.json as the other half, but differs in the character, which must be the same
    // throughout a run.
    shard("two.json", "2/2", {"-c", "B"});
    shard("again.json", "1/2", {});
    shard("three.json", "1/3", {});
    // Writing this manifest succeeds; it is merge that does not accept the ending.
    shard("one.csv", "2/2", {});
    struct Case {
        QStringList manifests;
        QString said;
        int exit;
    };
    // Exit code 1 stands for manifests that do not belong together, 2 for a wrong command line.
    const Case cases[] = {
        {{"one.json", "two.json"}, "different \"character\" (A and B)", 1},
        {{"one.json", "again.json"}, "both of shard 1/2", 1},
        {{"one.json", "three.json"}, "split in 2 and in 3 shards", 1},
        {{"one.json", "one.csv"}, "must all end in one of", 2},
        {{}, "no manifest given", 2},
    };
    for (const Case& c : cases) {
        QStringList args{"manifest", "merge"};
        for (const QString& m : c.manifests)
            args << dir.filePath(m);
        const ProcessResult r = Run(kCli, args);
        QCOMPARE(r.exitCode, c.exit);
        QVERIFY2(r.err.contains(c.said.toUtf8()), r.err.constData());
        // A refused merge must not leave part of a manifest on standard output, where a script
        // could take it for a result.
        QVERIFY(r.out.isEmpty());
    }
}

void TestCliShards::wrongShardIsUsage_data() {
    QTest::addColumn<QString>("shard");
    // Shards count from 1 to the total, so 0/3 and 4/3 lie just outside; 1/3x checks that text
    // after the number is not ignored.
    for (const char* s : {"0/3", "4/3", "a/b", "3", "1/0", "-1/3", "1/3x", ""})
        QTest::newRow(s) << QString(s);
}

// The folder must not exist afterwards: the value is refused before anything is created.
void TestCliShards::wrongShardIsUsage() {
    QFETCH(QString, shard);
    QTemporaryDir dir;
    const ProcessResult r = Run(kCli, {"-f", dir.filePath("out"), "--shard", shard, "a.txt"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("--shard"), r.err.constData());
    QVERIFY(!QDir(dir.filePath("out")).exists());
}

QTEST_GUILESS_MAIN(TestCliShards)
#include "TestCliShards.moc"
