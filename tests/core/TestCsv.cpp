#include "Error.h"
#include "TestSupport.h"
#include "formats/FormatTable.h"
#include "platform/File.h"
#include "run/DosyaKaydet.h"
#include "text/Ansi.h"

#include <QDir>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

// argv: file, separator ("," or "tab"), then the expected lines in UTF-8. Every row is one field,
// read back by Python's csv module and by Gnumeric (ssconvert, through its own CSV writer); the
// file is UTF-8 without a byte-order mark, every row ended by CR LF. With "--cut" after the
// separator, the last row may be a prefix of its line and has no break.
const QString kCheckRows = R"(
import csv, io, os, subprocess, sys, tempfile
path, sep = sys.argv[1], ',' if sys.argv[2] == ',' else '\t'
cut = sys.argv[3:4] == ['--cut']
expected = sys.argv[4 if cut else 3:]
raw = open(path, 'rb').read()
assert not raw.startswith(b'\xef\xbb\xbf'), 'a byte-order mark'
text = raw.decode('utf-8')
body = text if cut and not text.endswith('\r\n') else text[:-2] if text.endswith('\r\n') else None
assert body is not None or not expected, 'the last row has no CR LF'
if expected:
    assert '\n' not in body.replace('\r\n', '') and '\r' not in body.replace('\r\n', ''), 'a lone break'
def check(rows, who):
    assert all(len(r) == 1 for r in rows), (who, rows[:5])
    got = [r[0] for r in rows]
    if cut:
        assert len(got) <= len(expected), (who, len(got))
        assert got[:-1] == expected[:max(len(got) - 1, 0)], (who, got[:3])
        assert not got or expected[len(got) - 1].startswith(got[-1]), (who, got[-1], expected[len(got) - 1])
    else:
        assert got == expected, (who, got[:5], expected[:5])
check(list(csv.reader(io.StringIO(text, newline=''), delimiter=sep, strict=True)), 'csv')
# Gnumeric guesses the separator, which the prefix of a row alone does not tell.
if cut and sep == '\t':
    print('ok')
    sys.exit(0)
with tempfile.TemporaryDirectory() as d:
    out = os.path.join(d, 'out.csv')
    subprocess.run(['ssconvert', path, out], capture_output=True, check=True)
    with open(out, newline='', encoding='utf-8') as f:
        rows = [r if r else [''] for r in csv.reader(f)]
    # Gnumeric keeps no empty rows at the end of a sheet, and writes an empty sheet as one.
    while rows and rows[-1] == ['']:
        rows.pop()
    while expected and expected[-1] == '' and len(expected) > len(rows):
        expected.pop()
    check(rows, 'gnumeric')
print('ok')
)";

} // namespace

// .csv and .tsv: each line of the text one row of one field.
class TestCsv : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString check(const QString& path, const QString& separator, const QStringList& expected, bool cut = false) {
        QStringList args{path, separator};
        if (cut)
            args << "--cut";
        const ProcessResult r = RunPython(kCheckRows, args + expected);
        return r.exitCode == 0 && r.out.startsWith("ok") ? QString() : QString::fromUtf8(r.err);
    }

private slots:
    // Fields are quoted where they hold the separator or a quote (quotes doubled), in UTF-8 from the
    // text's code page; control characters but the tab become their symbols; an empty line stays a row.
    void rows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        const QStringList csv{"a,b", "say \"hi\"", "x\ty", "", "caf\u00e9", "\u0001bell\u001f", "\"", "end"};
        QTest::newRow("csv") << "t.csv" << csv << QStringList{"a,b",       "say \"hi\"",       "x\ty", "",
                                                              "caf\u00e9", "\u2401bell\u241f", "\"",   "end"};
        // No comma among them: Gnumeric guesses the separator.
        const QStringList tsv{"x\ty \"z\"", "plain", "", "a\"b", "\u00fc\u0002"};
        QTest::newRow("tsv") << "t.tsv" << tsv << QStringList{"x\ty \"z\"", "plain", "", "a\"b", "\u00fc\u2402"};
        QTest::newRow("csv, one empty line") << "e.csv" << QStringList{""} << QStringList{""};
        QTest::newRow("tsv, empty text") << "e.tsv" << QStringList{} << QStringList{};
    }
    void rows() {
        QFETCH(QString, name);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        const QString path = m_dir.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + "-" + name);
        const AnsiCodec& codec = AnsiCodec::system();
        std::string text(codec.byteOrderMark());
        for (const QString& line : lines)
            text += codec.fromUtf8(line.toStdString()) + "\r\n";
        WriteAll(path, QByteArray::fromStdString(text));
        ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{});
        const QString error = check(path, name.endsWith(".csv") ? "," : "tab", expected);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (lines.isEmpty())
            QCOMPARE(QFileInfo(path).size(), 0);
    }

    // At an exact size the last row is its line cut short and the file stays valid: a quoted field
    // is closed. A size at which no prefix of the line ends (inside a doubled quote) is refused and
    // leaves no file. "He said ""hi"", ok" and its CR LF are a row of 22 bytes: the row cut short
    // ends at every byte of it but the 11th and the 15th (inside a doubled quote) and the 21st (the
    // whole row and a CR).
    void exactSizeCutsTheLastRow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QList<int>>("refused");
        QTest::newRow("csv, quoted") << "q.csv"
                                     << "He said \"hi\", ok" << QList<int>{11, 15, 21, 33, 37};
        QTest::newRow("tsv, quoted") << "q.tsv"
                                     << "He said \"hi\", ok" << QList<int>{11, 15, 21, 33, 37};
        QTest::newRow("csv, plain") << "p.csv"
                                    << "Hello World!" << QList<int>{};
        // Rows of one empty field, "" and CR LF: cut short only to "" itself.
        QTest::newRow("csv, empty lines")
            << "e.csv"
            << "" << QList<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39};
    }
    void exactSizeCutsTheLastRow() {
        QFETCH(QString, name);
        QFETCH(QString, line);
        QFETCH(QList<int>, refused);
        const QString folder = m_dir.filePath(QString(QTest::currentDataTag()).replace(' ', '_'));
        QDir().mkpath(folder);
        QList<int> failed;
        for (int size = 0; size <= 40; ++size) {
            const QString path = folder + "/" + QString::number(size) + name;
            ContentSettings s;
            s.mode = ContentMode::Lines;
            s.line = line.toStdString();
            s.size = size;
            s.exactSize = true;
            try {
                DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), s, {});
            } catch (const Error&) {
                failed << size;
                QVERIFY(!QFileInfo::exists(path));
                continue;
            }
            QCOMPARE(QFileInfo(path).size(), size);
            const QStringList expected(size / 4 + 2, line);
            const QString error = check(path, name.endsWith(".csv") ? "," : "tab", expected, true);
            QVERIFY2(error.isEmpty(), qPrintable(QString::number(size) + ": " + error));
        }
        QCOMPARE(failed, refused);
    }
};

QTEST_GUILESS_MAIN(TestCsv)
#include "TestCsv.moc"
