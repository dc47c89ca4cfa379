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

// argv: the file. Opens it in the independent readers of its type and prints "ok" and the text's
// length.
const QString kReadBack = QStringLiteral(R"PY(
import csv, json, os, subprocess, sys, zipfile
sys.path.insert(0, '%1')
import text_readers
path = sys.argv[1]
def run(*args):
    return subprocess.run(args, capture_output=True, check=True).stdout.decode('utf-8', 'replace')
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
    out = run('unrtf', '--text', path)
    text = ''.join(l for l in out.splitlines() if l and not l.startswith('###') and not l.startswith('-----'))
elif path.endswith('.pdf'):
    check = subprocess.run(['qpdf', '--check', path], capture_output=True)
    assert check.returncode == 0 and b'No syntax or stream encoding errors' in check.stdout, check
    # pypdf in strict mode warns where the padding sits inside a token it reads exactly.
    import logging, pypdf
    warnings = []
    class Keep(logging.Handler):
        def emit(self, record):
            warnings.append(record.getMessage())
    logging.getLogger('pypdf').addHandler(Keep())
    reader = pypdf.PdfReader(path, strict=True)
    for number in range(1, reader.trailer['/Size']):
        reader.get_object(number)
    assert not warnings, warnings[:3]
    text = run('pdftotext', '-raw', path, '-').replace('\n', '').replace('\f', '')
elif path.endswith('.docx') or path.endswith('.xlsx'):
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None
        assert all(i.compress_type == zipfile.ZIP_STORED for i in z.infolist())
    if path.endswith('.docx'):
        import docx
        text = ''.join(p.text for p in docx.Document(path).paragraphs)
    else:
        import openpyxl
        sheet = openpyxl.load_workbook(path, read_only=True).active
        text = ''.join(row[0] or '' for row in sheet.iter_rows(values_only=True))
elif path.endswith('.doc') or path.endswith('.xls'):
    import olefile
    olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT).close()
    if path.endswith('.doc'):
        text = run('antiword', '-w', '0', path).replace('\n', '')
    else:
        import xlrd
        sheet = xlrd.open_workbook(path).sheet_by_index(0)
        text = ''.join(str(sheet.cell_value(r, 0)) for r in range(sheet.nrows))
elif os.path.splitext(path)[1] in text_readers.READERS:
    text = ''.join(text_readers.read(path))
elif path.endswith('.csv') or path.endswith('.tsv'):
    csv.field_size_limit(sys.maxsize)
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f, delimiter=',' if path.endswith('.csv') else '\t', strict=True))
    assert all(len(row) == 1 for row in rows), rows[:3]
    text = ''.join(row[0] for row in rows)
else:
    with open(path, 'rb') as f:
        # A text of lines may end inside the break of its last line, as it is cut short.
        text = f.read().decode('utf-8-sig').replace('\r\n', '').rstrip('\r')
assert set(text) <= set('AHello World!'), repr(text[:80])
print('ok', len(text))
)PY")
                              .arg(PADWRIGHT_TEST_SUPPORT);
} // namespace

// Size plans (--sizes, --around) and files of an exact size (--exact-size).
class TestCliSizes : public QObject {
    Q_OBJECT

private slots:
    void init() { SKIP_SLOW_ROW(); }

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
        // A size that is wrong is named whole, not as the empty text after its sign or comma.
        const struct {
            const char* list;
            const char* message;
        } named[] = {
            {"", "invalid size list \"\" ("},           {"5,,6", "invalid size list \"5,,6\" ("},
            {"10MB,", "invalid size list \"10MB,\" ("}, {"10MB-", "invalid size \"10MB-\" ("},
            {"1,2+", "invalid size \"2+\" ("},
        };
        for (const auto& c : named) {
            const ProcessResult r = Run(kCli, {"--print-names", "--sizes", c.list, "a"});
            QCOMPARE(r.exitCode, 2);
            QVERIFY2(r.err.startsWith(QByteArray("padwright-cli: ") + c.message), r.err.constData());
        }
        QCOMPARE(cli::ParseSizeList("10MB-1,10MB,10MB+1"), (std::vector<std::int64_t>{10485759, 10485760, 10485761}));
        for (const QStringList& args :
             {QStringList{"--around", "1,2", "a"}, QStringList{"-s", "5", "--sizes", "1", "a"}}) {
            const ProcessResult r = Run(kCli, args);
            QCOMPARE(r.exitCode, 2);
        }
        // A wrong --around size is named as it was given, not as the first size made of it ("-1").
        const ProcessResult r = Run(kCli, {"--around", "", "a"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith("padwright-cli: invalid size \"\" ("), r.err.constData());
    }

    // Every type comes out at exactly the size asked for, from its smallest document up, in Char and
    // Lines mode, and opens in the independent readers; a compound file (.doc, .xls) takes whole
    // sectors only, and names the sizes around one it cannot take. A text of lines (.txt, .csv,
    // .tsv) takes any size: its last line is cut short there; a Markdown document, empty for an
    // empty text, takes any size too. The readers of the text documents take
    // minutes for 10 MiB of lines (python3-markdown, yamllint): they read those up to 1 MiB.
    void exactSizes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("lines");
        for (const char* type : {"t.pdf", "t.docx", "t.xlsx", "t.doc", "t.xls", "t.rtf", "t.json", "t.zip", "t.txt",
                                 "t.csv", "t.tsv", "t.xml", "t.html", "t.md", "t.yaml", "t.svg", "t.eml"})
            for (const bool lines : {false, true})
                QTest::addRow("%s %s", type, lines ? "lines" : "char") << QString(type) << lines;
    }
    void exactSizes() {
        QFETCH(QString, type);
        QFETCH(bool, lines);
        QTemporaryDir dir;
        const QStringList fill = lines ? QStringList{"-l", "Hello World!"} : QStringList{};
        const auto write = [&](qint64 size) {
            // One folder per size: the archive's entry is named after the file.
            const QString folder = dir.filePath(QString::number(size));
            const ProcessResult r = Run(kCli, QStringList{"-f", folder, "--exact-size", "-s", QString::number(size)} +
                                                  fill + QStringList{type});
            return std::make_pair(r, folder + "/" + type);
        };
        // The smallest document of each type: 0 for the texts, and what a run tells for the others.
        qint64 smallest = 0;
        if (type != "t.txt" && type != "t.csv" && type != "t.tsv" && type != "t.md") {
            const auto [r, file] = write(1);
            QCOMPARE(r.exitCode, 1);
            const QRegularExpressionMatch m = QRegularExpression("smallest \\S+ file is (\\d+) bytes").match(r.err);
            QVERIFY2(m.hasMatch(), r.err.constData());
            smallest = m.captured(1).toLongLong();
            QVERIFY(!QFileInfo::exists(file)); // nothing is left of a file that failed
        }
        const bool compound = type == "t.doc" || type == "t.xls";
        const bool textDocument = QStringList{"t.xml", "t.html", "t.md", "t.yaml", "t.svg", "t.eml"}.contains(type);
        QList<qint64> sizes{smallest, smallest + 1, (1 << 20) - 1};
        if (!textDocument || !lines)
            sizes << (10 << 20);
        if (compound)
            sizes << (1 << 20); // the size above the one it cannot take
        for (const qint64 size : sizes) {
            const auto [r, file] = write(size);
            if (lines && type == "t.xls" && size >= 1 << 20) {
                // More lines than the rows of a sheet: the format's own error, and nothing kept.
                QCOMPARE(r.exitCode, 1);
                QVERIFY2(r.err.contains("at most 65,536 rows"), r.err.constData());
                QVERIFY(!QFileInfo::exists(file));
                continue;
            }
            if (compound && size % 512) {
                const qint64 below = size / 512 * 512;
                QCOMPARE(r.exitCode, 1);
                QVERIFY2(r.err.contains(QString("the nearest sizes it can take are %1 and %2 bytes")
                                            .arg(below)
                                            .arg(below + 512)
                                            .toUtf8()),
                         r.err.constData());
                QVERIFY(!QFileInfo::exists(file));
                continue;
            }
            QVERIFY2(r.exitCode == 0, qPrintable(file + ": " + r.err));
            QCOMPARE(QFileInfo(file).size(), size);
            const ProcessResult read = RunPython(kReadBack, {file});
            QVERIFY2(read.exitCode == 0 && read.out.startsWith("ok"), qPrintable(file + ": " + read.err));
            // The text is the bulk of the document, not the padding. A YAML string and quoted-printable
            // text go on over lines of some 76 characters, each with its mark.
            const qint64 bulk = type == "t.yaml" || type == "t.eml" ? 94 : 98;
            if (size == 10 << 20 && !lines && type != "t.pdf") // the PDF's one line runs off its page
                QVERIFY2(read.out.mid(3).trimmed().toLongLong() > size * bulk / 100, read.out.constData());
        }
    }

    // A plain text of lines at an exact size is the longer text cut off there, as head -c cuts it:
    // inside a line, inside its break, or after it.
    void exactSizeTextIsCutShort_data() {
        QTest::addColumn<QStringList>("fill");
        QTest::addColumn<qint64>("size");
        for (const qint64 size : {qint64(20), qint64(27), qint64(28), qint64(1 << 20)}) {
            QTest::addRow("line, %lld", size) << QStringList{"-l", "Hello World!"} << size;
            QTest::addRow("random, %lld", size) << QStringList{"--random", "--seed", "4"} << size;
        }
    }
    void exactSizeTextIsCutShort() {
        QFETCH(QStringList, fill);
        QFETCH(qint64, size);
        QTemporaryDir dir;
        const ProcessResult exact =
            Run(kCli, QStringList{"-f", dir.path(), "--exact-size", "-s", QString::number(size)} + fill +
                          QStringList{"t.txt"});
        QVERIFY2(exact.exitCode == 0, exact.err.constData());
        const ProcessResult longer =
            Run(kCli, QStringList{"-f", dir.path(), "-s", QString::number(size + 100)} + fill + QStringList{"u.txt"});
        QCOMPARE(longer.exitCode, 0);
        const QByteArray cut = ReadAll(dir.filePath("t.txt"));
        QCOMPARE(cut.size(), size);
        QCOMPARE(cut, ReadAll(dir.filePath("u.txt")).left(size));
    }

    // Sizes a type cannot take, and types that cannot be padded: an error, and no file left.
    void exactSizeErrors() {
        QTemporaryDir dir;
        const struct {
            QStringList args;
            const char* message;
        } cases[] = {
            {{"-s", "10000", "t.doc"}, "nearest sizes it can take are 9728 and 10240 bytes"},
            {{"-l", "\"", "-s", "1", "t.csv"}, "cannot be cut short to end at 1 byte:"},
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
