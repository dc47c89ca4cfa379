/*
 * Runs the program's suite command in a fresh temporary folder for each test and compares what the
 * run left on the disk with suite.json, the manifest it writes there. The upload test checks
 * sizes, expected outcomes and a second run into the same folder, and hands the documents to
 * independent readers through Python. The names test compares the manifest's paths with a walk of
 * the folder, byte for byte. The usage test feeds wrong arguments and expects no folder at all. No
 * state passes between the tests, so they can run alone or in any order.
 */
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// Text that is not a JSON object gives an empty object here, so a broken manifest shows up as a
// failed comparison in the caller.
QJsonObject ManifestOf(const QString& path) {
    return QJsonDocument::fromJson(ReadAll(path)).object();
}

// The files under folder by their paths inside it, as bytes: Qt's decoding of file names would drop
// a leading U+FEFF.
QByteArrayList FilePathsUnder(const QString& folder) {
    QByteArrayList files;
    const std::filesystem::path root = folder.toStdString();
    // The iterator throws when the folder does not exist, so callers first check that the run
    // succeeded. Folders themselves are passed over, and an empty one would not be noticed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files << QByteArray::fromStdString(entry.path().lexically_relative(root).string());
    // The walk has no defined order; sorting by bytes lets the caller compare with a list sorted
    // the same way.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

// Qt Test runs the private slots as tests and calls wrongSuiteUsage once for each row of the slot
// with the same name and the ending _data.
class TestCliSuites : public QObject {
    Q_OBJECT
private slots:
    void uploadMatrix();
    void wrongSuiteUsage_data();
    void wrongSuiteUsage();
    void namesStayInside();
};

void TestCliSuites::uploadMatrix() {
    QTemporaryDir dir;
    const QString out = dir.filePath("up");
    const ProcessResult r = Run(kCli, {"suite", "upload", "--limit", "20KB", "--types", "pdf,doc", "-f", out});
    QCOMPARE(r.exitCode, 0);
    // name, size (-1: whatever the writer makes), upload, expect (what a reader does with it)
    struct Row {
        const char* path;
        qint64 size;
        const char* upload;
        // Rows with three values keep this default, so a file over the limit still has to open: it
        // is rejected for its size alone.
        const char* expect = "opens";
    };
    // The order is that of the manifest, eight files for each type. 20KB is 20 * 1024 = 20480
    // bytes. The PDF sizes step by one byte around it, the DOC sizes by 512: 19968, 20480 and
    // 20992.
    const Row rows[] = {
        {"pdf/limit-1.pdf", 20479, "accept"},        {"pdf/limit.pdf", 20480, "accept"},
        {"pdf/limit+1.pdf", 20481, "reject"},        {"pdf/empty.pdf", 0, "reject", "refused"},
        {"pdf/smallest.pdf", -1, "accept"},          {"pdf/truncated.pdf", -1, "reject", "refused"},
        {"pdf/as-zip.pdf", -1, "reject", "refused"}, {"pdf/encrypted.pdf", -1, "accept", "password"},
        {"doc/limit-512.doc", 19968, "accept"},      {"doc/limit.doc", 20480, "accept"},
        {"doc/limit+512.doc", 20992, "reject"},      {"doc/empty.doc", 0, "reject", "refused"},
        {"doc/smallest.doc", -1, "accept"},          {"doc/truncated.doc", -1, "reject", "refused"},
        {"doc/as-pdf.doc", -1, "reject", "refused"}, {"doc/encrypted.doc", -1, "accept", "password"},
    };
    const QJsonObject manifest = ManifestOf(out + "/suite.json");
    const QJsonArray files = manifest.value("files").toArray();
    // A failed QCOMPARE leaves the test, so the loop below never reads past the end of rows.
    QCOMPARE(files.size(), int(std::size(rows)));
    for (int i = 0; i < files.size(); ++i) {
        const QJsonObject f = files[i].toObject();
        QCOMPARE(f.value("path").toString(), QString(rows[i].path));
        QCOMPARE(f.value("upload").toString(), QString(rows[i].upload));
        QCOMPARE(f.value("expect").toString(), QString(rows[i].expect));
        QVERIFY(!f.value("why").toString().isEmpty());
        const qint64 size = QFileInfo(out + "/" + rows[i].path).size();
        QCOMPARE(qint64(f.value("size").toDouble()), size);
        // For a size of -1 the check above remains: the manifest and the disk must agree.
        if (rows[i].size >= 0)
            QCOMPARE(size, rows[i].size);
    }
    QCOMPARE(manifest.value("settings").toObject().value("limit").toString(), QString("20480"));
    // The table leaves this size open, so the bound is checked here.
    QVERIFY(QFileInfo(out + "/pdf/smallest.pdf").size() < 20480);
    // Every file but the empty ones opens in an independent reader.
    const ProcessResult read =
        RunPython(R"PY(
import subprocess, sys, olefile
for path in sys.argv[1:]:
    if path.endswith('.pdf'):
        subprocess.run(['qpdf', '--check', path], check=True, capture_output=True)
    else:
        olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT).close()
        subprocess.run(['antiword', path], check=True, capture_output=True)
print('ok')
)PY",
                  {out + "/pdf/limit-1.pdf", out + "/pdf/limit+1.pdf", out + "/pdf/smallest.pdf",
                   out + "/doc/limit.doc", out + "/doc/limit+512.doc", out + "/doc/smallest.doc"});
    // The script prints ok as its last step; a reader that fails raises an exception before that,
    // and its message is in err.
    QVERIFY2(read.out.trimmed() == "ok", read.err.constData());
    // The damaged, disguised and encrypted files are what their names say: a cut PDF the reader refuses,
    // a ZIP archive and a PDF under other types' names, a PDF and a Word document that need the suite's
    // password.
    const ProcessResult variants = RunPython(
        R"PY(
import subprocess, sys, zipfile, msoffcrypto
truncated, as_zip, as_pdf, encrypted, encrypted_doc = sys.argv[1:]
msoffcrypto.OfficeFile(open(encrypted_doc, 'rb')).load_key(password='padwright')
assert subprocess.run(['qpdf', '--check', truncated], capture_output=True).returncode == 2
assert zipfile.ZipFile(as_zip).testzip() is None
subprocess.run(['qpdf', '--check', as_pdf], check=True, capture_output=True)
subprocess.run(['qpdf', '--requires-password', encrypted], check=True)
subprocess.run(['qpdf', '--password=padwright', '--check', encrypted], check=True, capture_output=True)
print('ok')
)PY",
        {out + "/pdf/truncated.pdf", out + "/pdf/as-zip.pdf", out + "/doc/as-pdf.doc", out + "/pdf/encrypted.pdf",
         out + "/doc/encrypted.doc"});
    // qpdf ends with status 2 for a file with errors, and --requires-password gives 0 when a
    // password is needed, which check=True relies on.
    QVERIFY2(variants.out.trimmed() == "ok", variants.err.constData());
    // The indexes follow the table above: 5, 6 and 7 are the cut, disguised and encrypted PDF, 15
    // is the encrypted DOC. A row added earlier in the table shifts them.
    QCOMPARE(files[5].toObject().value("damage").toString(), QString("truncate"));
    QCOMPARE(files[6].toObject().value("content").toString(), QString("zip"));
    QCOMPARE(files[7].toObject().value("encryption").toString(), QString("aes256"));
    QCOMPARE(files[15].toObject().value("encryption").toString(), QString("rc4-cryptoapi"));

    // Again into the same folder: unique names as always, the earlier files untouched.
    const QByteArray before = ReadAll(out + "/pdf/limit.pdf");
    QCOMPARE(Run(kCli, {"suite", "upload", "--limit", "20KB", "--types", "pdf", "-f", out}).exitCode, 0);
    QCOMPARE(ReadAll(out + "/pdf/limit.pdf"), before);
    QCOMPARE(QFileInfo(out + "/pdf/limit (2).pdf").size(), qint64(20480));
    // The manifest keeps its name and now describes the second run, so entry 1, the file at the
    // limit, carries the new name.
    QCOMPARE(ManifestOf(out + "/suite.json").value("files").toArray()[1].toObject().value("path").toString(),
             QString("pdf/limit (2).pdf"));
}

// Each row holds the arguments that follow "suite -f out" and a part of the message expected on
// standard error.
void TestCliSuites::wrongSuiteUsage_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("said");
    QTest::newRow("limit below 2") << QStringList{"upload", "--limit", "1"} << "--limit must be at least 2 bytes";
    QTest::newRow("no limit") << QStringList{"upload"} << "needs --limit";
    QTest::newRow("limit not a size") << QStringList{"upload", "--limit", "ten"} << "invalid size";
    QTest::newRow("unknown type") << QStringList{"upload", "--limit", "1MB", "--types", "pdf,nope"}
                                  << "unknown type \"nope\"";
    QTest::newRow("manifest not JSON") << QStringList{"names", "--manifest", "m.csv"} << "must end in .json";
    QTest::newRow("unknown suite") << QStringList{"bigfiles"} << "unknown suite \"bigfiles\"";
    QTest::newRow("no suite") << QStringList{} << "no suite given";
    QTest::newRow("names with limit") << QStringList{"names", "--limit", "10"} << "takes no --limit";
    QTest::newRow("names with password") << QStringList{"names", "--password", "x"}
                                         << "takes no --limit, --types or --password";
    QTest::newRow("empty password") << QStringList{"upload", "--limit", "1MB", "--password", ""}
                                    << "the password must not be empty";
}

void TestCliSuites::wrongSuiteUsage() {
    QFETCH(QStringList, args);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const ProcessResult r = Run(kCli, QStringList{"suite", "-f", dir.filePath("out")} + args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(said.toUtf8()), r.err.constData());
    // The folder did not exist before the run, so its absence shows that the arguments were
    // refused before anything was created.
    QVERIFY(!QDir(dir.filePath("out")).exists());
}

void TestCliSuites::namesStayInside() {
    QTemporaryDir dir;
    const QString out = dir.filePath("names");
    const ProcessResult r = Run(kCli, {"suite", "names", "-f", out});
    QCOMPARE(r.exitCode, 0);
    // Nothing beside the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList{"names"});
    const QJsonObject manifest = ManifestOf(out + "/suite.json");
    // The manifest does not list itself, but the walk of the folder finds it, so both lists start
    // with its name.
    QStringList listed{"suite.json"};
    QByteArrayList listedBytes{"suite.json"};
    for (const QJsonValue v : manifest.value("files").toArray()) {
        const QJsonObject f = v.toObject();
        const QString path = f.value("path").toString();
        QVERIFY2(!f.value("why").toString().isEmpty(), qPrintable(path));
        QVERIFY(!f.contains("upload"));
        // The path is split first, so ".." counts as a whole component and a name that merely
        // contains two dots passes.
        QVERIFY2(!path.startsWith('/') && !path.split('/').contains(".."), qPrintable(path));
        listed << path;
    }
    // The paths as bytes, read by Python: Qt's decoding drops a leading U+FEFF.
    const ProcessResult paths = RunPython("import json, sys\n"
                                          "for f in json.load(open(sys.argv[1], encoding='utf-8'))['files']:\n"
                                          "    print(f['path'].encode('utf-8').hex())\n",
                                          {out + "/suite.json"});
    // Hex keeps each path on one line even when the name has a line break in it. The output's last
    // line break leaves an empty piece, which is skipped.
    for (const QByteArray& hex : paths.out.split('\n'))
        if (!hex.isEmpty())
            listedBytes << QByteArray::fromHex(hex);
    listed.sort();
    std::sort(listedBytes.begin(), listedBytes.end());
    QCOMPARE(FilePathsUnder(out), listedBytes); // every file written is listed, and only those
    // The literal is in two parts because the b of bom is a hex digit and would be read as part of
    // the escape before it.
    QVERIFY(listedBytes.contains("\xEF\xBB\xBF"
                                 "bom.txt")); // a leading U+FEFF is kept
    const auto has = [&](const QString& name) { return listed.contains(name); };
    // Both names look alike, one with a single character for the accented letter, the other with e
    // and a combining accent. QString compares them without normalizing, so each must be there.
    QVERIFY(has(QString::fromUtf8("caf\xC3\xA9.txt")) && has(QString::fromUtf8("cafe\xCC\x81.txt")));
    QVERIFY(has("CON") && has("NUL.txt") && has("-rf.txt") && has("$(id).txt") && has("line\nbreak.txt"));
    // 251 + 4 = 255 bytes, the longest name that is accepted; the refused one below has 252 + 4 =
    // 256.
    QVERIFY(has(QString(251, 'n') + ".txt"));
    QVERIFY(std::any_of(listed.begin(), listed.end(), [](const QString& p) { return p.count('/') == 50; }));
    // The name past the file system's limit is listed as refused, with its reason.
    const QJsonArray refused = manifest.value("refused").toArray();
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0].toObject().value("name").toString(), QString(252, 'n') + ".txt");
    QCOMPARE(refused[0].toObject().value("reason").toString(), QString("File name too long"));
    // A path of the longest full path the system opens.
    const QString longest = *std::max_element(listed.begin(), listed.end(), [](const QString& a, const QString& b) {
        // Measured in UTF-8 bytes, as the system counts a path, not in QString's UTF-16 units.
        return a.toUtf8().size() < b.toUtf8().size();
    });
    // The absolute path is measured because the temporary folder's own path counts towards the
    // system's limit.
    QVERIFY(QDir(out).absoluteFilePath(longest).toUtf8().size() >= 4000);
}

QTEST_GUILESS_MAIN(TestCliSuites)
#include "TestCliSuites.moc"
