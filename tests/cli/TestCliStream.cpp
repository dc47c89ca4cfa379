#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");
} // namespace

class TestCliStream : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("SOURCE_DATE_EPOCH"); }

    // The file on standard output has the bytes of the file the same settings make in a folder, for a
    // type written straight through and for types whose writers go back in their file.
    void standardOutputEqualsFolder_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"plain.txt", "report.pdf", "book.xlsx", "old.doc", "pack.zip", "a.tar.gz"})
            QTest::newRow(name) << name;
    }
    void standardOutputEqualsFolder() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        qputenv("SOURCE_DATE_EPOCH", "1234567890");
        const QStringList settings{"-s", "300KB", "--seed", "7"};
        const ProcessResult streamed = Run(kCli, settings + QStringList{"--stdout", name});
        QVERIFY2(streamed.exitCode == 0, streamed.err.constData());
        const ProcessResult folder = Run(kCli, settings + QStringList{"-f", dir.path(), name});
        QVERIFY2(folder.exitCode == 0, folder.err.constData());
        QVERIFY(!streamed.out.isEmpty());
        QVERIFY(streamed.out == ReadAll(dir.path() + "/" + name));
        // Nothing of the run but the file is on standard output, and no scratch file is left.
        QVERIFY2(!streamed.err.contains("padwright-"), streamed.err.constData());
    }

    // --stdout takes exactly one name and leaves standard output to the file alone.
    void standardOutputUsage_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("two names") << QStringList{"--stdout", "a.txt", "b.txt"};
        QTest::newRow("no name") << QStringList{"--stdout", "--list", "/dev/null"};
        QTest::newRow("with --json") << QStringList{"--stdout", "--json", "a.txt"};
        QTest::newRow("with --tar") << QStringList{"--stdout", "--tar", "x.tar", "a.txt"};
        QTest::newRow("--tar -, --hash") << QStringList{"--tar", "-", "--hash", "a.txt"};
        QTest::newRow("manifest, no folder") << QStringList{"--tar", "x.tar", "--manifest", "m.json", "a.txt"};
        QTest::newRow("upload scheme") << QStringList{"--upload", "file:///etc/", "a.txt"};
        QTest::newRow("upload ftp") << QStringList{"--upload", "ftp://host/", "a.txt"};
        QTest::newRow("field without upload") << QStringList{"--upload-field", "f", "a.txt"};
        QTest::newRow("header line break")
            << QStringList{"--upload", "http://127.0.0.1:1/", "--upload-header", "X: a\r\nEvil: b", "a.txt"};
    }
    void standardOutputUsage() {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        const ProcessResult r = Run(kCli, args);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(FileNames(dir.path()), QStringList());
    }

    // The batch as one tar stream: entries in list order under their unique names, each with the bytes
    // of the folder's file, the time of SOURCE_DATE_EPOCH; read back by Python's tarfile.
    void tarStream() {
        QTemporaryDir dir;
        qputenv("SOURCE_DATE_EPOCH", "1234567890");
        const QStringList names{"b.txt", "a.pdf", "b.txt", "sub/c.docx", "ünï code.txt"};
        const QStringList settings = QStringList{"-s", "20KB"} + names;
        const ProcessResult piped = Run(kCli, QStringList{"--tar", "-"} + settings);
        QVERIFY2(piped.exitCode == 0, piped.err.constData());
        const ProcessResult toFile = Run(kCli, QStringList{"--tar", dir.path() + "/all.tar"} + settings);
        QVERIFY2(toFile.exitCode == 0, toFile.err.constData());
        QVERIFY(piped.out == ReadAll(dir.path() + "/all.tar"));
        QVERIFY(toFile.out.contains("b (2).txt")); // the names are printed as the stream holds them
        QVERIFY(Run(kCli, QStringList{"-f", dir.path() + "/folder"} + settings).exitCode == 0);
        const ProcessResult r =
            RunPython("import sys, tarfile, os\n"
                      "t = tarfile.open(sys.argv[1], 'r:')\n"
                      "for m in t.getmembers():\n"
                      "    assert m.mtime == 1234567890, m.mtime\n"
                      "    data = t.extractfile(m).read()\n"
                      "    assert data == open(os.path.join(sys.argv[2], m.name), 'rb').read(), m.name\n"
                      "print('|'.join(m.name for m in t.getmembers()))\n",
                      {dir.path() + "/all.tar", dir.path() + "/folder"});
        QCOMPARE(QString::fromUtf8(r.out.trimmed()), QStringLiteral("b.txt|a.pdf|b (2).txt|sub/c.docx|ünï code.txt"));
    }

    // A tar stream that cannot be completed leaves no tar file; with --folder the files stay there too.
    void tarFailureAndFolder() {
        QTemporaryDir dir;
        const QString tar = dir.path() + "/cut.tar";
        const ProcessResult bad = Run(kCli, {"--tar", tar, "--exact-size", "-s", "10", "ok.txt", "small.pdf"});
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(!QFile::exists(tar));
        const ProcessResult both = Run(kCli, {"--tar", tar, "-f", dir.path() + "/kept", "-s", "1KB", "x.txt"});
        QVERIFY2(both.exitCode == 0, both.err.constData());
        QCOMPARE(FileNames(dir.path() + "/kept"), QStringList{"x.txt"});
        // The pax header and its record, the ustar header, two blocks of text, two zero blocks.
        QCOMPARE(ReadAll(tar).size(), 512 * 7);
    }
};

QTEST_GUILESS_MAIN(TestCliStream)
#include "TestCliStream.moc"
