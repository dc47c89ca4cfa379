#include "SmallDisk.h"
#include "TestConfig.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The upload endpoint of support/upload_service.py on a free port of 127.0.0.1.
class UploadService {
public:
    UploadService() {
        m_process.start(PADWRIGHT_PYTHON, {PADWRIGHT_TEST_SUPPORT "/upload_service.py", m_dir.path()});
        if (m_process.waitForReadyRead(10000))
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~UploadService() {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString url(const QString& path) const { return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    QList<QJsonObject> requests() const {
        QList<QJsonObject> out;
        for (const QByteArray& line : ReadAll(m_dir.path() + "/requests.jsonl").split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
} // namespace

class TestCliStream : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        qunsetenv("SOURCE_DATE_EPOCH");
        QDir::setCurrent(QDir::tempPath()); // out of a folder that a test removes
    }

    // The file on standard output has the bytes of the file the same settings make in a folder, for a
    // type written straight through and for types whose writers go back in their file.
    void standardOutputEqualsFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("extra");
        for (const char* name : {"plain.txt", "report.pdf", "page.html", "data.json", "table.csv", "notes.rtf", "b.tar",
                                 "a.tar.gz", "c.xz", "pic.png", "book.xlsx", "old.doc", "pack.zip", "m.7z", "s.svg"})
            QTest::newRow(name) << name << QStringList();
        QTest::newRow("encrypted pdf") << "secret.pdf" << QStringList{"--password", "pw"};
        QTest::newRow("encrypted docx") << "secret.docx" << QStringList{"--password", "pw"};
    }
    void standardOutputEqualsFolder() {
        QFETCH(QString, name);
        QFETCH(QStringList, extra);
        QTemporaryDir dir;
        qputenv("SOURCE_DATE_EPOCH", "1234567890");
        const QStringList settings = QStringList{"-s", "300KB", "--seed", "7"} + extra;
        const ProcessResult streamed = Run(kCli, settings + QStringList{"--stdout", name});
        QVERIFY2(streamed.exitCode == 0, streamed.err.constData());
        const ProcessResult folder = Run(kCli, settings + QStringList{"-f", dir.path(), name});
        QVERIFY2(folder.exitCode == 0, folder.err.constData());
        QVERIFY(!streamed.out.isEmpty());
        QVERIFY(streamed.out == ReadAll(dir.path() + "/" + name));
        // Nothing of the run but the file is on standard output, and no scratch file is left.
        QVERIFY2(!streamed.err.contains("padwright-"), streamed.err.constData());
    }

    // A type written straight through reaches standard output with no bytes on the disk: megabytes of it
    // with the scratch folder on a disk of 256 KiB. The others are made there first, and fail on it;
    // with a size that changes the finished file, so does a plain text.
    void standardOutputWithoutDisk_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("streams");
        QTest::newRow("plain") << QStringList{"a.txt"} << true;
        QTest::newRow("pdf") << QStringList{"a.pdf"} << true;
        QTest::newRow("tar.zst") << QStringList{"a.tar.zst"} << true;
        QTest::newRow("zip") << QStringList{"a.zip"} << false;
        QTest::newRow("plain, exact size") << QStringList{"--exact-size", "a.txt"} << false;
    }
    void standardOutputWithoutDisk() {
        QFETCH(QStringList, args);
        QFETCH(bool, streams);
        QTemporaryDir dir;
        const SmallDisk disk(dir.path(), "256k");
        if (!disk.mounted())
            QSKIP(disk.skipReason());
        qputenv("TMPDIR", dir.path().toUtf8());
        const ProcessResult r = Run(kCli, QStringList{"--stdout", "-s", "4MB", "--random", "--seed", "2"} + args);
        qunsetenv("TMPDIR");
        if (streams) {
            QVERIFY2(r.exitCode == 0, r.err.constData());
            QVERIFY(r.out.size() > 1000000);
        } else {
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains("No space left on device"), r.err.constData());
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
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

    // A reader that goes away ends the run with status 1 and the reason, and the scratch folder goes too:
    // a tar stream sent from it, and a file sent as it is made.
    void readerGoesAway_data() {
        QTest::addColumn<QString>("args");
        QTest::newRow("tar") << "--tar - -s 20MB a.txt b.txt c.txt d.txt";
        QTest::newRow("straight through") << "--stdout -s 200MB a.txt";
        QTest::newRow("from the scratch folder") << "--stdout -s 20MB --random a.zip";
    }
    void readerGoesAway() {
        QFETCH(QString, args);
        QTemporaryDir temp;
        const ProcessResult r =
            Run("bash", {"-c", "TMPDIR=\"$1\" \"$2\" " + args + " | head -c 100 >/dev/null; echo ${PIPESTATUS[0]}",
                         "bash", temp.path(), kCli});
        QCOMPARE(r.out.trimmed(), QByteArray("1"));
        QVERIFY2(r.err.startsWith("padwright-cli: cannot write to standard output: Broken pipe.\n"), r.err.constData());
        QVERIFY2(!r.err.contains(temp.path().toUtf8()), r.err.constData()); // names as the stream holds them
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Each file is sent with PUT to the address and its percent-encoded name, the body the folder's
    // file, with the headers asked for; nothing is written to the disk and the token is never shown.
    void uploadPut() {
        qputenv("SOURCE_DATE_EPOCH", "1700000000"); // the two runs' documents carry no clock time
        const auto unset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
        UploadService service;
        QTemporaryDir dir, work;
        QVERIFY(QDir::setCurrent(work.path()));
        const QStringList settings{"-s", "200KB", "a.pdf", "b c.txt", "sub/\u00fc.docx"};
        const ProcessResult r = Run(kCli, QStringList{"--upload", service.url("/in/"), "--upload-header",
                                                      "Authorization: Bearer s3cret", "--upload-header", "X-Batch: 7"} +
                                              settings);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QVERIFY(!r.out.contains("s3cret") && !r.err.contains("s3cret"));
        QCOMPARE(r.out, QByteArray("a.pdf\nb c.txt\nsub/\xc3\xbc.docx\n"));
        QCOMPARE(FileNames(work.path()), QStringList());
        QVERIFY(Run(kCli, QStringList{"-f", dir.path()} + settings).exitCode == 0);
        const QList<QJsonObject> requests = service.requests();
        QCOMPARE(requests.size(), 3);
        const QStringList paths{"/in/a.pdf", "/in/b%20c.txt", "/in/sub/%C3%BC.docx"};
        for (int i = 0; i < 3; ++i) {
            const QJsonObject q = requests[i];
            const QJsonObject headers = q["headers"].toObject();
            QCOMPARE(q["method"].toString(), QStringLiteral("PUT"));
            QCOMPARE(q["path"].toString(), paths[i]);
            QCOMPARE(q["sha256"].toString(), Sha256(ReadAll(dir.path() + "/" + settings[2 + i])));
            QCOMPARE(headers["content-length"].toString().toLongLong(), q["length"].toInteger());
            QCOMPARE(headers["authorization"].toString(), QStringLiteral("Bearer s3cret"));
            QCOMPARE(headers["x-batch"].toString(), QStringLiteral("7"));
        }
    }

    // With --upload-field, a multipart/form-data POST to the address: the field, the file's name and
    // the type of its row; with --folder the files are kept there as well.
    void uploadForm() {
        UploadService service;
        QTemporaryDir dir;
        const ProcessResult r = Run(kCli, {"--upload", service.url("/form"), "--upload-field", "document", "-f",
                                           dir.path(), "-s", "50KB", "r.pdf", "t.txt"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(FileNames(dir.path()), (QStringList{"r.pdf", "t.txt"}));
        const QList<QJsonObject> requests = service.requests();
        QCOMPARE(requests.size(), 2);
        const QStringList names{"r.pdf", "t.txt"}, types{"application/pdf", "text/plain"};
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(requests[i]["method"].toString(), QStringLiteral("POST"));
            QCOMPARE(requests[i]["path"].toString(), QStringLiteral("/form"));
            const QJsonArray parts = requests[i]["parts"].toArray();
            QCOMPARE(parts.size(), 1);
            const QJsonObject part = parts[0].toObject();
            QCOMPARE(part["name"].toString(), QStringLiteral("document"));
            QCOMPARE(part["filename"].toString(), names[i]);
            QCOMPARE(part["type"].toString(), types[i]);
            QCOMPARE(part["sha256"].toString(), Sha256(ReadAll(dir.path() + "/" + names[i])));
        }
    }

    // An answer other than 2xx stops the run at that file, naming it, the status and the answer's first
    // line; a redirect is such an answer unless --upload-follow is given; a refused connection fails too.
    void uploadFailures_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<int>("requests");
        QTest::newRow("507") << "/fail/" << QStringList{} << QStringList{"\"b.txt\"", "507", "quota exceeded"} << 1;
        QTest::newRow("redirect") << "/in/moved/" << QStringList{} << QStringList{"\"b.txt\"", "307"} << 1;
        QTest::newRow("followed") << "/in/moved/" << QStringList{"--upload-follow"} << QStringList{} << 6;
        QTest::newRow("refused") << "closed" << QStringList{} << QStringList{"\"b.txt\"", "onnect"} << 0;
    }
    void uploadFailures() {
        QFETCH(QString, path);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, said);
        QFETCH(int, requests);
        UploadService service;
        const QString url = path == "closed" ? QStringLiteral("http://127.0.0.1:1/") : service.url(path);
        const ProcessResult r = Run(kCli, QStringList{"--upload", url, "-s", "1MB", "b.txt", "c.txt", "d.pdf"} + extra);
        QCOMPARE(service.requests().size(), requests);
        if (said.isEmpty()) {
            QVERIFY2(r.exitCode == 0, r.err.constData());
            return;
        }
        QCOMPARE(r.exitCode, 1);
        for (const QString& text : said)
            QVERIFY2(r.err.contains(text.toUtf8()), r.err.constData());
        QVERIFY2(!r.err.contains("for this account"), r.err.constData());
        QVERIFY(r.out.isEmpty());
    }

    // A server that takes the request and never answers is given up after the time-out.
    void uploadTimeOut() {
        UploadService service;
        const ProcessResult r = Run(kCli, {"--upload", service.url("/silent/"), "-s", "1KB", "x.txt"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("\"x.txt\": no answer within 10 seconds"), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestCliStream)
#include "TestCliStream.moc"
