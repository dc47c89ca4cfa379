/*
 * Tests the step that replaces a plain text file with a Word or Excel document under the same
 * path, and the ZIP writer. Some tests register a recording object as the application and compare
 * the exact sequence of automation calls, also when chosen calls fail. Others use the servers that
 * are there when a test registers none, and read the resulting files back with Python libraries,
 * docx2txt and antiword. A conversion test starts from a file made by plainFile() in a folder of
 * its own, so the error text, the bytes left at the path and the folder listing together show what
 * happened.
 */
#include "Error.h"
#include "TestSupport.h"
#include "content/Conversion.h"
#include "content/LineSource.h"
#include "content/ZipWriter.h"
#include "content/office/Automation.h"
#include "content/office/OfficeConversion.h"
#include "files/BufferedWriter.h"
#include "formats/FormatTable.h"
#include "text/Ansi.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace padwright;
using namespace padwright::test;
using office::CallKind;
using office::Variant;

namespace {

// Every call an automation client makes, as "object.Member kind arguments"; the calls whose
// indexes are in failAt fail with "Call <index> failed.".
struct CallLog {
    // A call's position in this list is its index, which failAt refers to.
    QStringList calls;
    // These count the calls really made, not positions in the full expected sequence: when call 0
    // fails and Quit follows at once, that Quit is call 1, not call 8.
    QList<int> failAt;
    // Replacing the path by a fixed word keeps the expected lists independent of the temporary
    // folder.
    QString path; // shown as PATH in the log
};

// Stands in for the application and for every object reached from it. Each get hands out another
// RecordingObject on the same shared log, so calls on the document, sheet or cell land in one list
// in the order they were made. The test holds the log too and can read it after the conversion has
// let go of its objects.
class RecordingObject : public office::Dispatch {
public:
    RecordingObject(std::shared_ptr<CallLog> log, QString name) : m_log(std::move(log)), m_name(std::move(name)) {}

    // Writes the call to the log, then fails it if its index was chosen. A get returns a new
    // object named after the member alone, not after the whole path, so app, Documents, Add shows
    // up as "app.Documents get" and then "Documents.Add get".
    Variant invoke(std::string_view member, CallKind kind, std::span<const Variant> args) override {
        // Indexed by the numeric value of the CallKind, so the words must stay in the order of the
        // enumerators.
        static const char* const kinds[] = {"set", "get", "call"};
        QString entry = m_name + "." + QString::fromUtf8(member) + " " + kinds[int(kind)];
        for (const Variant& a : args)
            entry += " " + describe(a);
        // Taken before the entry is appended, so the first call has index 0.
        const int index = int(m_log->calls.size());
        // Logged before the failure is thrown: a failed call is part of the expected sequence, and
        // its place in the list stays taken.
        m_log->calls << entry;
        if (m_log->failAt.contains(index))
            throw Error("Call " + std::to_string(index) + " failed.");
        if (kind == CallKind::Get)
            return office::DispatchPtr(std::make_shared<RecordingObject>(m_log, QString::fromUtf8(member)));
        // A set or a call gives back an empty Variant.
        return {};
    }

private:
    // Renders one argument by the type the Variant really holds, so the expected text also pins
    // the type: the bool false appears as "false" while the integer 0 appears as "0". A type that
    // is not handled here becomes "?".
    QString describe(const Variant& a) const {
        if (const bool* b = a.as<bool>())
            return *b ? "true" : "false";
        if (const int* i = a.as<int>())
            return QString::number(*i);
        // The ampersand tells an integer passed by reference from one passed by value; SaveAs is
        // expected to get its format this way, as in "&12".
        if (const office::IntRef* r = a.as<office::IntRef>())
            return "&" + QString::number(*r->value);
        if (const std::string* s = a.as<std::string>())
            return QString::fromStdString(*s) == m_log->path ? "PATH" : '"' + QString::fromStdString(*s) + '"';
        // The bytes are still in the code page of the text, so the codec of their source turns
        // them into UTF-8 first.
        if (const office::CodePageText* t = a.as<office::CodePageText>())
            return '"' + QString::fromStdString(t->source->codec().toUtf8(t->bytes)) + '"';
        // The text is not in the argument itself but is read here from the line source, during the
        // call. Each line gets a visible \r\n, the last one too, which is why the file
        // "one\r\ntwo" is expected as "one\r\ntwo\r\n".
        if (const office::LinesText* t = a.as<office::LinesText>()) {
            QString text;
            std::string_view line;
            // Starts from the first line wherever the source stands; the loop then leaves it at
            // its end.
            t->lines->rewind();
            while (t->lines->next(line))
                text += QString::fromStdString(t->lines->codec().toUtf8(line)) + "\\r\\n";
            return '"' + text + '"';
        }
        return "?";
    }

    std::shared_ptr<CallLog> m_log;
    QString m_name;
};

// Picks entries of a full sequence by index, so that the expected log of a conversion that stops
// early is written as the steps it still makes: {0, 8} of the Word calls is Visible, then Quit.
// The indexes must lie within the list.
QStringList take(const QStringList& all, std::initializer_list<int> indexes) {
    QStringList out;
    for (int i : indexes)
        out << all[i];
    return out;
}

// The full Word sequence for a save that works. The test rows refer to it by index: 4 sets the
// text, 6 is SaveAs, 7 turns the alerts back on and 8 is Quit. A step added or moved here shifts
// the indexes used there.
QStringList wordCalls(const QString& text, int format) {
    return {"app.Visible set false",
            "app.Documents get",
            "Documents.Add get",
            "Add.Content get",
            "Content.Text set \"" + text + "\"",
            "app.DisplayAlerts set 0",
            "Add.SaveAs call PATH &" + QString::number(format),
            "app.DisplayAlerts set -1",
            "app.Quit call"};
}

// The full Excel sequence. Five calls come first (0 to 4), then two for each line: line i, from
// zero, uses calls 5 + 2i and 6 + 2i and goes to row i + 1. With three lines the second value is
// call 8, SaveAs 11, Close 12, the alerts 13 and Quit 14; with no lines SaveAs is call 5.
QStringList excelCalls(const QStringList& lines, int format) {
    QStringList calls{"app.Visible set false", "app.DisplayAlerts set false", "app.Workbooks get", "Workbooks.Add get",
                      "Add.ActiveSheet get"};
    for (int i = 0; i < lines.size(); ++i)
        calls << QString("ActiveSheet.Cells get %1 1").arg(i + 1) << "Cells.Value set \"" + lines[i] + "\"";
    return calls + QStringList{"Add.SaveAs call PATH &" + QString::number(format), "Add.Close call false",
                               "app.DisplayAlerts set true", "app.Quit call"};
}

// Parses what a Python script printed. If the script failed, its error output goes to the test
// log, and the output, usually not valid JSON then, gives an empty array or object, so the
// caller's comparison fails with the reason shown next to it.
QJsonDocument readJson(const ProcessResult& r) {
    if (r.exitCode != 0)
        qWarning("%s", r.err.constData());
    return QJsonDocument::fromJson(r.out);
}

} // namespace

class TestOfficeConversion : public QObject {
    Q_OBJECT

private:
    // Holds the files of all the tests and is removed, with its contents, when the test object is
    // destroyed.
    QTemporaryDir m_dir;

    // A fresh folder with the plain file name in it, holding text.
    QString plainFile(const QString& name, const QByteArray& text) {
        // A new number for each call means that nothing else is in the folder. The tests rely on
        // this when they compare the folder listing with the one expected name: a leftover
        // temporary file would show up as a second one.
        const QString folder = m_dir.filePath(QString::number(m_folders++));
        QDir().mkpath(folder);
        WriteAll(folder + "/" + name, text);
        return folder + "/" + name;
    }

    // Converts the file the way the content writer does: through the dispatch table.
    static QString convert(const QString& path) {
        // Gives the error message, or an empty string when the conversion went through. The
        // extension of the path decides the format, as the default switches ask for nothing else.
        return ErrorOf([&] { ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{}); });
    }

    // The text of each paragraph in document order, as python-docx reads it. An empty paragraph
    // gives an empty string and so still counts.
    static QJsonArray docxParagraphs(const QString& path) {
        return readJson(RunPython("import docx, json, sys\n"
                                  "print(json.dumps([p.text for p in docx.Document(sys.argv[1]).paragraphs]))",
                                  {path}))
            .array();
    }

    // The sheet names and every cell that holds a value, as "A1=value".
    static QJsonObject xlsxCells(const QString& path) {
        // Cells without a value are left out, so a blank line shows as a gap in the coordinates:
        // "a", blank, "c" reads back as A1 and A3. The cells come row by row.
        return readJson(RunPython("import openpyxl, json, sys\n"
                                  "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                  "cells = [c.coordinate + '=' + str(c.value) for s in wb.worksheets\n"
                                  "         for row in s.iter_rows() for c in row if c.value is not None]\n"
                                  "print(json.dumps({'sheets': wb.sheetnames, 'cells': cells}))",
                                  {path}))
            .object();
    }

    // Number of the next folder for plainFile(). It goes on counting across the tests, so no
    // folder is used twice.
    int m_folders = 0;

private slots:
    void initTestCase() {
        // A failure in initTestCase() keeps Qt Test from running the other tests, which could not
        // create their files without this folder.
        QVERIFY(m_dir.isValid());
        // A value inherited from the environment would make conversions fail as if the application
        // were missing, which is what applicationMissing() sets the variable for.
        qunsetenv(office::kNoServersVariable);
    }
    // Qt Test calls init() before every data row, so the macro applies to one row at a time and
    // not to a whole test function.
    void init() { SKIP_SLOW_ROW(); }

    void wordCallSequence_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QList<int>>("failAt");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error");
        // The backslashes are doubled because describe() writes the line ends as visible
        // characters.
        const QString text = "one\\r\\ntwo\\r\\n";
        // 12 is the format number expected for .docx and 0 the one for .doc; the capital letters
        // of "a.DOC" must not change the choice.
        const QStringList docx = wordCalls(text, 12);
        QTest::newRow("docx") << "a.docx" << QList<int>{} << docx << "";
        QTest::newRow("doc, capitals") << "a.DOC" << QList<int>{} << wordCalls(text, 0) << "";
        // The expected calls are cut from the full sequence. A failure before SaveAs must skip the
        // steps in between but still reach Quit, as otherwise the application would be left
        // running.
        QTest::newRow("Visible fails: only Quit follows")
            << "a.docx" << QList<int>{0} << take(docx, {0, 8}) << "Call 0 failed.";
        QTest::newRow("Text fails: alerts untouched, Quit")
            << "a.docx" << QList<int>{4} << take(docx, {0, 1, 2, 3, 4, 8}) << "Call 4 failed.";
        QTest::newRow("SaveAs fails: alerts restored, Quit") << "a.docx" << QList<int>{6} << docx << "Call 6 failed.";
        // Both failures happen, and the sequence still runs to Quit, but the message must be that
        // of the save: a second failure during the clean-up must not hide the first.
        QTest::newRow("SaveAs and the restore fail: the first failure is told")
            << "a.docx" << QList<int>{6, 7} << docx << "Call 6 failed.";
        QTest::newRow("restore fails after a good save") << "a.docx" << QList<int>{7} << docx << "Call 7 failed.";
        QTest::newRow("Quit fails after a good save") << "a.docx" << QList<int>{8} << docx << "Call 8 failed.";
    }
    // Runs one conversion against the recorder and compares three things: the message told, the
    // calls in their order, and the text, which must be as it was because the recorder saves no
    // document.
    void wordCallSequence() {
        QFETCH(QString, name);
        QFETCH(QList<int>, failAt);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);
        const QString path = plainFile(name, "one\r\ntwo");
        auto log = std::make_shared<CallLog>(CallLog{{}, failAt, path});
        // The registration is a local object and has to exist while convert() runs, since the
        // conversion asks for the application by this name. The root object is called "app", the
        // prefix used in the expected entries.
        const office::ServerRegistration server(
            "Word.Application", [&](ConversionContext&) { return std::make_shared<RecordingObject>(log, "app"); });
        QCOMPARE(convert(path), error);
        QCOMPARE(log->calls, calls);
        QCOMPARE(ReadAll(path), QByteArray("one\r\ntwo")); // the recorder writes nothing
    }

    void excelCallSequence_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("failAt");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error");
        const QByteArray three = "a\r\nb\r\nc\r\n";
        const QStringList xlsx = excelCalls({"a", "b", "c"}, 51);
        QTest::newRow("xlsx, three lines") << "a.xlsx" << three << QList<int>{} << xlsx << "";
        QTest::newRow("xls") << "a.xls" << three << QList<int>{} << excelCalls({"a", "b", "c"}, 56) << "";
        // With no lines there is nothing between ActiveSheet and SaveAs, yet the workbook is still
        // saved.
        QTest::newRow("empty text: no cells") << "a.xlsx" << QByteArray() << QList<int>{} << excelCalls({}, 51) << "";
        QTest::newRow("Workbooks fails: only Quit follows")
            << "a.xlsx" << three << QList<int>{2} << take(xlsx, {0, 1, 2, 14}) << "Call 2 failed.";
        // Call 8 is the value of the second line. The calls made up to then, 0 to 8, stay in the
        // log and only Quit (14 in the full sequence) follows; Close and the alerts are skipped.
        QTest::newRow("second value fails: workbook left open, alerts off, Quit")
            << "a.xlsx" << three << QList<int>{8} << take(xlsx, {0, 1, 2, 3, 4, 5, 6, 7, 8, 14}) << "Call 8 failed.";
        QTest::newRow("SaveAs fails: Close, alerts on, Quit")
            << "a.xlsx" << three << QList<int>{11} << xlsx << "Call 11 failed.";
        QTest::newRow("SaveAs and Close fail: the first failure is told")
            << "a.xlsx" << three << QList<int>{11, 12} << xlsx << "Call 11 failed.";
        // Unlike a failure while the cells are filled, one in Close comes after the save, and the
        // alerts are still turned back on before Quit.
        QTest::newRow("Close fails after a good save: the rest still runs")
            << "a.xlsx" << three << QList<int>{12} << xlsx << "Call 12 failed.";
    }
    // The counterpart of wordCallSequence() with the text as a column, because here the number of
    // calls depends on the number of lines.
    void excelCallSequence() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, failAt);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);
        const QString path = plainFile(name, text);
        auto log = std::make_shared<CallLog>(CallLog{{}, failAt, path});
        const office::ServerRegistration server(
            "Excel.Application", [&](ConversionContext&) { return std::make_shared<RecordingObject>(log, "app"); });
        QCOMPARE(convert(path), error);
        QCOMPARE(log->calls, calls);
    }

    // Without the application the file keeps its plain text and nothing else appears.
    void applicationMissing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        // The message is the same whether the server is switched off, throws or gives nothing, so
        // the text "The server crashed." does not appear in it.
        const QString word = "Error: Microsoft Word could not be started.";
        const QString excel = "Error: Microsoft Excel could not be started.";
        QTest::newRow("doc, empty registry") << "a.doc"
                                             << "switch" << word;
        QTest::newRow("docx, empty registry") << "a.docx"
                                              << "switch" << word;
        QTest::newRow("xls, empty registry") << "a.xls"
                                             << "switch" << excel;
        QTest::newRow("xlsx, empty registry") << "a.xlsx"
                                              << "switch" << excel;
        QTest::newRow("docx, server fails to start") << "a.docx"
                                                     << "throws" << word;
        QTest::newRow("xlsx, server gives nothing") << "a.xlsx"
                                                    << "null" << excel;
    }
    // Brings about one of three ways for the application to be missing and checks that the message
    // names the right application, and that the plain text remains as the only file in the folder.
    void applicationMissing() {
        QFETCH(QString, name);
        QFETCH(QString, how);
        QFETCH(QString, error);
        const QString path = plainFile(name, "plain\r\ntext");
        // ".doc" is also the start of ".docx", so one test covers both Word formats.
        const std::string progId = name.contains(".doc") ? "Word.Application" : "Excel.Application";
        const office::ServerRegistration server(progId, [&](ConversionContext&) -> office::DispatchPtr {
            if (how == "throws")
                throw Error("The server crashed.");
            return nullptr;
        });
        if (how == "switch")
            qputenv(office::kNoServersVariable, "1");
        const QString result = convert(path);
        // Cleared before the comparisons, because a failed QCOMPARE returns from the function at
        // once and would leave the variable set for the tests that follow.
        qunsetenv(office::kNoServersVariable);
        QCOMPARE(result, error);
        QCOMPARE(ReadAll(path), QByteArray("plain\r\ntext"));
        QCOMPARE(FileNames(QFileInfo(path).path()), QStringList{name});
    }

    void wordDocument_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("paragraphs");
        // An empty text still gives one empty paragraph, whereas a workbook made from it has no
        // cells at all.
        QTest::newRow("empty text: an empty document") << QByteArray() << QStringList{""};
        QTest::newRow("three lines") << QByteArray("one\r\ntwo\r\nthree") << QStringList{"one", "two", "three"};
        // A lone CR, a lone LF and the pair CR LF each end one line. "a\rb\n\nc\r\n" is therefore
        // a, b, a blank line and c, and the final CR LF does not open a fifth paragraph.
        QTest::newRow("every line break; blank lines kept; no paragraph after the last break")
            << QByteArray("a\rb\n\nc\r\n") << QStringList{"a", "b", "", "c"};
        QTest::newRow("char mode: one line longer than a read piece")
            << QByteArray(2500000, 'A') << QStringList{QString(2500000, 'A')};
        // The bytes are Windows-1252: 0xE9 is é, 0x80 is €, 0xFC is ü and 0x9C is œ.
        QTest::newRow("code page characters") << QByteArray("caf\xe9 \x80 \xfc\x9c") << QStringList{"café € üœ"};
        QTest::newRow("markup is text") << QByteArray("<w:p>&amp;\"'</w:t>") << QStringList{"<w:p>&amp;\"'</w:t>"};
        // The literal is split because a hex escape would take a following "c" or "d" as one more
        // digit, and the length of 11 is given because the text contains a NUL. The tab survives,
        // 0x0B and 0x0C read back as line breaks within the paragraph, and the others become the
        // visible symbol at U+2400 plus their code, so 0x1F becomes U+241F.
        QTest::newRow("control characters") << QByteArray("a\tb\x0b"
                                                          "c\x0c"
                                                          "d\x01\x1f\0e",
                                                          11)
                                            << QStringList{"a\tb\nc\nd\u2401\u241f\u2400e"};
    }
    // Converts with the real server, then reads the document with python-docx. The folder listing
    // shows that the document took the place of the text and that nothing else was left behind.
    void wordDocument() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, paragraphs);
        const QString path = plainFile("doc.docx", text);
        QCOMPARE(convert(path), QString());
        // Both sides are turned into lists of QVariant so that QCOMPARE gets the same type twice.
        QCOMPARE(docxParagraphs(path).toVariantList(), QVariant(paragraphs).toList());
        QCOMPARE(FileNames(QFileInfo(path).path()), QStringList{"doc.docx"});
    }

    // A reader that finds a paragraph only by what follows "<w:p" (an element or an attribute):
    // every paragraph, an empty one too, has its properties element.
    void wordParagraphsForSimpleReaders() {
        const QString path = plainFile("simple.docx", "one\r\n\r\nthree\r\n");
        QCOMPARE(convert(path), QString());
        // The "-" sends the text to standard output instead of to a file.
        const ProcessResult docx2txt = Run("docx2txt", {path, "-"});
        QCOMPARE(docx2txt.exitCode, 0);
        QCOMPARE(docx2txt.out, QByteArray("one\n\nthree\n"));
    }

    void excelWorkbook_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("empty text: a sheet without values") << QByteArray() << QStringList{};
        QTest::newRow("three lines") << QByteArray("one\r\ntwo\r\nthree\r\n")
                                     << QStringList{"A1=one", "A2=two", "A3=three"};
        QTest::newRow("a blank line leaves its cell empty") << QByteArray("a\n\nc") << QStringList{"A1=a", "A3=c"};
        QTest::newRow("char mode") << QByteArray(1000, 'A') << QStringList{"A1=" + QString(1000, 'A')};
        QTest::newRow("code page characters") << QByteArray("caf\xe9 \x80") << QStringList{"A1=café €"};
        // The length of 11 again keeps the NUL and the "!" after it in the text. The NUL reads
        // back as the symbol U+2400, the markup as plain characters.
        QTest::newRow("markup, tab and NUL") << QByteArray("<c>&amp;\t\0!", 11) << QStringList{"A1=<c>&amp;\t\u2400!"};
    }
    void excelWorkbook() {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, cells);
        const QString path = plainFile("book.xlsx", text);
        QCOMPARE(convert(path), QString());
        const QJsonObject read = xlsxCells(path);
        // The text goes into a single sheet with this name, also when there are no lines.
        QCOMPARE(read["sheets"].toArray().toVariantList(), QVariantList{"Sheet1"});
        QCOMPARE(read["cells"].toArray().toVariantList(), QVariant(cells).toList());
        QCOMPARE(FileNames(QFileInfo(path).path()), QStringList{"book.xlsx"});
    }

    // The format reads "_xHHHH_" as one character: control characters are written so, and a text
    // that holds such a sequence itself has its underscore escaped. openpyxl leaves these sequences
    // as they are, so the sheet's XML is read directly.
    void excelCharacterEscapes() {
        // Four lines. An underscore is escaped as "_x005F_" only where it starts a full sequence:
        // "_x12_" has too few digits, "_x004g_" a wrong digit and "_X0041_" a capital X, so they
        // stay. In "_x0041_x0042_" the middle underscore ends one sequence and starts the next, so
        // it is escaped as well, giving "_x005F_x0041_x005F_x0042_".
        const QString path =
            plainFile("escapes.xlsx", "_x0041_\r\n\x01_x12_\r\n_x004g_ _X0041_ __x0041__\r\n_x0041_x0042_");
        QCOMPARE(convert(path), QString());
        const ProcessResult r = RunPython("import zipfile, re, sys\n"
                                          "xml = zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml')\n"
                                          "print('|'.join(re.findall(r'<t[^>]*>([^<]*)</t>', xml.decode())))",
                                          {path});
        QCOMPARE(r.out.trimmed(),
                 QByteArray("_x005F_x0041_|_x0001__x12_|_x004g_ _X0041_ __x005F_x0041__|_x005F_x0041_x005F_x0042_"));
    }

    // A cell holds 32,767 characters, counted as the application counts them, not bytes.
    void excelCellLimit_data() {
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<int>("count");
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<bool>("fits");
        // The count is in UTF-16 units. 32,767 letters é are 65,534 bytes in UTF-8 and still fit,
        // while 16,384 characters beyond the BMP take two units each, 32,768 in all, which is one
        // too many.
        QTest::newRow("32,767") << QByteArray("x") << 32767 << 1252u << true;
        QTest::newRow("32,768") << QByteArray("x") << 32768 << 1252u << false;
        QTest::newRow("32,767 two-byte UTF-8 characters") << QByteArray("\xc3\xa9") << 32767 << 65001u << true;
        QTest::newRow("32,768 two-byte UTF-8 characters") << QByteArray("\xc3\xa9") << 32768 << 65001u << false;
        QTest::newRow("16,384 characters beyond the BMP") << QByteArray("\xf0\x9f\x98\x80") << 16384 << 65001u << false;
    }
    // The long line is the second one, so a refusal has to name cell A2. The test goes through
    // ConvertPlainFile() because it needs a codec of its own, which convert() cannot take.
    void excelCellLimit() {
        QFETCH(QByteArray, character);
        QFETCH(int, count);
        QFETCH(unsigned, codePage);
        QFETCH(bool, fits);
        const AnsiCodec codec(codePage);
        // The text begins with the byte order mark of its code page, if that has one.
        const QByteArray text = QByteArray(codec.byteOrderMark().data(), qsizetype(codec.byteOrderMark().size())) +
                                "first\r\n" + character.repeated(count);
        const QString path = plainFile("limit.xlsx", text);
        const QString error = ConvertPlainFile(
            path, [](LineSource& lines, const std::filesystem::path& p) { ConvertLines(lines, p); }, codec);
        if (fits) {
            QCOMPARE(error, QString());
            const QJsonArray cells = xlsxCells(path)["cells"].toArray();
            QCOMPARE(cells.size(), 2);
            // Decoding as UTF-8 suits every row here: the characters are either UTF-8 already or a
            // plain ASCII "x".
            QCOMPARE(cells[1].toString(), "A2=" + QString::fromUtf8(character.repeated(count)));
        } else {
            QVERIFY2(error.contains("Cell A2") && error.contains("at most 32,767 characters"), qPrintable(error));
            // A refused text must still be in the file byte for byte, byte order mark included.
            QCOMPARE(ReadAll(path), text);
        }
        QCOMPARE(FileNames(QFileInfo(path).path()), QStringList{"limit.xlsx"});
    }

    // A sheet has 1,048,576 rows: a line more that holds something is refused, not cut; empty
    // lines past the last row lose nothing. A workbook of the older format, of 65,536 rows, names
    // its own limit, however far past it the text goes.
    void excelRowLimit_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("counts"); // rows, last row, cells; empty when refused
        QTest::addColumn<QString>("error");
        // One value in each row of the sheet, so that a single "x" after it is the first value
        // that no longer fits.
        const QByteArray full = QByteArray("x\r\n").repeated(1048576);
        const QString past = " is past the end of the sheet: a sheet has at most 1,048,576 rows.";
        QTest::newRow("1,048,576 lines") << "rows.xlsx" << full << QByteArray("1048576 1048576 1048576") << QString();
        QTest::newRow("1,048,577 lines") << "rows.xlsx" << full + "x" << QByteArray() << "Row 1,048,577" + past;
        // Only the first line holds something, so the sheet has one row and one cell although the
        // text has far more lines than a sheet has rows.
        QTest::newRow("empty lines past the last row")
            << "rows.xlsx"
            << "x\r\n" + QByteArray("\r\n").repeated(1048600) << QByteArray("1 1 1") << QString();
        QTest::newRow("a value after empty lines past the last row")
            << "rows.xlsx"
            << "x\r\n" + QByteArray("\n").repeated(1048577) + "y" << QByteArray() << "Row 1,048,579" + past;
        const QString older =
            "An Excel 97-2003 worksheet holds at most 65,536 rows; line %1 of the text holds a value.";
        QTest::newRow(".xls, 1,048,577 lines") << "rows.xls" << full + "x" << QByteArray() << older.arg("65,537");
        QTest::newRow(".xls, a value only past the end of either")
            << "rows.xls"
            << "x\r\n" + QByteArray("\n").repeated(1048577) + "y" << QByteArray() << older.arg("1,048,579");
    }
    // An empty error column means that the conversion must succeed and the counts are checked;
    // otherwise the message must end with the error and the text must be untouched.
    void excelRowLimit() {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, counts);
        QFETCH(QString, error);
        const QString path = plainFile(name, text);
        const QString result = convert(path);
        if (error.isEmpty()) {
            // The script prints the number of rows, the number of the last row and the number of
            // cells. A failed integrity check of the archive ends it without output, and the
            // comparison then fails.
            QCOMPARE(result, QString());
            // Too many rows for a quick read through openpyxl: count them in the sheet's XML.
            const ProcessResult r = RunPython("import zipfile, sys\n"
                                              "z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                                              "xml = z.read('xl/worksheets/sheet1.xml')\n"
                                              "last = xml[xml.rindex(b'<row r=\"'):].split(b'\"')[1].decode()\n"
                                              "print(xml.count(b'<row '), last, xml.count(b'<c '))",
                                              {path});
            QCOMPARE(r.out.trimmed(), counts);
        } else {
            QVERIFY2(result.endsWith(error), qPrintable(result));
            QCOMPARE(ReadAll(path), text);
        }
        QCOMPARE(FileNames(QFileInfo(path).path()), QStringList{name});
    }

    // Cells set in any order, and set again, through the server itself: the sheet keeps the last
    // value of each cell, also where values set line after line are stored as one stretch of text.
    void excelCellsInAnyOrder() {
        const QString path = plainFile("order.xlsx", "one\r\ntwo\r\n\r\nfour\rfive\n");
        LineSource lines(ToPath(path));
        // Starts with one unused element so that line[1] is the first line of the text, in step
        // with the rows of the sheet, which also count from 1.
        std::vector<std::string_view> line(1);
        // Each view is kept and used after the source has read on, so the test depends on earlier
        // lines staying valid. The call that finds no further line still adds an element, which is
        // not used.
        while (lines.next(line.emplace_back())) {
        }
        // From here the test plays the part of the converter and makes the calls itself, which
        // lets it set cells in an order that a conversion from top to bottom never uses.
        ConversionContext context(ToPath(path));
        const office::DispatchPtr app = office::CreateAutomationObject("Excel.Application", context);
        const office::DispatchPtr book = app->get("Workbooks").toObject()->get("Add").toObject();
        const office::DispatchPtr sheet = book->get("ActiveSheet").toObject();
        // Puts a line of the text, given by its number from 1, into column A of the row.
        const auto put = [&](int row, int lineNumber) {
            sheet->get("Cells", {Variant(row), Variant(1)})
                .toObject()
                ->set("Value", office::CodePageText{line[std::size_t(lineNumber)], &lines});
        };
        // Sets rows 1 to 4 to one, two, blank and four: the plain case, with each line following
        // the one before it in the text.
        for (int row = 1; row <= 4; ++row)
            put(row, row);
        put(2, 5); // inside the lines set one after the other
        put(5, 1);
        put(6, 2); // the line after the one above it, once more
        put(8, 4);
        put(7, 5); // before the last one
        put(4, 3); // empties a cell
        // A variable, because byRef() refers to an existing integer.
        int format = 51;
        book->call("SaveAs", {Variant(path.toStdString()), Variant::byRef(format)});
        QCOMPARE(xlsxCells(path)["cells"].toArray().toVariantList(),
                 (QVariantList{"A1=one", "A2=five", "A5=one", "A6=two", "A7=five", "A8=four"}));
    }

    // A save that fails on a full disk reports it and leaves the plain text, and no temporary file.
    // The 97-2003 formats are written by the same servers' SaveAs; their own tests cover the files in depth.
    void binaryFormatsThroughTheServers() {
        const QString doc = plainFile("a.doc", "one\r\ncaf\xe9\r\nthree");
        QCOMPARE(convert(doc), QString());
        // A width of 0 keeps antiword from wrapping lines, and the mapping file makes it write
        // UTF-8, so each paragraph comes out as one line.
        const ProcessResult antiword = Run("antiword", {"-w", "0", "-m", "UTF-8.txt", doc});
        QCOMPARE(antiword.exitCode, 0);
        QCOMPARE(QString::fromUtf8(antiword.out).trimmed().split('\n'), (QStringList{"one", "café", "three"}));

        // The capital extension must lead to the same format as ".xls".
        const QString xls = plainFile("b.XLS", "one\r\ncaf\xe9\r\nthree");
        QCOMPARE(convert(xls), QString());
        // Joins the first column of all rows and adds the number of columns: the expected "1" at
        // the end shows that nothing was written beside column A.
        const ProcessResult read = RunPython("import sys, xlrd\n"
                                             "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                             "print('|'.join(s.cell_value(r, 0) for r in range(s.nrows)), s.ncols)",
                                             {xls});
        QCOMPARE(read.exitCode, 0);
        QCOMPARE(QString::fromUtf8(read.out).trimmed(), QString("one|café|three 1"));
    }

    // Stopping the run (Ctrl-C) while a converter reads the text: the stop is passed on as such,
    // after the clean-up, and the file keeps its plain text.
    void cancelledWhileReading_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("docx, while saving") << "stop.docx";
        QTest::newRow("xlsx, while filling the cells") << "stop.xlsx";
    }
    // Calls ConvertLines() directly on a source that was given the stop flag, and requires the
    // exception type Cancelled itself to come out: a stop turned into an ordinary error would not
    // pass.
    void cancelledWhileReading() {
        QFETCH(QString, name);
        const QString path = plainFile(name, "one\r\ntwo\r\n");
        // Already set, so the stop is in force from the beginning of the conversion. It is
        // declared before the source, which holds a pointer to it and must not outlive it.
        const std::atomic<bool> stop{true};
        LineSource lines(ToPath(path), &stop);
        QVERIFY_THROWS_EXCEPTION(Cancelled, ConvertLines(lines, ToPath(path)));
        QCOMPARE(ReadAll(path), QByteArray("one\r\ntwo\r\n"));
        QCOMPARE(FileNames(QFileInfo(path).path()), QStringList{name});
    }

    // Another program cutting the text short while a converter reads it from its memory map fails
    // that conversion with an error that says so, instead of ending the process, and the file keeps
    // what is left of its text: no document takes its place.
    void textCutShortWhileReading_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("doc") << "cut.doc";
        QTest::newRow("xls") << "cut.xls";
        QTest::newRow("xlsx") << "cut.xlsx";
    }
    // Uses the progress callback as the moment to cut the file, so that the cut falls in the
    // middle of the conversion without a second thread or process.
    void textCutShortWhileReading() {
        QFETCH(QString, name);
        // 60,000 lines of 500 characters: past the first report of progress, within a sheet's limits.
        const QByteArray line = QByteArray(500, 'x') + "\r\n";
        // Creates the folder and an empty file; the real text is written next through a
        // platform::File.
        const QString path = plainFile(name, {});
        // As a run converts the text it wrote: through the file it holds.
        platform::File file = platform::File::create(ToPath(path), platform::File::Mode::Replace);
        // 60,000 lines of 502 bytes are 30,120,000 bytes, and the row count stays below the 65,536
        // rows of an .xls sheet.
        file.write(line.repeated(60000).toStdString());
        file.close();
        bool cut = false;
        const QString error = ErrorOf([&] {
            ConvertTextFile(*ConvertedFormat(name.toStdString(), ConversionSwitches{}), file, ConvertOptions{}, nullptr,
                            [&](std::uint64_t done, std::uint64_t) {
                                // Waits for a report with some progress, so that reading has
                                // begun, and cuts once: exchange() returns the old value, and
                                // later reports find it true. The file is shortened in place and
                                // not replaced, so the converter's own view of it is hit. A failed
                                // QVERIFY leaves only the lambda here.
                                if (done > 0 && !std::exchange(cut, true))
                                    QVERIFY(QFile::resize(path, 4096));
                            });
        });
        // Without this check, a conversion that never reported progress would not be recognised as
        // a test that had not cut anything.
        QVERIFY(cut);
        QCOMPARE(error, "Cannot read file \"" + path +
                            "\". The text changed while it was being converted: another program cut it short");
        // What remains is exactly the first 4096 bytes of the text, neither a document nor a
        // partly written one.
        QCOMPARE(ReadAll(path), line.repeated(60000).left(4096));
        QCOMPARE(FileNames(QFileInfo(path).path()), QStringList{name});
    }

    // Rows written as repeats of the row before them, among data written as usual: every kind of
    // stretch (past 258 bytes, too short for a back-reference, running on into the next row), rows
    // of another length and the compressor taking over and back read back as written.
    void zipRepeatingRows() {
        const QString path = m_dir.filePath("rows.zip");
        QByteArray expected;
        {
            BufferedWriter out(platform::File::create(ToPath(path), platform::File::Mode::CreateNew));
            ZipWriter zip(out, 1);
            zip.beginEntry("rows.xml");
            std::string previous;
            // Writes a row either way and adds it to the expected bytes, then remembers it. The
            // previous row must be the one written just before, by either method, so it is updated
            // only after the write.
            const auto put = [&](const std::string& row, bool repeating) {
                if (repeating)
                    zip.writeRepeating(row, previous);
                else
                    zip.write(row);
                expected += QByteArray::fromStdString(row);
                previous = row;
            };
            put("<rows>", false);
            for (int i = 0; i < 3000; ++i) {
                const std::string number = std::to_string(i);
                // The filler changes every ten rows: 600 characters for rows 0 to 9, 9 for rows 10
                // to 29, 600 again from row 30. Row 30 is thus 591 bytes longer than row 29, which
                // tests a row compared with one of another length.
                std::string row =
                    "<row r=\"" + number + "\">" + std::string(std::size_t(i / 10 % 3 == 0 ? 600 : 9), 'x');
                row += i % 5 == 0 ? "ab" + number : "a" + number + "b"; // stretches of 1 and 2 bytes
                // Rows 50, 150, 250 and so on are written as ordinary data, so the writer has to
                // switch to the compressor and back again and again.
                put(row + "</row>", i % 100 != 50);
            }
            // A deflate back-reference covers 3 to 258 bytes. The two rows differ in their first
            // and last letters and share exactly this many bytes in between, so after one full
            // reference 0, 1, 2 or 3 bytes remain, and 1 or 2 are too short for another.
            for (const std::size_t same : {258, 259, 260, 261}) { // the longest back-reference, and just past it
                put("p" + std::string(same, 'x') + "q", false);
                put("r" + std::string(same, 'x') + "s", true);
            }
            // The second row repeats bytes 20,001 positions back, within the 32,768 that deflate
            // can reach.
            put(std::string(20000, 'y') + "z", false); // a row at a long distance
            put(std::string(20000, 'y') + "q", true);
            zip.endEntry();
            // An entry after the long one shows that the writer carries on correctly once a
            // repeating entry has ended.
            zip.addEntry("after.txt", "after");
            zip.finish();
            out.close();
        }
        WriteAll(path + ".expected", expected);
        const ProcessResult r = RunPython("import zipfile, sys\n"
                                          "z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                                          "print(z.read('rows.xml') == open(sys.argv[2], 'rb').read(), "
                                          "z.read('after.txt').decode())",
                                          {path, path + ".expected"});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, QByteArray("True after\n"));
    }

    // An archive of more entries than the end record counts keeps every entry's record: names that
    // share all, part or none of the name before them, sizes of one and more bytes to count, stored
    // and deflated entries side by side. Its bytes are those it has always had.
    void zipManyEntries() {
        const QString path = m_dir.filePath("many.zip");
        QStringList expected;
        {
            // Fixes the time written into the archive, as the bytes would otherwise differ from
            // run to run and could not be compared with a hash.
            qputenv("SOURCE_DATE_EPOCH", "1700000000");
            BufferedWriter out(platform::File::create(ToPath(path), platform::File::Mode::CreateNew));
            ZipWriter zip(out, 1);
            zip.addStoredEntry("mimetype", "application/x-test");
            zip.beginEntry("ppt/presentation.xml", true); // allows the Zip64 end records
            zip.write("<p/>");
            zip.endEntry();
            for (int i = 0; i < 70000; ++i) {
                const std::string n = std::to_string(i);
                for (const std::string& name :
                     {"ppt/slides/slide" + n + ".xml", "ppt/slides/_rels/slide" + n + ".xml.rels",
                      "ppt/slides/_rels/slide" + n + ".xml"}) {
                    // The third name, a slide file inside "_rels", is kept only for every seventh
                    // i, so the name before an entry varies. That gives 140,000 entries from the
                    // first two names and 10,000 from the third.
                    if (i % 7 != 0 && name.back() == 'l' && name.find("_rels") != std::string::npos)
                        continue;
                    // The size runs from 0 to 299 and the letter changes with i: entry 301 holds a
                    // single "p".
                    zip.addEntry(name, std::string(std::size_t(i % 300), char('a' + i % 26)));
                    expected << QString::fromStdString(name) + ' ' + QString::number(i % 300);
                }
            }
            // The bytes C3 BC are "ü" in UTF-8, and the script expects the name back as that
            // character.
            zip.addEntry("\xc3\xbc/b", "");
            zip.finish();
            out.close();
            qunsetenv("SOURCE_DATE_EPOCH");
        }
        // Joined without a line break at the end, so that splitting it in Python gives exactly one
        // item for each entry.
        WriteAll(path + ".entries", expected.join('\n').toUtf8());
        // Checks the names at both ends and the name and size of the 150,000 entries between them.
        // The total of 150,003 adds the mimetype, the presentation and the last entry, and is more
        // than the 65,535 that the plain end record can count. The hash covers the whole archive,
        // so any change to the order, the headers or the compressed bytes fails here.
        const ProcessResult r =
            RunPython("import hashlib, zipfile, sys\n"
                      "z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                      "names = z.namelist()\n"
                      "assert names[:2] == ['mimetype', 'ppt/presentation.xml'] and names[-1] == '\\xfc/b', names[-1]\n"
                      "entries = ['%s %d' % (i.filename, i.file_size) for i in z.infolist()[2:-1]]\n"
                      "assert entries == open(sys.argv[2]).read().split('\\n')\n"
                      "print(len(names), hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())",
                      {path, path + ".entries"});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.out, QByteArray("150003 4accf13af71a09a7f6d550ba494ac8562de03a686e2b315af4a0efe79ec4844d\n"));
    }

    // Entries that may pass 4 GiB carry Zip64 headers; a reader must take both kinds side by side.
    // Each local header holds the entry's CRC and sizes (no data descriptor follows the data).
    void zipEntriesOfBothKinds() {
        const QString path = m_dir.filePath("both.zip");
        {
            BufferedWriter out(platform::File::create(ToPath(path), platform::File::Mode::CreateNew));
            ZipWriter zip(out);
            zip.addEntry("small.txt", "small entry");
            // The flag asks for Zip64 headers although the entry is small, so both kinds of header
            // are tested without writing 4 GiB.
            zip.beginEntry("large.txt", true);
            for (int i = 0; i < 1000; ++i)
                zip.write("a line of the large entry\n");
            zip.endEntry();
            zip.addEntry("empty.txt", "");
            zip.finish();
            out.close();
        }
        // Reads each local header directly, since zipfile takes the sizes from the central
        // directory. When there is an extra field, the sizes come from it as two 64-bit numbers,
        // uncompressed first. The flags must be exactly 0x800, the mark for UTF-8 names; a data
        // descriptor would set another bit.
        const ProcessResult r =
            RunPython("import struct, zipfile, sys\n"
                      "z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                      "print([(i.filename, len(z.read(i))) for i in z.infolist()])\n"
                      "raw = open(sys.argv[1], 'rb').read()\n"
                      "for i in z.infolist():\n"
                      "    h = struct.unpack_from('<IHHHHHIIIHH', raw, i.header_offset)\n"
                      "    sizes = (h[8], h[7])\n"
                      "    if h[10]:\n"
                      "        sizes = struct.unpack_from('<HHQQ', raw, i.header_offset + 30 + h[9])[2:]\n"
                      "    assert (h[2], h[6]) + sizes == (0x800, i.CRC, i.file_size, i.compress_size), (h, i)\n"
                      "print(z.read('small.txt').decode(), z.read('large.txt').count(b'\\n'))",
                      {path});
        QCOMPARE(r.err, QByteArray());
        // The large entry is 1,000 lines of 26 bytes, hence 26,000.
        QCOMPARE(r.out, QByteArray("[('small.txt', 11), ('large.txt', 26000), ('empty.txt', 0)]\n"
                                   "small entry 1000\n"));
    }
};

// Provides a main() that runs the private slots as tests with a QCoreApplication, so no display is
// needed. The .moc file has to be included here because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestOfficeConversion)
#include "TestOfficeConversion.moc"
