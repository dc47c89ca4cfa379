/*
 * Runs padwright-cli with --limits as a child process and checks what it writes, reports and
 * refuses. boundaryFiles() makes real files and compares several accounts of the same run: the
 * JSON lines, the manifest, the messages on standard error and the files on disk. It then passes
 * the workbooks to a Python script whose readers are independent of the program. names() needs
 * only the dry run, and wrongUsage() runs once for each row of wrongUsage_data(). Each test works
 * in its own temporary folder, so none depends on another having run.
 */
#include "TestConfig.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright::test;

namespace {
// PADWRIGHT_BIN_DIR must expand to a string literal, since the compiler joins it with the text
// after it.
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// argv: workbooks. Opens each in an independent reader and prints its name, its rows, the lengths of
// its values and their characters.
const char* const kReadWorkbooks = R"PY(
import os, re, sys, zipfile
import openpyxl, xlrd
for path in sys.argv[1:]:
    name = os.path.basename(path)
    if name.endswith('.xls'):
        sheet = xlrd.open_workbook(path).sheet_by_index(0)
        values = [sheet.cell_value(r, 0) for r in range(sheet.nrows)]
        assert sheet.ncols == 1, sheet.ncols
    elif name.endswith('-chars.xlsx'):
        sheet = openpyxl.load_workbook(path).active
        values = [row[0] for row in sheet.iter_rows(values_only=True)]
        assert sheet.max_column == 1, sheet.max_column
    elif name.endswith('.xlsx'):
        # A million rows take openpyxl minutes on this machine: the sheet's XML, row by row.
        with zipfile.ZipFile(path) as z:
            assert z.testzip() is None
            xml = z.read('xl/worksheets/sheet1.xml').decode('utf-8')
        rows = re.findall(r'<row r="(\d+)"><c r="A\1" t="inlineStr"><is><t>([^<]*)</t></is></c></row>', xml)
        assert [int(r) for r, _ in rows] == list(range(1, len(rows) + 1))
        assert xml.count('<row ') == len(rows)
        values = [v for _, v in rows]
    elif name.endswith('-chars.ods'):
        from odf.opendocument import load
        from odf import table, teletype
        rows = load(path).spreadsheet.getElementsByType(table.TableRow)
        assert all(len(r.getElementsByType(table.TableCell)) == 1 for r in rows)
        values = [teletype.extractText(r) for r in rows]
    elif name.endswith('.ods'):
        # A million rows take odfpy minutes too.
        with zipfile.ZipFile(path) as z:
            assert z.testzip() is None
            xml = z.read('content.xml').decode('utf-8')
        values = re.findall(r'<table:table-row><table:table-cell office:value-type="string"><text:p>((?:[^<]|<text:s/>)*)'
                            r'</text:p></table:table-cell></table:table-row>', xml)
        assert xml.count('<table:table-row>') == len(values)
        values = [v.replace('<text:s/>', ' ') for v in values]
    print(name, len(values), sorted(set(len(v) for v in values)), sorted(set(''.join(values))))
)PY";

// Text that is not a JSON object gives an empty object, not an error, so a malformed line shows up
// in the caller's comparisons as an empty value.
QJsonObject JsonLine(const QByteArray& line) {
    return QJsonDocument::fromJson(line).object();
}
} // namespace

// Workbooks on both sides of the row and cell limits of their types (--limits).
class TestCliLimits : public QObject {
    Q_OBJECT

private slots:
    // The files within the limits are workbooks of that many rows or characters; those past them keep
    // their plain text, are told, and the run goes on and succeeds.
    void boundaryFiles() {
        // Removed with everything in it when the test returns, also when a failed check returns
        // early.
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        // Each name becomes five files, three by line count and two by character count, so three
        // names make 15. The manifest goes beside the output folder, not into it, so that the list
        // of names checked at the end holds only generated files.
        const ProcessResult r = Run(kCli, {"-f", out, "--limits", "-l", "Row text", "-c", "Z", "--json", "--manifest",
                                           dir.filePath("m.json"), "book.xls", "book.xlsx", "book.ods"});
        QVERIFY2(r.exitCode == 0, r.err.constData());

        // An empty limit marks a file that must be a workbook. The loop below branches on it, so
        // text counts only for rows that have a limit.
        struct Expected {
            QString name;
            QString type;    // as --json and the manifest tell it
            QString limit;   // a text of the format's error, for a file past a limit
            QByteArray text; // the plain text kept, for a file past a limit
        };
        // Each line ends in CR LF, the last one too: 65,537 rows are 65,537 × 10 = 655,370 bytes.
        // The character files have no line end, so 32,768 characters are exactly 32,768 bytes.
        const QByteArray line = "Row text\r\n";
        // The rows stand in the order in which the run reports its files, because the loop matches
        // them by index with the printed lines and the manifest. For each type they are one line
        // below the row limit, at it and one past it, then a cell at its limit and one past it.
        const Expected expected[] = {
            {"book-65535-lines.xls", "xls", {}, {}},
            {"book-65536-lines.xls", "xls", {}, {}},
            {"book-65537-lines.xls", "text", "at most 65,536 rows", line.repeated(65537)},
            {"book-32767-chars.xls", "xls", {}, {}},
            {"book-32768-chars.xls", "text", "at most 32,767 characters", QByteArray(32768, 'Z')},
            {"book-1048575-lines.xlsx", "xlsx", {}, {}},
            {"book-1048576-lines.xlsx", "xlsx", {}, {}},
            {"book-1048577-lines.xlsx", "text", "at most 1,048,576 rows", line.repeated(1048577)},
            {"book-32767-chars.xlsx", "xlsx", {}, {}},
            {"book-32768-chars.xlsx", "text", "at most 32,767 characters", QByteArray(32768, 'Z')},
            {"book-1048575-lines.ods", "ods", {}, {}},
            {"book-1048576-lines.ods", "ods", {}, {}},
            {"book-1048577-lines.ods", "text", "at most 1,048,576 rows", line.repeated(1048577)},
            {"book-32767-chars.ods", "ods", {}, {}},
            {"book-32768-chars.ods", "text", "at most 32,767 characters", QByteArray(32768, 'Z')},
        };
        // Splitting leaves an empty piece after the final line break, so 15 files and the summary
        // make 17 pieces. The size check has to come before the loop: it returns from the test on
        // a mismatch, which keeps the indexes below in range.
        const QList<QByteArray> printed = r.out.split('\n');
        QCOMPARE(printed.size(), int(std::size(expected)) + 2); // the summary, and the last line's end
        const QByteArray manifest = ReadAll(dir.filePath("m.json"));
        const QJsonObject manifestRoot = QJsonDocument::fromJson(manifest).object();
        QVERIFY(manifestRoot.value("complete").toBool());
        // Files of lines and of one character: both modes, with the line and the character.
        const QJsonObject settings = manifestRoot.value("settings").toObject();
        QCOMPARE(settings.value("mode").toString(), QString("line,character"));
        QCOMPARE(settings.value("line").toString(), QString("Row text"));
        QCOMPARE(settings.value("character").toString(), QString("Z"));
        QStringList names, workbooks;
        // One pass checks each file in the printed line and in the manifest, and on the way
        // collects the names for the folder check and the workbooks for Python.
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            const Expected& e = expected[i];
            names << e.name;
            const QJsonObject o = JsonLine(printed[int(i)]);
            QCOMPARE(o.value("path").toString(), out + "/" + e.name);
            QCOMPARE(o.value("type").toString(), e.type);
            QCOMPARE(manifestRoot.value("files").toArray().at(int(i)).toObject().value("type").toString(), e.type);
            // A workbook within its limits must have no "limit" key at all. Its path is added in
            // table order, which is also the order of the script's output lines.
            if (e.limit.isEmpty()) {
                QVERIFY(!o.contains("limit"));
                workbooks << out + "/" + e.name;
                continue;
            }
            // The reason must reach both outputs: the JSON line for programs and standard error
            // for people.
            QVERIFY2(o.value("limit").toString().contains(e.limit), qPrintable(o.value("limit").toString()));
            QVERIFY2(r.err.contains((out + "/" + e.name + " keeps its plain text: ").toUtf8()), r.err.constData());
            // Only the name is shown on a mismatch, since the longest of these texts has
            // 10,485,770 bytes.
            QVERIFY2(ReadAll(out + "/" + e.name) == e.text, qPrintable(e.name));
        }
        // The summary follows the last file, so its index equals the number of files.
        QCOMPARE(JsonLine(printed[int(std::size(expected))]).value("outcome").toString(), QString("completed"));
        // The table is in run order, so the names are sorted before they are compared with the
        // folder. A missing or an extra name fails here.
        names.sort();
        QCOMPARE(FileNames(out), names);
        // Two for each of the three types: one past the rows and one past the characters.
        QVERIFY2(r.err.contains("6 past a limit of their type kept their plain text"), r.err.constData());

        // A failed assert in the script ends Python with a non-zero exit code, and its traceback
        // becomes the message here.
        const ProcessResult read = RunPython(kReadWorkbooks, workbooks);
        QVERIFY2(read.exitCode == 0, read.err.constData());
        // Each line holds the name, the number of rows, the distinct lengths and the distinct
        // characters. "Row text" has 8 characters, 7 of them distinct because t comes twice. One
        // shortened or empty row among a million would add a second length beside the 8.
        QCOMPARE(QString::fromUtf8(read.out).split('\n', Qt::SkipEmptyParts),
                 (QStringList{
                     "book-65535-lines.xls 65535 [8] [' ', 'R', 'e', 'o', 't', 'w', 'x']",
                     "book-65536-lines.xls 65536 [8] [' ', 'R', 'e', 'o', 't', 'w', 'x']",
                     "book-32767-chars.xls 1 [32767] ['Z']",
                     "book-1048575-lines.xlsx 1048575 [8] [' ', 'R', 'e', 'o', 't', 'w', 'x']",
                     "book-1048576-lines.xlsx 1048576 [8] [' ', 'R', 'e', 'o', 't', 'w', 'x']",
                     "book-32767-chars.xlsx 1 [32767] ['Z']",
                     "book-1048575-lines.ods 1048575 [8] [' ', 'R', 'e', 'o', 't', 'w', 'x']",
                     "book-1048576-lines.ods 1048576 [8] [' ', 'R', 'e', 'o', 't', 'w', 'x']",
                     "book-32767-chars.ods 1 [32767] ['Z']",
                 }));
    }

    // The names in any letter case, with their extension kept; names come from any source.
    void names() {
        QTemporaryDir dir;
        // The # stands for each of the ten digits, so t#.XLS gives ten names and the list starts
        // with the five files of t0.
        const ProcessResult r =
            Run(kCli, {"-f", dir.path(), "--print-names", "--limits", "--formula", "t#.XLS", "sub/Book.Xlsx"});
        QCOMPARE(r.exitCode, 0);
        const QStringList printed = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        // Ten names from the formula and one given directly, with five files each: 11 × 5 = 55.
        QCOMPARE(printed.size(), 55);
        QCOMPARE(printed.first(), dir.path() + "/t0-65535-lines.XLS");
        // The first 50 lines belong to the formula, so the last five are those of sub/Book.Xlsx.
        // The count goes before the extension, and both the sub-folder and the letter case stay.
        QCOMPARE(printed.mid(50),
                 (QStringList{dir.path() + "/sub/Book-1048575-lines.Xlsx", dir.path() + "/sub/Book-1048576-lines.Xlsx",
                              dir.path() + "/sub/Book-1048577-lines.Xlsx", dir.path() + "/sub/Book-32767-chars.Xlsx",
                              dir.path() + "/sub/Book-32768-chars.Xlsx"}));
    }

    // What would change the boundary files, and names whose types have no such limits: wrong usage,
    // and nothing written.
    void wrongUsage_data() {
        // wrongUsage() fetches these columns by name and type, so a change here needs the same
        // change there. The message is only a part of the error, which lets options that are
        // refused together share one text.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("size") << QStringList{"-s", "5", "a.xls"} << "--size, --sizes or --around";
        QTest::newRow("sizes") << QStringList{"--sizes", "1,2", "a.xls"} << "--size, --sizes or --around";
        QTest::newRow("around") << QStringList{"--around", "1KB", "a.xls"} << "--size, --sizes or --around";
        QTest::newRow("exact size") << QStringList{"--exact-size", "a.xlsx"} << "--exact-size";
        QTest::newRow("random") << QStringList{"--seed", "3", "a.xls"} << "--random, --seed or --compressibility";
        QTest::newRow("no conversion") << QStringList{"--no-convert", "a.xls"} << "--no-convert";
        // The wrong name stands between two valid ones: the whole list is checked, and the message
        // names the culprit.
        QTest::newRow("another type") << QStringList{"a.xls", "notes.txt", "b.xlsx"} << "not \"notes.txt\"";
        QTest::newRow("empty line") << QStringList{"-l", "", "a.xls"} << "a --line text that is not empty";
        // A cell counts a character above U+FFFF as two: 16,384 of them are 32,768.
        QTest::newRow("line past a cell") << QStringList{"-l", QString("\U0001F600").repeated(16384), "a.xls"}
                                          << "a --line text that fits in a cell (32,767 characters)";
    }
    void wrongUsage() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The arguments of the row come after --limits, so each row holds only what makes the
        // usage wrong.
        const ProcessResult r = Run(kCli, QStringList{"-f", dir.filePath("out"), "--limits"} + args);
        // Exit code 2 means wrong usage, while a run that fails for another reason exits with 1.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QVERIFY(FileNames(dir.path()).isEmpty());
    }
};

// The guiless main needs no display. The .moc file has to be included because the class with
// Q_OBJECT is defined in this .cpp.
QTEST_GUILESS_MAIN(TestCliLimits)
#include "TestCliLimits.moc"
