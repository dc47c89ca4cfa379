/*
 * Runs padwright-cli with TOML plans and checks the names, sizes and bytes of the files they
 * produce, or the error when a plan is wrong. A test writes its plan with WritePlan(), runs the
 * program, then looks at the result through FilesUnder() for the files on disk or SizesIn() for
 * the sizes in the manifest. Two tests share kExample, and one of them pins sizes that follow from
 * its text and seed. The tests use separate temporary folders, but two of them change state of the
 * whole process: an environment variable and the current folder.
 */
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <set>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// Returns the path so that a call can stand inside an argument list. A second plan in the same
// folder needs its own name, or it replaces the first.
QString WritePlan(const QTemporaryDir& dir, const QByteArray& text, const QString& name = "plan.toml") {
    const QString path = dir.filePath(name);
    WriteAll(path, text);
    return path;
}

// The sizes of the manifest's files whose path starts with prefix, in the manifest's order.
QList<qint64> SizesIn(const QString& manifest, const QString& prefix) {
    // The prefixes used here end in a slash, so that a group's folder does not match another whose
    // name merely starts the same. JSON numbers arrive as doubles, which hold whole numbers
    // exactly up to 2^53, far above these sizes.
    QList<qint64> sizes;
    for (const QJsonValue f : QJsonDocument::fromJson(ReadAll(manifest)).object().value("files").toArray())
        if (f.toObject().value("path").toString().startsWith(prefix))
            sizes << qint64(f.toObject().value("size").toDouble());
    return sizes;
}

// sameBytesEverywhere() replaces the text "seed = 11" in this plan, so that line must keep its
// exact form. Other edits can shift the drawn sizes and with them the pinned values. The worst
// case of docs, 40 × 4 MB, is above the total; that all 40 files are made depends on what this
// seed draws.
const QByteArray kExample = R"(seed = 11
total = "64MB"

[[group]]
folder = "docs"
count = 40
types = ["pdf", "docx", "txt"]
size = { distribution = "log-normal", min = "10KB", max = "4MB" }
exact = true

[[group]]
folder = "tree"
depth = 2
fan_out = 3
files_per_folder = 2
types = ["csv", "json"]
size = { distribution = "uniform", min = "1KB", max = "64KB" }
)";

} // namespace

// Qt runs the slots in the order declared here, and calls the _data slot first to get the rows of
// the test with the same name.
class TestCliPlan : public QObject {
    Q_OBJECT
private slots:
    void countsSizesAndTree();
    void distributions();
    void sameBytesEverywhere();
    void totalDropsTheLastFiles();
    void wrongPlanWritesNothing_data();
    void wrongPlanWritesNothing();
};

void TestCliPlan::countsSizesAndTree() {
    QTemporaryDir dir;
    const QString out = dir.filePath("out"), manifest = dir.filePath("m.json");
    // The plan and the manifest lie beside the output folder, so FilesUnder(out) returns generated
    // files only.
    const ProcessResult r = Run(kCli, {"-f", out, "--plan", WritePlan(dir, kExample), "--manifest", manifest});
    QCOMPARE(r.exitCode, 0);
    const QMap<QString, QByteArray> files = FilesUnder(out);
    const QStringList paths = files.keys();
    // Numbers are padded to the width of the group's count: 40 files need two digits, while the
    // two files of a tree folder need one.
    QCOMPARE(paths.filter(QRegularExpression("^docs/file-\\d\\d\\.(pdf|docx|txt)$")).size(), 40);
    // Two files in the group's folder and in each of its 3 + 9 sub-folders.
    QCOMPARE(paths.filter(QRegularExpression("^tree/(folder-\\d/){0,2}file-\\d\\.(csv|json)$")).size(), 26);
    // A file at the deepest level. With two files in each folder and two types in turn, the second
    // is JSON.
    QVERIFY(paths.contains("tree/folder-3/folder-1/file-2.json"));
    // 40 + 26, so no file lies outside the two patterns above.
    QCOMPARE(paths.size(), 66);
    // exact: each document is its drawn size, within the bounds; the types in turn.
    const QList<qint64> docs = SizesIn(manifest, "docs/");
    // Checked first, because the loop relies on one size for each document.
    QCOMPARE(docs.size(), 40);
    qint64 total = 0;
    for (int i = 0; i < docs.size(); ++i) {
        // The index starts at 0 and the names at 1: i = 0 gives file-01.pdf, i = 1 file-02.docx, i
        // = 2 file-03.txt and i = 3 file-04.pdf.
        const QString path =
            QString("docs/file-%1.%2").arg(i + 1, 2, 10, QChar('0')).arg(QStringList{"pdf", "docx", "txt"}[i % 3]);
        QVERIFY2(files.contains(path), qPrintable(path));
        QCOMPARE(qint64(files[path].size()), docs[i]);
        // Units are powers of 1024, so 10KB is 10,240 bytes and 4MB is 4 << 20. Both bounds are
        // allowed.
        QVERIFY2(docs[i] >= 10240 && docs[i] <= 4 << 20, qPrintable(QString::number(docs[i])));
        total += docs[i];
    }
    QVERIFY(total <= 64 << 20);
    QVERIFY(std::set<qint64>(docs.begin(), docs.end()).size() > 30); // drawn, not one size
    // Independent readers open the documents.
    const ProcessResult read =
        RunPython(R"PY(
import subprocess, sys, zipfile, docx, json, csv
for path in sys.argv[1:]:
    if path.endswith('.pdf'):
        subprocess.run(['qpdf', '--check', path], check=True, capture_output=True)
    elif path.endswith('.docx'):
        docx.Document(path)
    elif path.endswith('.json'):
        json.load(open(path, encoding='utf-8-sig'))
print('ok')
)PY",
                  {out + "/docs/file-01.pdf", out + "/docs/file-02.docx", out + "/tree/file-2.json"});
    // The script prints ok only at its end: check=True turns a failing qpdf into an exception, and
    // the other readers raise their own.
    QVERIFY2(read.out.trimmed() == "ok", read.err.constData());
}

void TestCliPlan::distributions() {
    QTemporaryDir dir;
    const QString manifest = dir.filePath("m.json");
    // The seed fixes the draws, so the statistical checks below give the same result on each run.
    // The last group mixes the ways to write a size: text without a unit and a bare number are
    // both bytes.
    const QByteArray plan = R"(seed = 3
[[group]]
folder = "u"
count = 300
size = { distribution = "uniform", min = 1000, max = 3000 }
[[group]]
folder = "l"
count = 300
size = { distribution = "log-normal", min = "1KB", max = "1MB" }
[[group]]
folder = "p"
count = 300
size = { distribution = "pareto", min = "1KB", max = "1MB" }
[[group]]
folder = "s"
count = 4
size = ["5", 7, "1KB"]
)";
    QCOMPARE(Run(kCli, {"-f", dir.filePath("out"), "--plan", WritePlan(dir, plan), "--manifest", manifest}).exitCode,
             0);
    // Takes a copy, because sorting would change the caller's list. For 300 values it returns
    // index 150, the upper of the two in the middle.
    const auto median = [](QList<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto within = [](const QList<qint64>& v, qint64 low, qint64 high) {
        return std::all_of(v.begin(), v.end(), [&](qint64 s) { return s >= low && s <= high; });
    };
    const QList<qint64> u = SizesIn(manifest, "u/"), l = SizesIn(manifest, "l/"), p = SizesIn(manifest, "p/");
    QVERIFY(within(u, 1000, 3000) && within(l, 1024, 1 << 20) && within(p, 1024, 1 << 20));
    // The middle of 1000 to 3000 is 2000, and the margin of 200 allows for the spread of 300
    // draws.
    QVERIFY2(median(u) > 1800 && median(u) < 2200, qPrintable(QString::number(median(u))));
    // log-normal: the median near the geometric mean of the bounds (32 KiB); pareto: most files small.
    QVERIFY2(median(l) > 16 << 10 && median(l) < 64 << 10, qPrintable(QString::number(median(l))));
    // Together with the next check this describes a long tail: half of the files stay under 3 KB,
    // yet at least one is above 64 KB.
    QVERIFY2(median(p) < 3 << 10, qPrintable(QString::number(median(p))));
    QVERIFY(*std::max_element(p.begin(), p.end()) > 64 << 10);
    // Only membership is checked, not the order or how often a listed size comes up.
    for (const qint64 s : SizesIn(manifest, "s/"))
        QVERIFY(s == 5 || s == 7 || s == 1024);
}

void TestCliPlan::sameBytesEverywhere() {
    // Child processes inherit the variable by default, so the runs below see the same fixed time.
    qputenv("SOURCE_DATE_EPOCH", "1700000000"); // documents carry no clock time
    // A failed QCOMPARE returns from the test at once; the guard still removes the variable, so
    // later tests do not inherit it.
    const auto unset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
    QTemporaryDir dir;
    // The new key has to stand before the first [[group]]. In TOML, a key added at the end would
    // belong to the last group.
    const QString plan = WritePlan(dir, QByteArray(kExample).replace("seed = 11", "seed = 11\nrandom = true"));
    QCOMPARE(Run(kCli, {"-f", dir.filePath("a"), "--plan", plan, "-j", "1"}).exitCode, 0);
    QCOMPARE(Run(kCli, {"-f", dir.filePath("b"), "--plan", plan, "-j", "8"}).exitCode, 0);
    const QMap<QString, QByteArray> a = FilesUnder(dir.filePath("a"));
    // Compares paths and contents, so neither may depend on how many jobs write at the same time.
    QCOMPARE(FilesUnder(dir.filePath("b")), a);
    // The first sizes of the seed are pinned: a generator or a rounding that changes shows here.
    QCOMPARE(qint64(a.value("docs/file-01.pdf").size()), qint64(82525));
    // Both sizes follow from the seed and the plan's text. The first one returns in the last check
    // of this test, so the two must change together.
    QCOMPARE(qint64(a.value("docs/file-02.docx").size()), qint64(157177));
    // Shards of the plan make the same files.
    QMap<QString, QByteArray> shards;
    // k[0] is the shard's number, which gives each shard a folder of its own. The paths inside are
    // relative, so the two results can be merged into one map.
    for (const char* k : {"1/2", "2/2"}) {
        const QString out = dir.filePath(QString("shard%1").arg(k[0]));
        QCOMPARE(Run(kCli, {"-f", out, "--plan", plan, "--shard", k}).exitCode, 0);
        shards.insert(FilesUnder(out));
    }
    QCOMPARE(shards, a);
    // Another seed, other sizes.
    const QString other = WritePlan(dir, QByteArray(kExample).replace("seed = 11", "seed = 12"), "other.toml");
    QCOMPARE(Run(kCli, {"-f", dir.filePath("c"), "--plan", other}).exitCode, 0);
    QVERIFY(FilesUnder(dir.filePath("c")).value("docs/file-01.pdf").size() != 82525);
}

void TestCliPlan::totalDropsTheLastFiles() {
    QTemporaryDir dir;
    const QString manifest = dir.filePath("m.json");
    const QByteArray plan = R"(total = "10KB"
[[group]]
folder = "a"
count = 3
size = "3KB"
[[group]]
folder = "b"
count = 5
size = "1KB"
)";
    // The total is 10,240 bytes. Group a takes 3 × 3,072 = 9,216, and the first file of b fills
    // the remaining 1,024 exactly, which is still allowed. Dropping the rest is not an error, so
    // the run exits with 0.
    const ProcessResult r =
        Run(kCli, {"-f", dir.filePath("out"), "--plan", WritePlan(dir, plan), "--manifest", manifest});
    QCOMPARE(r.exitCode, 0);
    // 9 KB of a, then one file of b: the rest would pass the total.
    QCOMPARE(FilesUnder(dir.filePath("out")).keys(),
             (QStringList{"a/file-1.txt", "a/file-2.txt", "a/file-3.txt", "b/file-1.txt"}));
    // The other four files of b, 4 × 1,024 bytes, are reported by group and not one by one.
    QVERIFY2(r.err.contains("past the total, left out: b/: 4 file(s), 4096 bytes"), r.err.constData());
}

void TestCliPlan::wrongPlanWritesNothing_data() {
    QTest::addColumn<QByteArray>("plan");
    QTest::addColumn<QByteArray>("said");
    // The conversion to QByteArray is needed because the values of a row must have exactly the
    // types of the columns.
    const auto row = [](const char* name, const char* plan, const char* said) {
        QTest::newRow(name) << QByteArray(plan) << QByteArray(said);
    };
    // The message gives the line in the plan and the full key. Groups count from 1, and the wrong
    // key is on the third line.
    row("unknown key", "[[group]]\ncount = 2\nsise = 10\n", "plan.toml:3: \"group[1].sise\": unknown key");
    row("unknown top key", "seeds = 1\n[[group]]\ncount = 2\n", "plan.toml:1: \"seeds\": unknown key");
    row("size that does not parse", "[[group]]\ncount = 2\nsize = \"10 parsecs\"\n",
        "plan.toml:3: \"group[1].size\": invalid size");
    row("min above max", "[[group]]\ncount = 2\nsize = { distribution = \"uniform\", min = \"2KB\", max = \"1KB\" }\n",
        "plan.toml:3: \"group[1].size.min\": min is above max");
    row("unknown distribution", "[[group]]\ncount = 2\nsize = { distribution = \"normal\", min = 1, max = 2 }\n",
        "plan.toml:3: \"group[1].size.distribution\": one of");
    // Nothing could be made here, as the first file needs 101 of 100 bytes. In
    // totalDropsTheLastFiles() some files fit, and the run succeeds.
    row("budget below one file", "total = 100\n[[group]]\ncount = 2\nsize = 101\n",
        "plan.toml:1: \"total\": the total is below the plan's first file");
    row("unknown type", "[[group]]\ncount = 2\ntypes = [\"pdf\", \"nope\"]\n",
        "plan.toml:3: \"group[1].types\": unknown type \"nope\"");
    // The expected text starts at the key, so the line number of this error is left open.
    row("count and tree", "[[group]]\ncount = 2\ndepth = 1\n", "\"group[1].count\": a group has a count or a tree");
    row("tree without fan_out", "[[group]]\ndepth = 1\nfiles_per_folder = 1\n", "\"group[1].fan_out\"");
    row("folder out of the run", "[[group]]\ncount = 2\nfolder = \"../up\"\n", "plan.toml:3: \"group[1].folder\"");
    row("no group", "seed = 1\n", "\"group\": a plan has at least one [[group]]");
    // A syntax error has no key to name, only a line.
    row("not TOML", "seed = = 1\n", "plan.toml:1: it is not TOML");
}

void TestCliPlan::wrongPlanWritesNothing() {
    QFETCH(QByteArray, plan);
    QFETCH(QByteArray, said);
    QTemporaryDir dir;
    const QString out = dir.filePath("out");
    QDir::setCurrent(dir.path()); // the plan named as given
    WritePlan(dir, plan);
    // The child inherits the current folder set above, so the relative name resolves there and the
    // messages begin with plan.toml, not with a temporary path that changes.
    const ProcessResult r = Run(kCli, {"-f", out, "--plan", "plan.toml"});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(said), r.err.constData());
    // Not even the folder may exist: the plan has to be refused before anything is created.
    QVERIFY(!QDir(out).exists());
}

QTEST_GUILESS_MAIN(TestCliPlan)
#include "TestCliPlan.moc"
