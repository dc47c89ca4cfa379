// The Word 97-2003 and Excel 97-2003 writers, checked with independent readers: olefile for the
// container, antiword and catdoc for the document's text, xlrd for the workbook's cells, and a few
// lines of Python that walk the document's piece table and paragraph pages.
#include "Error.h"
#include "TestSupport.h"
#include "content/LineSource.h"
#include "content/office/NativeFormats.h"
#include "content/office/OpenXmlFormats.h"
#include "text/Ansi.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

// Lists the streams, checks that the file is whole sectors and of Word's class, finds the piece table through the file
// information block and checks every paragraph page against the text: each paragraph ends just
// after a paragraph mark, the pages follow each other and the bin table points at them.
// Prints the streams, "8-bit" or "16-bit", the paragraph count, and the index sectors.
const char* kDocStructure = R"(
import olefile, os, struct, sys
path = sys.argv[1]
assert os.path.getsize(path) % 512 == 0, 'not whole sectors'
ole = olefile.OleFileIO(path)
assert ole.root.clsid.upper() == '00020906-0000-0000-C000-000000000046', ole.root.clsid
print(','.join(sorted('/'.join(e) for e in ole.listdir())))
wd = ole.openstream('WordDocument').read()
tb = ole.openstream('1Table').read()
assert struct.unpack_from('<HH', wd, 0) == (0xA5EC, 0xC1)
assert struct.unpack_from('<H', wd, 10)[0] & 0x0200, 'not the 1Table stream'
def pair(i):
    return struct.unpack_from('<II', wd, 154 + 8 * i)
fc, lcb = pair(33)
clx = tb[fc:fc + lcb]
assert clx[0] == 2
cps = struct.unpack_from('<II', clx, 5)
piece = struct.unpack_from('<I', clx, 15)[0]
compressed = bool(piece & 0x40000000)
start = (piece & 0x3FFFFFFF) // 2 if compressed else piece
width = 1 if compressed else 2
ccp = struct.unpack_from('<I', wd, 76)[0]
assert cps == (0, ccp), (cps, ccp)
end = start + ccp * width
fc, lcb = pair(13)
n = (lcb - 4) // 8
fcs = struct.unpack_from('<%dI' % (n + 1), tb, fc)
pns = struct.unpack_from('<%dI' % n, tb, fc + 4 * (n + 1))
assert fcs[0] == start and fcs[-1] == end, (fcs[0], fcs[-1], start, end)
paragraphs = 0
for i, pn in enumerate(pns):
    page = wd[pn * 512:(pn + 1) * 512]
    count = page[511]
    assert 1 <= count <= 29
    ends = struct.unpack_from('<%dI' % (count + 1), page, 0)
    assert ends[0] == fcs[i] and ends[-1] == fcs[i + 1], (i, ends, fcs[i:i + 2])
    for e in ends[1:]:
        assert wd[e - width] == 0x0D and (width == 1 or wd[e - 1] == 0), 'paragraph without its mark'
    for k in range(count):
        bx = page[4 * (count + 1) + 13 * k]
        assert bx == 0 or page[2 * bx + 1] >= 1
    paragraphs += count
fc, lcb = pair(12)
chp = struct.unpack_from('<III', tb, fc)
page = wd[chp[2] * 512:(chp[2] + 1) * 512]
assert chp[:2] == (start, end) and struct.unpack_from('<II', page, 0) == (start, end) and page[511] == 1
print('8-bit' if compressed else '16-bit')
print(paragraphs)
print(ole.num_difat_sectors)
)";

// Compares column A of the only sheet with a JSON list of expected values ("" for an empty cell)
// and prints OK, or what differs. Also checks that the index of the shared strings (which xlrd does
// not read) points at the first string of each bucket.
const char* kXlsCells = R"(
import json, olefile, os, struct, sys, xlrd
path, expected = sys.argv[1], json.load(open(sys.argv[2], encoding='utf-8'))
assert os.path.getsize(path) % 512 == 0, 'not whole sectors'
ole = olefile.OleFileIO(path)
assert ole.listdir() == [['Workbook']] and ole.root.clsid.upper() == '00020820-0000-0000-C000-000000000046'
stream = ole.openstream('Workbook').read()
records, at = [], 0
while at + 4 <= len(stream):
    kind, size = struct.unpack_from('<HH', stream, at)
    records.append((kind, at, stream[at + 4:at + 4 + size]))
    at += 4 + size
    if kind == 0x000A and len([r for r in records if r[0] == 0x000A]) == 2:
        break
book = xlrd.open_workbook(path)
unique = list(dict.fromkeys(v for v in expected if v))  # each value once, in the order of first use
ext = next(data for kind, _, data in records if kind == 0x00FF)
per_bucket = struct.unpack_from('<H', ext, 0)[0]
for k in range((len(ext) - 2) // 8):
    ib, offset = struct.unpack_from('<IH', ext, 2 + 8 * k)
    record_start = next(pos for kind, pos, _ in records if pos <= ib < pos + 4 + len(_))
    assert ib - record_start == offset, ('bucket offset', k)
    assert struct.unpack_from('<H', stream, ib)[0] == len(unique[k * per_bucket].encode('utf-16-le')) // 2, ('bucket', k)
assert (len(ext) - 2) // 8 == (len(unique) + per_bucket - 1) // per_bucket

sheet = book.sheet_by_index(0)
assert book.nsheets == 1 and sheet.ncols <= 1, (book.nsheets, sheet.ncols)
values = sheet.col_values(0) if sheet.ncols else []
types = sheet.col_types(0) if sheet.ncols else []
while expected and expected[-1] == '':
    expected.pop()
if values != expected:
    bad = next((i for i, (a, b) in enumerate(zip(values, expected)) if a != b), min(len(values), len(expected)))
    print('rows', len(values), 'expected', len(expected), 'first difference at row', bad + 1)
elif any(t != (xlrd.XL_CELL_EMPTY if v == '' else xlrd.XL_CELL_TEXT) for v, t in zip(values, types)):
    print('a cell of the wrong type:', types)
else:
    print('OK')
)";

// Values as a sheet hands them to its writer: the value of row i + 1 is values[i]. A stop, when
// given, is called where the writer offers to stop.
class Column : public SheetColumn {
public:
    explicit Column(const std::vector<std::string_view>& values, std::function<void()> stop = {})
        : m_values(values), m_stop(std::move(stop)) {}
    bool next(std::uint32_t& row, std::string_view& value) override {
        if (m_next == m_values.size())
            return false;
        value = m_values[m_next++];
        row = std::uint32_t(m_next);
        return true;
    }
    std::uint64_t textBytes() const override {
        std::uint64_t n = 0;
        for (const std::string_view v : m_values)
            n += v.size();
        return n;
    }
    void checkStop() const override {
        if (m_stop)
            m_stop();
    }

private:
    const std::vector<std::string_view>& m_values;
    std::function<void()> m_stop;
    std::size_t m_next = 0;
};

void WriteXlsValues(const std::vector<std::string_view>& values, const AnsiCodec& codec,
                    const std::filesystem::path& path, const std::function<void(std::string_view)>& done = {}) {
    Column column(values);
    WriteExcel97Workbook(column, codec, path, ConversionContext{}, done);
}

QString Utf8Text(const QByteArray& lines) {
    QString s = QString::fromUtf8(lines);
    while (s.startsWith('\n'))
        s.remove(0, 1);
    while (s.endsWith('\n'))
        s.chop(1);
    return s;
}

} // namespace

class TestNativeFormats : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A plain file as the content writer leaves it, then replaced by the document, as in a run.
    QString writeDoc(const QString& name, const QByteArray& plain, unsigned codePage = 1252) {
        const QString path = m_dir.filePath(name);
        WriteAll(path, plain);
        const AnsiCodec codec(codePage);
        LineSource lines(ToPath(path), nullptr, codec);
        WriteWord97Document(lines, ToPath(path), ConversionContext{});
        return path;
    }

    QString writeXls(const QString& name, const std::vector<std::string>& values, unsigned codePage = 1252) {
        const QString path = m_dir.filePath(name);
        const std::vector<std::string_view> views(values.begin(), values.end());
        WriteXlsValues(views, AnsiCodec(codePage), ToPath(path));
        return path;
    }

    QByteArray checkXls(const QString& path, const QStringList& expected) {
        const QString json = path + ".json";
        WriteAll(json, QJsonDocument(QJsonArray::fromStringList(expected)).toJson());
        const ProcessResult r = RunPython(kXlsCells, {path, json});
        return r.out + r.err;
    }

    static std::vector<std::string> Split(const QByteArray& text) {
        std::vector<std::string> v;
        for (const QByteArray& line : text.split('\n'))
            v.push_back(line.toStdString());
        return v;
    }

private slots:
    void document_data() {
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<int>("paragraphs");
        QTest::newRow("empty text: one empty paragraph") << 1252u << QByteArray() << QString() << "8-bit" << 1;
        QTest::newRow("three lines") << 1252u << QByteArray("one\r\ntwo\r\nthree\r\n") << "one\ntwo\nthree"
                                     << "8-bit" << 3;
        QTest::newRow("every kind of line break, empty lines kept")
            << 1252u << QByteArray("a\n\nb\rc\r\n\r\nd") << "a\n\nb\nc\n\nd"
            << "8-bit" << 6;
        QTest::newRow("Latin-1 and curly quotes stay 8-bit")
            << 1252u << QByteArray("caf\xe9 \x93q\x94 \x85") << QString::fromUtf8("café “q” …") << "8-bit" << 1;
        QTest::newRow("the euro sign needs 16-bit")
            << 1252u << QByteArray("5 \x80\r\nx") << QString::fromUtf8("5 €\nx") << "16-bit" << 2;
        QTest::newRow("UTF-8 code page, Chinese") << 65001u
                                                  << QByteArray("\xEF\xBB\xBF"
                                                                "ab \xe4\xb8\xad\r\n\xc3\xa9")
                                                  << QString::fromUtf8("ab 中\né") << "16-bit" << 2;
        QTest::newRow("UTF-8 code page, Latin-1 only stays 8-bit")
            << 65001u << QByteArray("\xc3\xa9t\xc3\xa9") << QString::fromUtf8("été") << "8-bit" << 1;
        QTest::newRow("control characters: a tab, Word's own breaks, the others as their symbols")
            << 1252u
            << QByteArray("a\tb\x0b"
                          "c\x0c"
                          "d\x01\x07\x0e\x13\x14\x15\x1f\0e",
                          16)
            << QString::fromUtf8("a\tb\nc\nd␁␇␎␓␔␕␟␀e") << "16-bit" << 1;
        QTest::newRow("UTF-8 code page, control characters") << 65001u
                                                             << QByteArray("\x07\xc3\xa9\x0b"
                                                                           "\x14")
                                                             << QString::fromUtf8("␇é\n␔") << "16-bit" << 1;
        QTest::newRow("Cyrillic code page")
            << 1251u << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2") << QString::fromUtf8("Привет") << "16-bit" << 1;
    }
    void document() {
        QFETCH(unsigned, codePage);
        QFETCH(QByteArray, plain);
        QFETCH(QString, text);
        QFETCH(QString, piece);
        QFETCH(int, paragraphs);
        const QString path = writeDoc("document.doc", plain, codePage);

        const ProcessResult structure = RunPython(kDocStructure, {path});
        QVERIFY2(structure.exitCode == 0, structure.err.constData());
        const QList<QByteArray> facts = structure.out.trimmed().split('\n');
        QCOMPARE(facts.value(0), QByteArray("1Table,WordDocument"));
        QCOMPARE(QString(facts.value(1)), piece);
        QCOMPARE(facts.value(2).toInt(), paragraphs);

        const ProcessResult antiword = Run("antiword", {"-w", "0", "-m", "UTF-8.txt", path});
        QCOMPARE(antiword.exitCode, 0);
        QCOMPARE(Utf8Text(antiword.out), text);
        const ProcessResult catdoc = Run("catdoc", {"-w", "-d", "utf-8", path});
        QCOMPARE(catdoc.exitCode, 0);
        // catdoc leaves out empty paragraphs and shows a page break as a form feed.
        QCOMPARE(Utf8Text(catdoc.out).replace('\f', '\n'), QString(text).replace(QRegularExpression("\n+"), "\n"));
    }

    // Many paragraphs: a few thousand paragraph pages, and streams past what the header's 109
    // allocation-table slots cover, so the table has its own index sectors.
    void documentWithManyLines() {
        constexpr int kLines = 300000;
        QByteArray plain;
        QStringList expected;
        for (int i = 1; i <= kLines; ++i) {
            plain += "line " + QByteArray::number(i) + "\r\n";
            expected << "line " + QString::number(i);
        }
        const QString path = writeDoc("many.doc", plain);

        const ProcessResult structure = RunPython(kDocStructure, {path});
        QVERIFY2(structure.exitCode == 0, structure.err.constData());
        const QList<QByteArray> facts = structure.out.trimmed().split('\n');
        QCOMPARE(facts.value(2).toInt(), kLines);
        QVERIFY(facts.value(3).toInt() > 0);

        const ProcessResult antiword = Run("antiword", {"-w", "0", path});
        QCOMPARE(antiword.exitCode, 0);
        QCOMPARE(Utf8Text(antiword.out), expected.join('\n'));
    }

    // One line of several megabytes, as the Char mode makes it: one paragraph, read in pieces.
    void documentWithOneHugeLine() {
        const QByteArray plain(9 << 20, 'A');
        const QString path = writeDoc("huge.doc", plain);
        const ProcessResult structure = RunPython(kDocStructure, {path});
        QVERIFY2(structure.exitCode == 0, structure.err.constData());
        const QList<QByteArray> facts = structure.out.trimmed().split('\n');
        QCOMPARE(facts.value(2).toInt(), 1);
        QVERIFY(facts.value(3).toInt() > 0);
        // antiword, as catdoc cuts paragraphs of more than a few hundred kilobytes short.
        const ProcessResult antiword = Run("antiword", {"-w", "0", path});
        QCOMPARE(antiword.exitCode, 0);
        QCOMPARE(antiword.out.trimmed(), plain);
    }

    // A UTF-8 line longer than the pieces it is read in: characters straddle the pieces' seams.
    void documentWithALongUtf8Line() {
        QByteArray plain;
        for (int i = 0; i < 400000; ++i)
            plain += "\xe4\xb8\xad"; // three bytes a character, a million bytes a piece
        const QString path = writeDoc("long-utf8.doc", plain, 65001);
        const ProcessResult structure = RunPython(kDocStructure, {path});
        QVERIFY2(structure.exitCode == 0, structure.err.constData());
        QCOMPARE(structure.out.trimmed().split('\n').value(1), QByteArray("16-bit"));
        const ProcessResult antiword = Run("antiword", {"-w", "0", "-m", "UTF-8.txt", path});
        QCOMPARE(antiword.exitCode, 0);
        QCOMPARE(antiword.out.trimmed(), plain);
    }

    // The workbook writer offers to stop as it reads the values, and as it writes them lets go of the
    // text it is through with at least once per megabyte of output: the stretches it hands back follow
    // each other through the whole text, and a stop thrown from either leaves the plain text and
    // nothing else.
    void workbookOffersToStopAsItWrites() {
        QTemporaryDir dir;
        const QString path = dir.filePath("many.xls");
        std::string text; // 400 distinct lines of 10,000 characters: some 4 MB of shared strings
        for (int i = 0; i < 400; ++i)
            text += std::to_string(i) + std::string(10000, char('a' + i % 26)) + "\r\n";
        WriteAll(path, "plain text");
        std::vector<std::string_view> views;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\r', at);
            views.push_back(std::string_view(text).substr(at, end - at));
            at = end + 2;
        }
        std::vector<std::string_view> stretches;
        const auto record = [&](std::string_view done) { stretches.push_back(done); };
        // Values are looked up in copies of them up to 16 MiB of copies: the lines after that many
        // distinct values are read again from the text, and that is let go of as they are written.
        std::vector<std::string> distinct;
        for (int i = 0; i < 1500; ++i)
            distinct.push_back(std::to_string(i) + std::string(10000, 'v'));
        std::vector<std::string_view> twice(distinct.begin(), distinct.end());
        twice.insert(twice.end(), views.begin(), views.end());
        WriteXlsValues(twice, AnsiCodec(1252), ToPath(path), record);
        const qint64 size = QFileInfo(path).size();
        QVERIFY(size > 19'000'000);
        QVERIFY2(qint64(stretches.size()) >= size / (1 << 20), qPrintable(QString::number(stretches.size())));
        const char* first = nullptr;
        const char* expected = nullptr;
        for (const std::string_view s : stretches) {
            if (s.empty())
                continue;
            if (!first)
                first = expected = s.data();
            QCOMPARE(static_cast<const void*>(s.data()), static_cast<const void*>(expected));
            expected = s.data() + s.size();
        }
        // From a line of the text, a few hundred lines in, up to the end of the last value.
        QVERIFY(first > text.data() && first < text.data() + text.size() / 2);
        QCOMPARE(static_cast<const void*>(expected), static_cast<const void*>(text.data() + text.size() - 2));

        WriteAll(path, "plain text");
        int calls = 0;
        const auto stop = [&](std::string_view) {
            if (++calls == 3)
                throw Cancelled(ToPath(path));
        };
        QVERIFY_THROWS_EXCEPTION(Cancelled, WriteXlsValues(twice, AnsiCodec(1252), ToPath(path), stop));
        QCOMPARE(calls, 3);
        Column stopped(views, [&] { throw Cancelled(ToPath(path)); });
        QVERIFY_THROWS_EXCEPTION(Cancelled,
                                 WriteExcel97Workbook(stopped, AnsiCodec(1252), ToPath(path), ConversionContext{}));
        QCOMPARE(ReadAll(path), QByteArray("plain text"));
        QCOMPARE(FileNames(dir.path()), QStringList{"many.xls"});
    }

    // A run that is stopped leaves the plain text and no temporary file.
    void documentStoppedKeepsThePlainText() {
        QTemporaryDir dir;
        const QString path = dir.filePath("stopped.doc");
        WriteAll(path, "plain\r\ntext\r\n");
        std::atomic<bool> cancel{true};
        const AnsiCodec codec(1252);
        LineSource lines(ToPath(path), &cancel, codec);
        QVERIFY_THROWS_EXCEPTION(Cancelled, WriteWord97Document(lines, ToPath(path), ConversionContext{}));
        QCOMPARE(ReadAll(path), QByteArray("plain\r\ntext\r\n"));
        QCOMPARE(FileNames(dir.path()), QStringList{"stopped.doc"});
    }

    void workbook_data() {
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty text: no cells") << 1252u << QByteArray() << QStringList{};
        QTest::newRow("three lines fill A1 to A3")
            << 1252u << QByteArray("one\ntwo\nthree") << QStringList{"one", "two", "three"};
        QTest::newRow("an empty line leaves its cell empty")
            << 1252u << QByteArray("a\n\nb\n") << QStringList{"a", "", "b", ""};
        QTest::newRow("repeated lines, numbers stay text")
            << 1252u << QByteArray("12\nx\n12\nx") << QStringList{"12", "x", "12", "x"};
        QTest::newRow("Latin-1 and the euro sign") << 1252u << QByteArray("caf\xe9\n\x80 5")
                                                   << QStringList{QString::fromUtf8("café"), QString::fromUtf8("€ 5")};
        QTest::newRow("UTF-8 code page beyond the BMP")
            << 65001u << QByteArray("\xe4\xb8\xad \xf0\x9f\x98\x80") << QStringList{QString::fromUtf8("中 😀")};
    }
    void workbook() {
        QFETCH(unsigned, codePage);
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, expected);
        const QString path =
            writeXls("cells.xls", lines.isEmpty() ? std::vector<std::string>{} : Split(lines), codePage);
        QCOMPARE(checkXls(path, expected), QByteArray("OK\n"));
    }

    // The shared strings outgrow one record: strings split across CONTINUE records at every kind of
    // boundary, 8-bit and 16-bit, and string headers falling near the end of a record.
    void workbookStringsAcrossRecords_data() {
        QTest::addColumn<QStringList>("values");
        QStringList long8, long16, mixed, many, longest;
        for (int i = 0; i < 6; ++i) {
            long8 << QString(5000 + i, QChar('a' + i));
            long16 << QString::fromUtf8("€") + QString(4000 + i, QChar(0x0410 + i));
            mixed << QString(2999 + i, QChar('k' + i)) << QString::fromUtf8("€") + QString(1001 + 7 * i, QChar('z'));
        }
        for (int i = 0; i < 20000; ++i)
            many << QString("value %1").arg(i * 7919 % 100003);
        longest << QString(32767, 'x') << QString(32767, QChar(0x20AC)) << "end";
        QTest::newRow("long 8-bit strings") << long8;
        QTest::newRow("long 16-bit strings") << long16;
        QTest::newRow("8-bit and 16-bit in turn, odd lengths") << mixed;
        QTest::newRow("20,000 short strings") << many;
        QTest::newRow("strings of the longest length") << longest;
    }
    void workbookStringsAcrossRecords() {
        QFETCH(QStringList, values);
        std::vector<std::string> utf8;
        for (const QString& v : values)
            utf8.push_back(v.toStdString());
        const QString path = writeXls("strings.xls", utf8, 65001);
        QCOMPARE(checkXls(path, values), QByteArray("OK\n"));
    }

    // Excel 97's limits: 65,536 rows and 32,767 characters a cell are written; one more fails,
    // naming the limit, and leaves the file as it was. Empty lines past the last row lose nothing.
    void workbookLimits_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("longest");
        QTest::addColumn<int>("emptyAfter");
        QTest::addColumn<QString>("error");
        QTest::newRow("65,536 rows") << 65536 << 1 << 0 << QString();
        QTest::newRow("65,537 rows") << 65537 << 1 << 0
                                     << "at most 65,536 rows; line 65,537 of the text holds a value.";
        QTest::newRow("65,536 rows, then empty lines") << 65536 << 1 << 5000 << QString();
        QTest::newRow("a value after empty lines past the last row")
            << 65539 << 1 << 0 << "at most 65,536 rows; line 65,539 of the text holds a value.";
        QTest::newRow("32,767 characters") << 3 << 32767 << 0 << QString();
        QTest::newRow("32,768 characters") << 3 << 32768 << 0 << "at most 32,767 characters; line 3 has 32,768.";
    }
    void workbookLimits() {
        QFETCH(int, rows);
        QFETCH(int, longest);
        QFETCH(int, emptyAfter);
        QFETCH(QString, error);
        QStringList values;
        std::vector<std::string> bytes;
        for (int i = 1; i <= rows; ++i) {
            // Past row 65,536 only the last line holds a value.
            const QString v = i == rows ? QString(longest, 'L') : i > 65536 ? QString() : QString::number(i);
            values << v;
            bytes.push_back(v.toStdString());
        }
        bytes.resize(bytes.size() + std::size_t(emptyAfter));
        QTemporaryDir dir;
        const QString path = dir.filePath("limits.xls");
        WriteAll(path, "plain text");
        const std::vector<std::string_view> views(bytes.begin(), bytes.end());
        if (error.isEmpty()) {
            WriteXlsValues(views, AnsiCodec(1252), ToPath(path));
            QCOMPARE(checkXls(path, values), QByteArray("OK\n"));
            return;
        }
        try {
            WriteXlsValues(views, AnsiCodec(1252), ToPath(path));
            QFAIL("no error");
        } catch (const Error& e) {
            QVERIFY2(QString::fromStdString(e.what()).endsWith(error), e.what());
        }
        QCOMPARE(ReadAll(path), QByteArray("plain text"));
        QCOMPARE(FileNames(dir.path()), QStringList{"limits.xls"});
    }
};

QTEST_GUILESS_MAIN(TestNativeFormats)
#include "TestNativeFormats.moc"
