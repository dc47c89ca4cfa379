#include "TestConfig.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");
const QStringList kNames{"a.pdf", "a.doc",  "a.docx", "a.xls", "a.xlsx", "a.rtf", "a.json", "a.zip", "a.odt", "a.ods",
                         "a.odp", "a.pptx", "a.epub", "a.xml", "a.html", "a.md",  "a.yaml", "a.svg", "a.eml"};

// Writes every document type into a fresh folder under parent and returns the folder.
QString Batch(const QString& parent, const QString& name) {
    const QString folder = parent + "/" + name;
    QDir().mkpath(folder);
    const ProcessResult r = Run(kCli, QStringList{"-f", folder, "-s", "40KB", "-l", "Reproducible line"} + kNames);
    if (r.exitCode != 0)
        qWarning() << r.err;
    return folder;
}
} // namespace

class TestReproducible : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("SOURCE_DATE_EPOCH"); }

    // With SOURCE_DATE_EPOCH set, two runs give the same bytes in every type, and the archives and
    // the message carry that time (UTC) rather than the time of writing.
    void sameBytesWithSourceDateEpoch() {
        QTemporaryDir dir;
        qputenv("SOURCE_DATE_EPOCH", "1234567890"); // 2009-02-13 23:31:30 UTC
        const QString first = Batch(dir.path(), "first");
        QTest::qSleep(2100); // past the two-second step of a ZIP time
        const QString second = Batch(dir.path(), "second");
        for (const QString& name : kNames) {
            const QByteArray a = ReadAll(first + "/" + name);
            QVERIFY2(!a.isEmpty(), qPrintable(name));
            QVERIFY2(a == ReadAll(second + "/" + name), qPrintable(name + " differs between the runs"));
        }
        const ProcessResult r =
            RunPython("import sys, zipfile\n"
                      "for p in sys.argv[1:-1]:\n"
                      "    for i in zipfile.ZipFile(p).infolist():\n"
                      "        assert i.date_time == (2009, 2, 13, 23, 31, 30), (p, i)\n"
                      "opf = zipfile.ZipFile(sys.argv[-2]).read('EPUB/package.opf')\n"
                      "assert b'>2009-02-13T23:31:30Z<' in opf, opf\n"
                      "import email, email.policy\n"
                      "m = email.message_from_bytes(open(sys.argv[-1], 'rb').read(), "
                      "policy=email.policy.default)\n"
                      "assert m['Date'] == 'Fri, 13 Feb 2009 23:31:30 +0000', m['Date']\n"
                      "print('ok')\n",
                      {first + "/a.zip", first + "/a.docx", first + "/a.xlsx", first + "/a.odt", first + "/a.ods",
                       first + "/a.odp", first + "/a.pptx", first + "/a.epub", first + "/a.eml"});
        QVERIFY2(r.out.trimmed() == "ok", r.err.constData());
    }

    // The deflated types are the same bytes on one core and on all, one file at a time or several:
    // random text, which fills many blocks, and a repeated line; the slides of a presentation, many
    // short entries deflated at once.
    void sameBytesOnAnyNumberOfCores() {
        QTemporaryDir dir;
        qputenv("SOURCE_DATE_EPOCH", "1234567890");
        const QStringList names{"a.zip", "a.docx", "a.xlsx", "a.pdf", "a.pptx", "b.zip", "b.docx", "b.pdf", "b.pptx"};
        QList<QStringList> ways{{"-j", "1"}, {"-j", "4"}, {"--taskset"}};
        QList<QString> folders;
        for (const QStringList& way : ways) {
            const QString folder = dir.filePath(QString::number(folders.size()));
            QDir().mkpath(folder);
            for (const QString& text : {QString("a"), QString("b")}) {
                QStringList args{"-f", folder, "-s", "3MB"};
                args += text == "a" ? QStringList{"--random", "--seed", "5"} : QStringList{"-l", "Hello World!"};
                for (const QString& name : names)
                    if (name.startsWith(text))
                        args << name;
                const ProcessResult r =
                    way[0] == "--taskset" ? Run("taskset", QStringList{"-c", "0", kCli} + args) : Run(kCli, args + way);
                QVERIFY2(r.exitCode == 0, r.err.constData());
            }
            folders << folder;
        }
        for (const QString& name : names) {
            const QByteArray first = ReadAll(folders[0] + "/" + name);
            QVERIFY2(first.size() > 1000, qPrintable(name));
            for (int i = 1; i < folders.size(); ++i)
                QVERIFY2(ReadAll(folders[i] + "/" + name) == first,
                         qPrintable(name + " differs: " + ways[i].join(' ')));
        }
    }

    // Without it, an archive takes the time of writing; a value that is no time is refused.
    void withoutAndMalformed() {
        QTemporaryDir dir;
        const QString folder = Batch(dir.path(), "now");
        const ProcessResult now = RunPython("import sys, zipfile, datetime\n"
                                            "i = zipfile.ZipFile(sys.argv[1]).infolist()[0]\n"
                                            "d = datetime.datetime(*i.date_time)\n"
                                            "print(abs((datetime.datetime.now() - d).total_seconds()) < 600)\n",
                                            {folder + "/a.zip"});
        QCOMPARE(now.out.trimmed(), QByteArray("True"));

        qputenv("SOURCE_DATE_EPOCH", "yesterday");
        QDir().mkpath(dir.path() + "/bad");
        const ProcessResult r = Run(kCli, {"-f", dir.path() + "/bad", "-s", "1KB", "b.zip"});
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("SOURCE_DATE_EPOCH"), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestReproducible)
#include "TestReproducible.moc"
