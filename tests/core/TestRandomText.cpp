#include "TestSupport.h"
#include "content/ContentWriter.h"
#include "content/RandomText.h"
#include "formats/FormatTable.h"
#include "platform/File.h"
#include "text/Ansi.h"

#include <QTest>

using namespace padwright;
using namespace padwright::test;

class TestRandomText : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static ContentSettings randomSettings(std::int64_t size, std::uint64_t seed, int compressibility = 0) {
        ContentSettings s;
        s.size = size;
        s.random.enabled = true;
        s.random.seed = seed;
        s.random.compressibility = compressibility;
        return s;
    }

    QString writePlain(const ContentSettings& s, const QString& name) {
        const QString path = m_dir.filePath(name);
        platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
        WriteFillerText(file, s, {}, AnsiCodec::system());
        file.close();
        return path;
    }

    static void checkWith(const QString& script, const QStringList& args) {
        const ProcessResult r = RunPython(script, args);
        QVERIFY2(r.exitCode == 0 && r.out.trimmed() == "ok", (r.out + r.err).constData());
    }

private slots:
    // A change of generator or of its mapping onto characters must be a visible decision.
    void seedGivesTheSameBytes() {
        const QByteArray a = ReadAll(writePlain(randomSettings(100'000, 42), "a"));
        const QByteArray b = ReadAll(writePlain(randomSettings(100'000, 42), "b"));
        const QByteArray c = ReadAll(writePlain(randomSettings(100'000, 43), "c"));
        QCOMPARE(a, b);
        QVERIFY(a.left(80) != c.left(80));
        QCOMPARE(a.left(64).toHex(), QByteArray("cffb2a5b297d323862ea53567db063966253eb4772e89684a2c451ebb53f24b0"
                                                "f56dbcab49eeb164227499326b59fe8b38685038bfed95fa6821e62e96fe4cc6"));
        // The same stream at every compressibility: its random lines start alike.
        const QByteArray half = ReadAll(writePlain(randomSettings(100'000, 42, 50), "half"));
        QVERIFY(half.contains(a.left(80)));
    }

    // The stream does not depend on how it is taken or made: pieces of any length, across the
    // eight characters of a draw and the blocks made at once, from the pair table give what one
    // long fill gives from the fastest method of this processor, for alphabets of every size.
    void streamInPieces_data() {
        QTest::addColumn<QByteArray>("alphabet");
        QTest::newRow("system code page") << QByteArray::fromStdString(RandomAlphabet(AnsiCodec::system()));
        QByteArray ascii;
        for (char c = 0x20; c < 0x7F; ++c)
            ascii += c;
        QTest::newRow("ascii") << ascii;
        QTest::newRow("one letter") << QByteArray("x");
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QTest::newRow("all 256 bytes") << all;
    }
    void streamInPieces() {
        QFETCH(QByteArray, alphabet);
        RandomCharacters whole(5, alphabet.toStdString());
        RandomCharacters pieces(5, alphabet.toStdString(), RandomCharacters::Method::Table);
        std::string expected(20000, '\0');
        whole.fill(expected.data(), expected.size());
        std::string got(20000, '\0');
        std::size_t at = 0;
        for (std::size_t k = 0; at < got.size(); k = (k + 3) % 19) {
            const std::size_t n = std::min(k, got.size() - at);
            pieces.fill(got.data() + at, n);
            at += n;
        }
        QCOMPARE(QByteArray::fromStdString(got), QByteArray::fromStdString(expected));
        // Every letter of the alphabet turns up, and nothing else.
        for (const char c : expected)
            QVERIFY(alphabet.contains(c));
        for (const char c : alphabet)
            QVERIFY(expected.find(c) != std::string::npos);
    }

    // splitmix64 from a zero state: the published first outputs.
    void splitMixReference() {
        std::uint64_t state = 0;
        QCOMPARE(SplitMix64(state), 0xe220a8397b1dcdafULL);
        QCOMPARE(SplitMix64(state), 0x6e789e6aa1b965f4ULL);
    }

    // The sizes of Lines mode, with lines of the given length or 80 characters.
    void sizes_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qulonglong>("lineLength");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("lines");
        QTest::newRow("shorter than a line: the whole line") << qint64(10) << 0ULL << 80 << 1;
        QTest::newRow("one unit, ending in CR LF") << qint64(82) << 0ULL << 82 << 1;
        QTest::newRow("one more character: a whole line more") << qint64(83) << 0ULL << 162 << 2;
        QTest::newRow("remainder of the line length plus one") << qint64(163) << 0ULL << 162 << 2;
        QTest::newRow("short lines") << qint64(1000) << 12ULL << 1006 << 72;
        QTest::newRow("zero") << qint64(0) << 0ULL << 0 << 0;
        QTest::newRow("negative") << qint64(-5) << 0ULL << 0 << 0;
    }
    void sizes() {
        QFETCH(qint64, size);
        QFETCH(qulonglong, lineLength);
        QFETCH(int, expected);
        QFETCH(int, lines);
        ContentSettings s = randomSettings(size, 1);
        s.random.lineLength = lineLength;
        const QByteArray bytes = ReadAll(writePlain(s, QTest::currentDataTag()));
        QCOMPARE(bytes.size(), expected);
        const qsizetype length = lineLength == 0 ? 80 : qsizetype(lineLength);
        const QList<QByteArray> split = bytes.split('\n');
        QCOMPARE(bytes.isEmpty() ? 0 : split.size() - (bytes.endsWith('\n') ? 1 : 0), lines);
        for (qsizetype i = 0; i < lines; ++i)
            QCOMPARE(split[i].size(), length + (split[i].endsWith('\r') ? 1 : 0));
    }

    // Every character is printable in Windows-1252, the repeated one too when the character
    // asked for is not; each line has its length and ends in CR LF.
    void printable() {
        ContentSettings s = randomSettings(3 << 20, 9, 40);
        s.character = "\t";
        const QString path = writePlain(s, "printable.txt");
        checkWith(R"(import sys
data = open(sys.argv[1], 'rb').read()
lines = data.split(b'\r\n')
assert len(data) == 3 << 20 or len(data) == (3 << 20) // 82 * 82 + 80, len(data)
assert all(len(l) == 80 for l in lines), 'line length'
text = data.replace(b'\r\n', b'').decode('cp1252')   # strict: no undefined byte
bad = {c for c in text if not c.isprintable()}
assert not bad, bad
assert len(set(text)) > 200 and b'0' * 80 in lines
print('ok'))",
                  {path});
    }

    // The share of the text zlib level 6 removes; the least any printable text reaches is about
    // 2.3 percent, and asking for less gives that.
    void compressibility_data() {
        QTest::addColumn<int>("asked");
        QTest::addColumn<double>("expected");
        QTest::newRow("0") << 0 << 2.3;
        QTest::newRow("25") << 25 << 25.0;
        QTest::newRow("50") << 50 << 50.0;
        QTest::newRow("75") << 75 << 75.0;
        QTest::newRow("95") << 95 << 95.0;
    }
    void compressibility() {
        QFETCH(int, asked);
        QFETCH(double, expected);
        const QString path = writePlain(randomSettings(1 << 20, 2026, asked), QTest::currentDataTag());
        checkWith(R"(import sys, zlib
data = open(sys.argv[1], 'rb').read()
removed = 100 * (1 - len(zlib.compress(data, 6)) / len(data))
assert abs(removed - float(sys.argv[2])) <= 2, removed
print('ok'))",
                  {path, QString::number(expected)});
    }

    // Documents hold the random text unchanged, as the independent readers see it.
    void documents_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("json") << QString("random.json");
        QTest::newRow("docx") << QString("random.docx");
        QTest::newRow("xlsx") << QString("random.xlsx");
        QTest::newRow("zip") << QString("random.zip");
    }
    void documents() {
        QFETCH(QString, name);
        const ContentSettings s = randomSettings(40'000, 77, 30);
        const QString plain = writePlain(s, name + ".txt");
        const QString path = m_dir.filePath(name);
        QVERIFY(QFile::copy(plain, path));
        ConvertIfAsked(ToPath(path), s.convert, ConvertOptions{});
        checkWith(R"(import sys, json, zipfile
path, plain = sys.argv[1], open(sys.argv[2], 'rb').read()
lines = plain.decode('cp1252').split('\r\n')
if path.endswith('.json'):
    raw = open(path, 'rb').read()
    try:
        got = json.loads(raw.decode('utf-8'))
    except UnicodeDecodeError:
        got = json.loads(raw.decode('cp1252'))
elif path.endswith('.docx'):
    import docx
    got = [p.text for p in docx.Document(path).paragraphs]
elif path.endswith('.xlsx'):
    import openpyxl
    wb = openpyxl.load_workbook(path)
    got = [str(c.value) for s in wb.worksheets for row in s.iter_rows() for c in row if c.value is not None]
else:
    z = zipfile.ZipFile(path)
    assert z.testzip() is None
    got = z.read(z.namelist()[0]).decode('utf-8').split('\r\n')  # each line ends in CR LF there
    assert got.pop() == ''
assert got == lines, (len(got), len(lines), [(a, b) for a, b in zip(got, lines) if a != b][:2])
print('ok'))",
                  {path, plain});
    }
};

QTEST_GUILESS_MAIN(TestRandomText)
#include "TestRandomText.moc"
