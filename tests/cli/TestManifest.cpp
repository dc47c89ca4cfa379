#include "SmallDisk.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "run/Manifest.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");
const QStringList kNames{"a.txt", "b.pdf", "c d.zip", "e.docx"};

Manifest Entries(int count) {
    Manifest m;
    m.folder = "out/";
    for (int i = 0; i < count; ++i)
        m.entries.push_back({"f" + std::to_string(i) + ".txt", "text", std::uint64_t(i), std::string(64, 'a')});
    return m;
}
} // namespace

class TestManifest : public QObject {
    Q_OBJECT

private slots:
    // Written, verified, then one byte changed (same size), a file grown, a file deleted: verify
    // names each and fails. The .json and .csv forms carry the same entries.
    void roundTrip_data() {
        QTest::addColumn<QString>("manifest");
        QTest::newRow("json") << "m.json";
        QTest::newRow("csv") << "m.csv";
        QTest::newRow("sha256") << "m.sha256";
    }
    // Runs once for each manifest form. The files are first verified untouched, then damaged in
    // three ways, and the fourth is left alone as a control.
    void roundTrip() {
        QFETCH(QString, manifest);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out";
        // The manifest is written into the folder it describes, yet only the four named files are
        // counted below: it does not list itself.
        const ProcessResult run =
            Run(kCli, QStringList{"-f", folder, "-s", "20KB", "--manifest", folder + "/" + manifest} + kNames);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        ProcessResult v = Run(kCli, {"verify", folder + "/" + manifest});
        QCOMPARE(v.exitCode, 0);
        QVERIFY2(v.out.endsWith("4 files checked: 4 OK, 0 missing, 0 of the wrong size, 0 changed.\n"), v.out);

        QByteArray text = ReadAll(folder + "/a.txt");
        // The text is all A, so this changes one byte of 20,480 and leaves the size alone; only
        // the digest can tell.
        text[100] = 'B';
        WriteAll(folder + "/a.txt", text);
        WriteAll(folder + "/b.pdf", ReadAll(folder + "/b.pdf") + "x");
        QVERIFY(QFile::remove(folder + "/c d.zip"));
        // From elsewhere, with the folder given.
        QFile::rename(folder + "/" + manifest, dir.path() + "/" + manifest);
        // The listed paths are relative to the output folder, so once the manifest has moved,
        // verify must be told where the files are.
        v = Run(kCli, {"verify", dir.path() + "/" + manifest, "--folder", folder});
        QCOMPARE(v.exitCode, 1);
        QVERIFY2(v.out.contains("changed: a.txt\n"), v.out);
        // The .sha256 form holds digests and paths but no sizes, so a grown file can only be
        // reported as changed.
        QVERIFY2(v.out.contains(manifest.endsWith(".sha256") ? "changed: b.pdf\n" : "wrong size: b.pdf"), v.out);
        QVERIFY2(v.out.contains("missing: c d.zip\n"), v.out);
        // A file that is still intact is not named in the report.
        QVERIFY2(!v.out.contains("e.docx"), v.out);
    }

    // A duration has the decimals that tell one sample (or frame) from the next, rounded to the nearest.
    void durationText_data() {
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("44.1 kHz") << 30000ull << 44100 << "0.68027";                // 0.680272...
        QTest::newRow("rounds up") << 30001ull << 22050 << "1.36059";               // 1.3605896...
        QTest::newRow("last sample of a second") << 44099ull << 44100 << "0.99998"; // 0.9999773...
        QTest::newRow("an eighth") << 1ull << 8 << "0.1";                           // 0.125 at 1 decimal
        QTest::newRow("halves up") << 39ull << 40 << "0.98";                        // 0.975
        QTest::newRow("whole") << 88200ull << 44100 << "2";
        QTest::newRow("trailing zeros") << 50ull << 25 << "2";
        QTest::newRow("frames") << 59ull << 25 << "2.36";
        QTest::newRow("a second's rate of 10") << 15ull << 10 << "1.5";
        QTest::newRow("nothing") << 0ull << 48000 << "0";
        QTest::newRow("a large file") << 4294967295ull << 192000 << "22369.621328"; // 22369.621328125
    }
    void durationText() {
        QFETCH(qulonglong, count);
        QFETCH(int, rate);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(DurationText(count, rate)), text);
    }

    // Each form carries a file's shape, and the .json and .csv forms read it back as it was: a sound's
    // samples come back whole from its duration; Python's csv module finds the file's own columns
    // beside the run's settings of the same names.
    void shapesInEveryForm() {
        Manifest m = Entries(4);
        m.settings = {{"text_size", "9"}, {"sample_rate", "22050"}, {"width", "7"}};
        m.entries[0].shape = FileShape{0, 0, 30001, 22050, 0, 0};
        m.entries[1].shape = FileShape{32, 16, 0, 0, 59, 25};
        m.entries[2].shape = FileShape{7, 3, 0, 0, 0, 0};
        QTemporaryDir dir;
        for (const QString name : {"m.json", "m.csv"}) {
            const std::filesystem::path path = ToPath(dir.filePath(name));
            SaveManifest(m, path);
            const Manifest back = LoadManifest(path);
            QCOMPARE(back.entries.size(), m.entries.size());
            for (std::size_t i = 0; i < m.entries.size(); ++i) {
                const FileShape& a = m.entries[i].shape;
                const FileShape& b = back.entries[i].shape;
                QVERIFY2(a.width == b.width && a.height == b.height && a.samples == b.samples &&
                             a.sampleRate == b.sampleRate && a.frames == b.frames && a.fps == b.fps,
                         qPrintable(name + " " + QString::number(i)));
            }
            auto settings = back.settings; // the .json form keeps them by name
            std::sort(settings.begin(), settings.end());
            auto sorted = m.settings;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(settings, sorted);
        }
        const ProcessResult r =
            RunPython("import sys, csv\n"
                      "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
                      "assert rows[0]['file_duration'] == '1.36059' and rows[0]['file_sample_rate'] == '22050', rows\n"
                      "assert rows[1]['file_width'] == '32' and rows[1]['file_frames'] == '59', rows\n"
                      "assert rows[1]['file_fps'] == '25' and rows[1]['file_duration'] == '2.36', rows\n"
                      "assert rows[2]['file_height'] == '3' and rows[2]['width'] == '7', rows\n"
                      "assert rows[3]['file_width'] == '' and rows[3]['sample_rate'] == '22050', rows\n"
                      "print('ok')\n",
                      {dir.filePath("m.csv")});
        QVERIFY2(r.out.trimmed() == "ok", r.err.constData());
        const std::string sha = ManifestText(m, "m.sha256");
        QVERIFY2(sha.find("# expect: opens, duration: 1.36059, sample_rate: 22050\n" + std::string(64, 'a') +
                          "  f0.txt\n") != std::string::npos,
                 sha.c_str());
        QVERIFY2(sha.find("# expect: opens, width: 32, height: 16, duration: 2.36, fps: 25, frames: 59\n") !=
                     std::string::npos,
                 sha.c_str());
        // The line before the first file is no setting of the run.
        QCOMPARE(LoadManifest(ToPath(dir.filePath("m.json"))).settings.size(), m.settings.size());
        WriteAll(dir.filePath("m.sha256"), QByteArray::fromStdString(sha));
        QCOMPARE(LoadManifest(ToPath(dir.filePath("m.sha256"))).settings, m.settings);

        // Numbers past what a shape holds, in a manifest from elsewhere, are no shape.
        WriteAll(dir.filePath("far.json"),
                 "{\"complete\": true, \"folder\": \"out/\", \"settings\": {}, \"files\": [{\"path\": \"a.wav\", "
                 "\"size\": 1, \"sha256\": \"" +
                     QByteArray(64, 'a') +
                     "\", \"width\": 1e300, \"height\": 2, \"sample_rate\": 44100, \"duration\": 1e300, "
                     "\"fps\": 1e12, \"frames\": 3}]}");
        const FileShape far = LoadManifest(ToPath(dir.filePath("far.json"))).entries.at(0).shape;
        QVERIFY(far.width == 0 && far.sampleRate == 44100 && far.samples == 0 && far.fps == 0);
    }

    // The .sha256 form is checked by sha256sum itself, inside the folder; the JSON form holds
    // the sizes and digests Python computes, the settings, and whether the run completed.
    void readByOtherTools() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out";
        const ProcessResult run = Run(kCli, QStringList{"-f", folder, "-s", "3KB", "-l", "x,\"y\"", "--manifest",
                                                        folder + "/m.sha256", "--hash"} +
                                                kNames);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // The folder is passed as $0, which needs no quoting of its own in the script, and the cd
        // is needed because the paths are relative. With --strict, a badly formed line fails the
        // check as well.
        ProcessResult r = Run("sh", {"-c", "cd \"$0\" && sha256sum --strict -c m.sha256", folder});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(r.out.count(": OK\n"), 4);
        // --hash prints what sha256sum prints, with the paths as given.
        r = Run("sha256sum", {folder + "/a.txt"});
        // Only the start is compared, since a.txt is the first of the four files and the lines of
        // the others follow.
        QVERIFY2(run.out.startsWith(r.out), run.out);

        // The folder still holds the files of the first run, but the manifest must list only this
        // one: "[f] = m['files']" fails unless there is exactly one entry.
        QVERIFY(
            Run(kCli, QStringList{"-f", folder, "-s", "3KB", "--manifest", dir.path() + "/m.json", "f.xls"}).exitCode ==
            0);
        // The settings are held as strings, the sizes of files as numbers. 3KB is 3 * 1024, hence
        // '3072'.
        r = RunPython("import sys, json, hashlib, os\n"
                      "m = json.load(open(sys.argv[1]))\n"
                      "assert m['complete'] is True and m['settings']['text_size'] == '3072', m\n"
                      "[f] = m['files']\n"
                      "data = open(os.path.join(sys.argv[2], f['path']), 'rb').read()\n"
                      "assert f['type'] == 'xls' and f['size'] == len(data), f\n"
                      "assert f['sha256'] == hashlib.sha256(data).hexdigest()\n"
                      "print('ok')\n",
                      {dir.path() + "/m.json", folder});
        // The script prints "ok" only after its last assert, so this one check covers them all; on
        // a failure, standard error has the traceback.
        QVERIFY2(r.out.trimmed() == "ok", r.err.constData());

        // A size plan: the text size is every size of it.
        QVERIFY(Run(kCli, {"-f", folder, "--sizes", "2KB,1KB", "--manifest", dir.path() + "/plan.json", "g.txt"})
                    .exitCode == 0);
        // The sizes keep the order given, larger first, and a plain text file is exactly as long
        // as its text.
        r = RunPython("import sys, json\n"
                      "m = json.load(open(sys.argv[1]))\n"
                      "assert m['settings']['text_size'] == '2048,1024', m\n"
                      "assert [f['size'] for f in m['files']] == [2048, 1024], m\n"
                      "print('ok')\n",
                      {dir.path() + "/plan.json"});
        QVERIFY2(r.out.trimmed() == "ok", r.err.constData());
    }

    // Random text: the manifest holds what writes the same files again; the second file of the
    // list, written alone with the next seed, has the digest listed for it.
    void randomTextSettings() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out";
        const QString manifest = dir.path() + "/m.json";
        // Two files from one starting seed: a.txt takes 41 and b.txt the next, 42.
        ProcessResult run = Run(kCli, {"-f", folder, "-s", "5000", "--seed", "41", "--compressibility", "30", "-l",
                                       "1234567890", "--manifest", manifest, "a.txt", "b.txt"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // Goes to another folder so that b.txt keeps its plain name. Size, compressibility and
        // line must be the same as above, or the digests would differ for a reason other than the
        // seed.
        run = Run(kCli, {"-f", dir.path() + "/again", "-s", "5000", "--seed", "42", "--compressibility", "30", "-l",
                         "1234567890", "b.txt"});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // The line given has ten characters, and in random mode its length is what the manifest
        // records. The last assert makes sure that the two files differ, since otherwise a seed
        // that had no effect would pass unnoticed.
        const ProcessResult r = RunPython("import sys, json, hashlib\n"
                                          "m = json.load(open(sys.argv[1]))\n"
                                          "s = m['settings']\n"
                                          "assert s['mode'] == 'random' and s['seed'] == '41', s\n"
                                          "assert s['compressibility'] == '30' and s['line_length'] == '10', s\n"
                                          "again = open(sys.argv[2], 'rb').read()\n"
                                          "assert m['files'][1]['sha256'] == hashlib.sha256(again).hexdigest()\n"
                                          "assert m['files'][0]['sha256'] != m['files'][1]['sha256']\n"
                                          "print('ok')\n",
                                          {manifest, dir.path() + "/again/b.txt"});
        QVERIFY2(r.out.trimmed() == "ok", r.err.constData());
    }

    // A run that fails part-way still writes its manifest, listing the finished files and saying
    // the run did not complete; verify warns of it.
    void failedRunSaysIncomplete() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out";
        // The second name leads out of the folder and stops the run: a.txt is finished by then,
        // and c.txt is never started.
        const ProcessResult run = Run(
            kCli, {"-f", folder, "-s", "1KB", "--manifest", dir.path() + "/m.csv", "a.txt", "../escape.txt", "c.txt"});
        QCOMPARE(run.exitCode, 1);
        // Each row of the CSV form carries the run's state in its "complete" column. Opening with
        // newline='' leaves the line ends to the csv module, as it requires.
        const ProcessResult r = RunPython("import sys, csv\n"
                                          "rows = list(csv.DictReader(open(sys.argv[1], newline='')))\n"
                                          "assert [r['path'] for r in rows] == ['a.txt'], rows\n"
                                          "assert rows[0]['complete'] == 'no' and rows[0]['size'] == '1024'\n"
                                          "print('ok')\n",
                                          {dir.path() + "/m.csv"});
        QVERIFY2(r.out.trimmed() == "ok", r.err.constData());
        const ProcessResult v = Run(kCli, {"verify", dir.path() + "/m.csv", "-f", folder});
        // An incomplete run is only a warning here: the one file listed is intact, so verify
        // succeeds.
        QCOMPARE(v.exitCode, 0);
        QVERIFY2(v.err.contains("did not complete"), v.err);
    }

    // --json gives one object per file and a summary, for Python's json; -0 ends paths with NUL.
    void machineReadableOutput() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out";
        // The --hash option adds the digest to each JSON object, which the script compares with
        // its own.
        ProcessResult run = Run(kCli, QStringList{"-f", folder, "-s", "2KB", "--json", "--hash"} + kNames);
        QCOMPARE(run.exitCode, 0);
        // The output is piped to Python as it is. The last line is taken as the summary and the
        // others as files, and its byte count must be the sum of their sizes.
        const ProcessResult parsed =
            Run("python3",
                {"-c", "import sys, json, hashlib\n"
                       "lines = [json.loads(l) for l in sys.stdin.read().splitlines()]\n"
                       "*files, summary = lines\n"
                       "assert [f['type'] for f in files] == ['text', 'pdf', 'zip', 'docx'], files\n"
                       "for f in files:\n"
                       "    data = open(f['path'], 'rb').read()\n"
                       "    assert f['size'] == len(data) and f['sha256'] == hashlib.sha256(data).hexdigest(), f\n"
                       "    assert f['seconds'] >= 0\n"
                       "assert summary['summary'] is True and summary['outcome'] == 'completed', summary\n"
                       "assert summary['files'] == 4 and summary['bytes'] == sum(f['size'] for f in files)\n"
                       "print('ok')\n"},
                run.out);
        QVERIFY2(parsed.out.trimmed() == "ok", parsed.err.constData());

        // A name with a line break in it could not be told from two names in output split by
        // lines; a NUL cannot occur in a path.
        run = Run(kCli, {"-f", folder, "-s", "1", "-0", "line\nbreak.txt", "p.txt"});
        QCOMPARE(run.exitCode, 0);
        // The last path is ended by a NUL too, and no line break is added. The character '\0' is
        // appended, as a string "\0" would add nothing.
        QCOMPARE(run.out, QDir(folder).filePath("line\nbreak.txt").toUtf8() + '\0' +
                              QDir(folder).filePath("p.txt").toUtf8() + '\0');
    }

    // A manifest that cannot be written whole fails, naming itself and the reason, and leaves the
    // manifest written before as it was, with nothing else beside it: whether the disk fills at its
    // first byte (a small manifest, written at once as it takes its name) or in a later write.
    void savingFails_data() {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<qint64>("fullAfter");
        QTest::addColumn<int>("entries");
        QTest::newRow("at the first byte") << "m.sha256" << qint64(0) << 3;
        QTest::newRow("in a later write") << "m.json" << qint64(300000) << 5000;
    }
    void savingFails() {
        QFETCH(QString, manifest);
        QFETCH(qint64, fullAfter);
        QFETCH(int, entries);
        QTemporaryDir dir;
        const QString path = dir.filePath(manifest);
        const QByteArray earlier = "the earlier manifest\n";
        WriteAll(path, earlier);
        QString message;
        {
            const FailingWrites full(std::uint64_t(fullAfter), ENOSPC);
            message = ErrorOf([&] { SaveManifest(Entries(entries), ToPath(path)); });
        }
        QCOMPARE(message, "Cannot write the manifest \"" + path + "\": No space left on device");
        QCOMPARE(ReadAll(path), earlier);
        QCOMPARE(FileNames(dir.path()), QStringList{manifest});
    }

    // On a disk that is really full the run exits 1 with the system's own reason, and the earlier
    // manifest stays.
    void fullDiskFailsTheRun() {
        QTemporaryDir dir;
        const QString disk = dir.filePath("disk");
        const SmallDisk small(disk, "64k");
        if (!small.mounted())
            QSKIP(small.skipReason());
        const QByteArray earlier = "the earlier manifest\n";
        WriteAll(disk + "/m.sha256", earlier);
        QFile fill(disk + "/fill");
        QVERIFY(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (fill.write(QByteArray(4096, 'x')) == 4096) {
        }
        fill.close();
        const ProcessResult run =
            Run(kCli, {"-f", dir.filePath("out"), "-s", "1KB", "--manifest", disk + "/m.sha256", "a.txt", "b.txt"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.err.contains(("Cannot write the manifest \"" + disk + "/m.sha256\": No space left on device").toUtf8()),
            run.err);
        QCOMPARE(ReadAll(disk + "/m.sha256"), earlier);
        QCOMPARE(FileNames(disk), (QStringList{"fill", "m.sha256"}));
    }

    // A symbolic link where the manifest goes is replaced by the manifest: what it led to is never written.
    void replacesALinkInItsPlace() {
        QTemporaryDir dir;
        const QString target = dir.filePath("target");
        WriteAll(target, "not a manifest\n");
        QVERIFY(QFile::link(target, dir.filePath("m.csv")));
        SaveManifest(Entries(2), ToPath(dir.filePath("m.csv")));
        QVERIFY(!QFileInfo(dir.filePath("m.csv")).isSymLink());
        QCOMPARE(ReadAll(target), QByteArray("not a manifest\n"));
        QCOMPARE(LoadManifest(ToPath(dir.filePath("m.csv"))).entries.size(), std::size_t(2));
    }

    // A file that reads well but was not written by a run of ours says nothing of any file: verify
    // refuses it instead of passing it with "0 files checked".
    void notAManifest_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        const QString object = "an object with \"complete\", \"folder\", \"settings\" and a \"files\" list";
        QTest::newRow("empty object") << "m.json" << QByteArray("{}") << object;
        QTest::newRow("files not a list") << "m.json" << QByteArray("{\"files\":{}}") << object;
        QTest::newRow("an array") << "m.json" << QByteArray("[]") << object;
        QTest::newRow("not JSON") << "m.json" << QByteArray("{\"files\":") << "it is not JSON (";
        QTest::newRow("empty .sha256") << "m.sha256" << QByteArray() << "\"# complete: yes\"";
        QTest::newRow("another tool's .sha256") << "m.sha256" << QByteArray(64, 'a') + "  a.txt\n"
                                                << "\"# complete: yes\"";
        QTest::newRow("empty .csv") << "m.csv" << QByteArray() << "the header is not";
    }
    void notAManifest() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        WriteAll(dir.filePath(name), text);
        const ProcessResult r = Run(kCli, {"verify", dir.filePath(name)});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(reason.toUtf8()) && r.err.contains(dir.filePath(name).toUtf8()), r.err.constData());
        QVERIFY2(!r.err.contains("no error occurred"), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    // verify reads the files under the folder only: an entry that leads out of it by "..", an absolute
    // path or a symbolic link is reported and fails the check, even where the file outside matches.
    // A link inside the folder, absolute or relative, is followed.
    void entriesOutsideTheFolder() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("out");
        QVERIFY(QDir().mkpath(folder + "/in"));
        WriteAll(dir.filePath("secret.txt"), "s");
        WriteAll(folder + "/in/a.txt", "s");
        QVERIFY(QFile::link(dir.path(), folder + "/up"));
        QVERIFY(QFile::link(folder + "/in", folder + "/abs-in"));
        QVERIFY(QFile::link("in", folder + "/rel-in"));
        const QByteArray digest = "043a718774c572bd8a25adbeb1bfcd5c0256ae11cecf9f9c3f925d0e52beaf89"; // of "s"
        QByteArray manifest = "# complete: yes\n";
        for (const QString& entry : {QString("../secret.txt"), dir.filePath("secret.txt"), QString("up/secret.txt"),
                                     QString("in/../in/a.txt"), QString("abs-in/a.txt"), QString("rel-in/a.txt")})
            manifest += digest + "  " + entry.toUtf8() + "\n";
        WriteAll(folder + "/m.sha256", manifest);
        const ProcessResult r = Run(kCli, {"verify", folder + "/m.sha256"});
        QCOMPARE(r.exitCode, 1);
        const QByteArray expected = "outside the folder: ../secret.txt (it leads out of the folder)\n"
                                    "outside the folder: " +
                                    dir.filePath("secret.txt").toUtf8() +
                                    " (an absolute path)\n"
                                    "outside the folder: up/secret.txt (it leads out of the folder)\n"
                                    "6 files checked: 3 OK, 0 missing, 0 of the wrong size, 0 changed, 3 outside the "
                                    "folder.\n";
        QCOMPARE(r.out, expected);
    }

    // verify takes its options in the forms the run takes them.
    void verifyOptionForms() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("out");
        QVERIFY(Run(kCli, {"-f", folder, "-s", "3", "--manifest", dir.filePath("m.json"), "a.txt"}).exitCode == 0);
        for (const QStringList& form : {QStringList{"-f" + folder}, QStringList{"--folder=" + folder},
                                        QStringList{"-f", folder}, QStringList{"--folder", folder}}) {
            const ProcessResult r = Run(kCli, QStringList{"verify", dir.filePath("m.json")} + form);
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(r.out.endsWith("1 file checked: 1 OK, 0 missing, 0 of the wrong size, 0 changed.\n"), r.out);
        }
        for (const QStringList& wrong : {QStringList{"-x"}, QStringList{"--folder"}, QStringList{"m2.json"}}) {
            const ProcessResult r = Run(kCli, QStringList{"verify", dir.filePath("m.json")} + wrong);
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.contains("Usage: padwright-cli verify"), r.err.constData());
        }
    }

    // Wrong usage gives 2: a manifest name with an unknown extension, two output forms at once,
    // and verify without a manifest. A manifest that cannot be read is a failure of the run and
    // gives 1. The first two calls name no folder, so they rely on being refused before anything
    // is written.
    void refusals() {
        QCOMPARE(Run(kCli, {"--manifest", "m.txt", "a"}).exitCode, 2);
        QCOMPARE(Run(kCli, {"--json", "-0", "a"}).exitCode, 2);
        QCOMPARE(Run(kCli, {"verify"}).exitCode, 2);
        const ProcessResult r = Run(kCli, {"verify", "/nonexistent/m.json"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("/nonexistent/m.json"), r.err);
    }
};

QTEST_GUILESS_MAIN(TestManifest)
#include "TestManifest.moc"
