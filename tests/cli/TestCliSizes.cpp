#include "CliOptions.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "names/SizePlan.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// argv: the file. Opens it in the reader of its type and prints "ok" and the text's length.
const char* const kReadBack = R"PY(
import json, subprocess, sys, zipfile
path = sys.argv[1]
if path.endswith('.json'):
    with open(path, encoding='utf-8-sig') as f:
        text = ''.join(json.load(f))
elif path.endswith('.zip'):
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None
        info = z.infolist()
        assert len(info) == 1 and info[0].compress_type == zipfile.ZIP_STORED, info
        text = z.read(info[0]).decode('utf-8').replace('\r\n', '')
elif path.endswith('.rtf'):
    out = subprocess.run(['unrtf', '--text', path], capture_output=True, check=True).stdout.decode('utf-8', 'replace')
    text = ''.join(l for l in out.splitlines() if l and not l.startswith('###') and not l.startswith('-----'))
else:
    with open(path, 'rb') as f:
        text = f.read().decode('utf-8-sig').replace('\r\n', '')
assert set(text) <= set('AHello World!'), repr(text[:80])
print('ok', len(text))
)PY";
} // namespace

// Size plans (--sizes, --around) and files of an exact size (--exact-size).
class TestCliSizes : public QObject {
    Q_OBJECT

private slots:
    void sizePlanNames_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("around") << QStringList{"--around", "10MB", "upload.pdf"}
                                << QStringList{"upload-10485759.pdf", "upload-10485760.pdf", "upload-10485761.pdf"};
        QTest::newRow("list, two names, no extension")
            << QStringList{"--sizes", "1KB+1KB,0,7-7", "a.b.txt", "   ", "dir.x/plain"}
            << QStringList{"a.b-2048.txt",     "a.b-0.txt",     "a.b-0.txt",
                           "dir.x/plain-2048", "dir.x/plain-0", "dir.x/plain-0"};
    }
    // Each name once per size, the size before the extension; the same name twice is made unique
    // as always, and the files get their sizes.
    void sizePlanNames() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, names);
        QTemporaryDir dir;
        const ProcessResult dry = Run(kCli, QStringList{"-f", dir.path(), "--print-names"} + args);
        QCOMPARE(dry.exitCode, 0);
        QStringList expected;
        for (const QString& name : names)
            expected << dir.path() + "/" + name;
        // The dry run makes repeated names unique, as the run does.
        for (int i = 1; i < expected.size(); ++i)
            if (expected.mid(0, i).contains(expected[i]))
                expected[i].insert(expected[i].lastIndexOf('.') > expected[i].lastIndexOf('/')
                                       ? expected[i].lastIndexOf('.')
                                       : expected[i].size(),
                                   " (2)");
        QCOMPARE(QString::fromUtf8(dry.out).split('\n', Qt::SkipEmptyParts), expected);
    }

    void sizePlanRun() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("out")));
        const ProcessResult r = Run(kCli, {"-f", dir.filePath("out"), "--no-convert", "--sizes", "3,1KB-1", "t.json"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QFileInfo(dir.filePath("out/t-3.json")).size(), 3);
        QCOMPARE(QFileInfo(dir.filePath("out/t-1023.json")).size(), 1023);
    }

    void sizeListErrors() {
        for (const char* bad : {"", "10MB,", "5-6", "1x", "10MB+", "-1"})
            QVERIFY2(ErrorOfUsage(bad), bad);
        QCOMPARE(cli::ParseSizeList("10MB-1,10MB,10MB+1"), (std::vector<std::int64_t>{10485759, 10485760, 10485761}));
        for (const QStringList& args :
             {QStringList{"--around", "1,2", "a"}, QStringList{"-s", "5", "--sizes", "1", "a"}}) {
            const ProcessResult r = Run(kCli, args);
            QCOMPARE(r.exitCode, 2);
        }
    }

    // Every type that can be padded comes out at exactly the size asked for, from its smallest
    // document up, in Char and Lines mode, and opens in an independent reader.
    void exactSizes() {
        QTemporaryDir dir;
        const QStringList types{"t.txt", "t.json", "t.rtf", "t.zip"};
        for (const QStringList& fill : {QStringList{}, QStringList{"-l", "Hello World!"}}) {
            const QString folder = dir.filePath(fill.isEmpty() ? "char" : "lines");
            // The smallest document of each type: 0 for the text, and what a run tells for the others.
            QMap<QString, qint64> smallest{{"t.txt", 0}};
            for (const QString& type : types.mid(1)) {
                const ProcessResult r =
                    Run(kCli, QStringList{"-f", folder, "--exact-size", "-s", "1"} + fill + QStringList{type});
                QCOMPARE(r.exitCode, 1);
                const QRegularExpressionMatch m = QRegularExpression("smallest \\S+ file is (\\d+) bytes").match(r.err);
                QVERIFY2(m.hasMatch(), r.err.constData());
                smallest[type] = m.captured(1).toLongLong();
                QVERIFY(FileNames(folder).isEmpty()); // nothing is left of a file that failed
            }
            for (const QString& type : types) {
                if (type == "t.txt" && !fill.isEmpty())
                    continue; // whole lines only: exactSizeErrors
                QList<qint64> sizes{smallest[type] + 40, (1 << 20) - 1, 10 << 20};
                sizes << smallest[type] << smallest[type] + 1;
                for (const qint64 size : sizes) {
                    // One folder per size: the archive's entry is named after the file.
                    const QString file = folder + "/" + QString::number(size) + "/" + type;
                    const ProcessResult r = Run(
                        kCli, QStringList{"-f", QFileInfo(file).path(), "--exact-size", "-s", QString::number(size)} +
                                  fill + QStringList{type});
                    QVERIFY2(r.exitCode == 0, qPrintable(file + ": " + r.err));
                    QCOMPARE(QFileInfo(file).size(), size);
                    const ProcessResult read = RunPython(kReadBack, {file});
                    QVERIFY2(read.exitCode == 0 && read.out.startsWith("ok"), qPrintable(file + ": " + read.err));
                    if (size == 10 << 20 && fill.isEmpty()) // the text takes all but a few bytes
                        QVERIFY2(read.out.mid(3).trimmed().toLongLong() > size - 300, read.out.constData());
                }
            }
        }
    }

    // Sizes a type cannot take, and types that cannot be padded: an error, and no file left.
    void exactSizeErrors() {
        QTemporaryDir dir;
        const struct {
            QStringList args;
            const char* message;
        } cases[] = {
            {{"-l", "Hello World!", "-s", "20", "t.txt"}, "nearest sizes it can take are 14 and 28 bytes"},
            {{"-s", "1MB", "t.pdf"}, "an exact file size is not available for .pdf files"},
            {{"-s", "1MB", "t.docx"}, "an exact file size is not available for .docx files"},
        };
        for (const auto& c : cases) {
            const ProcessResult r = Run(kCli, QStringList{"-f", dir.path(), "--exact-size"} + c.args);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(c.message), r.err.constData());
            QVERIFY(FileNames(dir.path()).isEmpty());
        }
    }

private:
    static bool ErrorOfUsage(const char* list) {
        try {
            cli::ParseSizeList(list);
        } catch (const cli::UsageError&) {
            return true;
        }
        return false;
    }
};

QTEST_GUILESS_MAIN(TestCliSizes)
#include "TestCliSizes.moc"
