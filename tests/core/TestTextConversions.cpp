#include "Error.h"
#include "SmallDisk.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "content/LineSource.h"
#include "content/RtfConversion.h"
#include "content/ZipPackaging.h"
#include "formats/FormatTable.h"
#include "text/Ansi.h"
#include "text/Utf8.h"

#include <QDir>
#include <QProcess>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

// The lines of a plain text as Python reads them, split at CR LF, lone CR and lone LF.
const QString kPlainLines = R"(
import re, sys
def plain_lines(path, encoding):
    text = open(path, 'rb').read().decode(encoding)
    lines = re.split(r'\r\n|\r|\n', text)
    if lines[-1] == '':
        lines.pop()
    return lines
)";

// argv: converted file, copy of the plain text, encoding of both.
const QString kCheckJson = kPlainLines + R"(
import json
data = json.loads(open(sys.argv[1], 'rb').read().decode(sys.argv[3]), strict=True)
expected = plain_lines(sys.argv[2], sys.argv[3])
assert data == expected, (data[:3], expected[:3], len(data), len(expected))
print('ok')
)";

// argv: archive, entry name, copy of the plain text, encoding of the plain text[, the size of
// the entry's data as counted in advance]. Checks the archive with zipfile and its header fields byte by byte.
const QString kCheckZip = kPlainLines + R"(
import datetime, struct, zipfile, zlib
path, name, plain, encoding = sys.argv[1:5]
data = ''.join(line + '\r\n' for line in plain_lines(plain, encoding)).encode('utf-8')
raw = open(path, 'rb').read()
z = zipfile.ZipFile(path)
assert z.testzip() is None
[info] = z.infolist()
assert info.filename == name, (info.filename, name)
assert z.read(info) == data
assert len(sys.argv) < 6 or int(sys.argv[5]) == len(data), ('counted', sys.argv[5], len(data))
fields = (info.create_version, info.create_system, info.extract_version, info.flag_bits, info.compress_type,
          info.internal_attr, info.external_attr, info.extra, info.comment, z.comment)
assert fields == (20, 0, 20, 0x800, 8, 0, 0, b'', b'', b''), fields
sig, ver, flags, method, t, d, crc, csize, usize, nlen, xlen = struct.unpack('<IHHHHHIIIHH', raw[:30])
assert (sig, ver, flags, method, crc, csize, usize, nlen, xlen) == \
    (0x04034b50, 20, 0x800, 8, info.CRC, info.compress_size, info.file_size, len(name.encode()), 0)
assert raw[30:30 + nlen] == name.encode('utf-8')
stream = raw[30 + nlen:30 + nlen + csize]
inflater = zlib.decompressobj(-15)
assert inflater.decompress(stream) == data and inflater.eof and not inflater.unused_data, 'not one raw Deflate stream'
deflater = zlib.compressobj(6, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
single = deflater.compress(data) + deflater.flush()
# Made in blocks of 128 KiB: one block is zlib's own stream at level 6, more cost at most 1 % and
# the few bytes that end a block.
assert stream == single if len(data) <= 131072 else len(stream) <= len(single) * 1.01 + 64, \
    ('not raw deflate at level 6', len(stream), len(single))
assert raw[30 + nlen + csize:34 + nlen + csize] == b'PK\x01\x02', 'something between the data and the directory'
age = datetime.datetime.now() - datetime.datetime(*info.date_time)
assert datetime.timedelta(minutes=-1) < age < datetime.timedelta(minutes=5), info.date_time
assert len(raw) == 30 + nlen + csize + 46 + nlen + 22
print('ok')
)";

// argv: document, copy of the plain text, encoding. Reads the document with unrtf: one paragraph
// per line in Tahoma 8 pt (unrtf's HTML size 1), each ended by its paragraph mark, and one empty
// paragraph for an empty text. A tab stays a tab, characters 11 and 12 are line and page breaks
// (both shown as line breaks here), the other control characters their symbols U+2400 + code.
const QString kCheckRtf = kPlainLines + R"(
import html, subprocess
out = subprocess.run(['unrtf', '--html', sys.argv[1]], capture_output=True, check=True).stdout.decode('utf-8')
body = out.split('<body>', 1)[1].rsplit('</body>', 1)[0]
assert body.startswith('<font face="Tahoma"><font size="1">'), body[:100]
pair = lambda m: chr(0x10000 + ((int(m[1]) - 0xD800) << 10) + int(m[2]) - 0xDC00)
body = re.sub(r'&#(5[56]\d\d\d);&#(5[67]\d\d\d);', pair, body)
body = re.sub(r'(&nbsp;){7}\n', '\t', body)  # unrtf's tab
text = html.unescape(re.sub(r'<[^>]*>', '', re.sub(r'<br>\n?|<p><hr><p>\n?', '\n', body)))
symbol = lambda m: {'\t': '\t', '\v': '\n', '\f': '\n'}.get(m[0], chr(0x2400 + ord(m[0])))
expected = ''.join(re.sub(r'[\x00-\x1f]', symbol, line) + '\n' for line in plain_lines(sys.argv[2], sys.argv[3]) or [''])
i = next((i for i, (a, b) in enumerate(zip(text, expected)) if a != b), min(len(text), len(expected)))
assert text == expected, (i, text[i - 20:i + 20], expected[i - 20:i + 20], len(text), len(expected))
print('ok')
)";

} // namespace

class TestTextConversions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Writes the plain text into a folder of its own and converts it as a generation run does.
    // Keeps a copy of the plain text beside that folder for the readers.
    QString convert(const QString& name, const QByteArray& plain) {
        const QString folder = m_dir.filePath(QString(QTest::currentTestFunction()) + "-" + QTest::currentDataTag());
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        WriteAll(path, plain);
        WriteAll(folder + ".plain", plain);
        ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{});
        // The converted file keeps its name and nothing else is left in the folder.
        [&] { QCOMPARE(FileNames(folder), QStringList{name}); }();
        return path;
    }

    static void checkWith(const QString& script, const QStringList& args) {
        const ProcessResult r = RunPython(script, args);
        QVERIFY2(r.exitCode == 0 && r.out.trimmed() == "ok", r.err.constData());
    }

    // Texts every format must carry: the line rule of the reading back, escapes, non-ASCII bytes.
    static void addCommonRows() {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one line") << QByteArray("Hello World!");
        QTest::newRow("lines ending in CR LF") << QByteArray("Hello World!\r\nHello World!\r\n");
        QTest::newRow("lone CR, lone LF, empty lines") << QByteArray("a\rb\n\r\nc\r\n\r\nd");
        QTest::newRow("breaks and escapes past the first bytes")
            << QByteArray("0123456789abc\r0123456789\n01234567{9abcdefgh\"\r\n0123456789abcdef\\");
        QTest::newRow("markup and escapes") << QByteArray("{\\rtf1 \\b bold\\par}\r\n\\\"q\" /x\\\r\n}{");
        QTest::newRow("non-ASCII fill character") << QByteArray("\xe9\xe9\xe9\r\n\x80\xfc\xa0");
        QTest::newRow("Char mode, one line over two pieces") << QByteArray(int(LineSource::kPieceSize) + 5, 'A');
        // Runs of lines ending in CR LF go through in large stretches: bytes that must change, far
        // apart, with such stretches before and after each of them.
        QByteArray mixed;
        for (const char* odd : {"\n", "x\ry", "\r\r\n", "\n\r", "\xe9\"{", "\xff\xff\r\n", "\r\n\n", "\r"}) {
            for (int i = 0; i < 6000; ++i)
                mixed += QByteArray(i % 37, char('a' + i % 26)) + (i % 1000 ? "" : "\\\"}") + "\r\n";
            mixed += odd;
        }
        QTest::newRow("lone breaks and bytes to escape among long runs of CR LF lines") << mixed + "end";
    }

private slots:
    void init() { SKIP_SLOW_ROW(); }

    void json_data() {
        addCommonRows();
        QTest::newRow("tab and control characters") << QByteArray("a\tb\x01\x1f\x7f");
    }
    void json() {
        QFETCH(QByteArray, plain);
        const QString path = convert("Test1.json", plain);
        checkWith(kCheckJson, {path, path.section('/', 0, -2) + ".plain", "cp1252"});
    }

    // The exact layout: "[" and "]" around one entry per line, CR LF after every line.
    void jsonLayout_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QByteArray() << QByteArray("[\r\n]\r\n");
        QTest::newRow("one line") << QByteArray("Hello") << QByteArray("[\r\n  \"Hello\"\r\n]\r\n");
        QTest::newRow("two lines") << QByteArray("Hello\r\nWorld\r\n")
                                   << QByteArray("[\r\n  \"Hello\",\r\n  \"World\"\r\n]\r\n");
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QByteArray("[\r\n  \"\",\r\n  \"\"\r\n]\r\n");
        QTest::newRow("backslash, quote, tab, solidus")
            << QByteArray("\\\"\t/") << QByteArray("[\r\n  \"\\\\\\\"\\t/\"\r\n]\r\n");
        QTest::newRow("control characters")
            << QByteArray("\x01\x1b") << QByteArray("[\r\n  \"\\u0001\\u001b\"\r\n]\r\n");
        QTest::newRow("non-ASCII bytes kept") << QByteArray("\xe9\x80") << QByteArray("[\r\n  \"\xe9\x80\"\r\n]\r\n");
    }
    void jsonLayout() {
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, expected);
        QCOMPARE(ReadAll(convert("x.JSON", plain)), expected);
    }

    void zip_data() {
        addCommonRows();
        // Many short lines: the data crosses the compression buffers at many places.
        QTest::newRow("Lines mode, 2.6 MB") << QByteArray("Hello World!\r\n").repeated(200000) + "x\ny";
    }
    void zip() {
        QFETCH(QByteArray, plain);
        const QString path = convert("Test1.zip", plain);
        const QString copy = path.section('/', 0, -2) + ".plain";
        LineSource lines(ToPath(copy));
        const QString counted = QString::number(ZipEntryDataSize(lines));
        checkWith(kCheckZip, {path, "Test1.txt", copy, "cp1252", counted});
    }

    // A file name that is not UTF-8 is read in Windows-1252: the entry's name is valid UTF-8, as
    // its flag says.
    void zipEntryNameNotUtf8() {
        const QString folder = m_dir.filePath("not-utf8");
        QDir().mkpath(folder);
        const std::filesystem::path path = ToPath(folder) / std::string("\xe9t\xe9 \x80.zip");
        WriteAll(folder + "/x", "x\r\n");
        std::filesystem::rename(ToPath(folder) / "x", path);
        ConvertIfAsked(path, ConversionSwitches{}, ConvertOptions{});
        // Renamed for the reader, which takes its arguments as text.
        const QString archive = folder + "/archive.zip";
        std::filesystem::rename(path, ToPath(archive));
        WriteAll(folder + ".plain", "x\r\n");
        checkWith(kCheckZip, {archive, QString::fromUtf8("\u00e9t\u00e9 \u20ac.txt"), folder + ".plain", "cp1252"});
    }

    // An entry past 4 GiB is refused before anything is compressed: where writes fail long before
    // even the compressed data would fit, the refusal is that of the size, and the plain text stays.
    void zipEntryTooLarge() {
        const QString mnt = m_dir.filePath("too-large");
        QDir().mkpath(mnt);
        const QString path = mnt + "/huge.zip";
        const std::uint64_t size = (std::uint64_t(1) << 32) + 1;
        WriteAll(path, QByteArray());
        std::filesystem::resize_file(ToPath(path), size); // a sparse text of NUL characters
        QString message;
        {
            const FailingWrites full(256 * 1024);
            message = ErrorOf([&] { ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{}); });
        }
        QCOMPARE(message, "Error saving ZIP: The entry \"huge.txt\" is too large for a ZIP archive: it exceeds 4 GiB.");
        QCOMPARE(std::filesystem::file_size(ToPath(path)), size);
        QCOMPARE(FileNames(mnt), QStringList{"huge.zip"});
    }

    // Only the last extension gives way to ".txt"; the name is stored in UTF-8.
    void zipEntryName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");
        QTest::newRow("two dots") << "a.b.zip"
                                  << "a.b.txt";
        QTest::newRow("numbered, capitals") << "Test1 (2).ZIP"
                                            << "Test1 (2).txt";
        QTest::newRow("non-ASCII") << QString("\u00e7a \u20ac.zip") << QString("\u00e7a \u20ac.txt");
        QTest::newRow("backslashes") << "\\a\\b.c\\.zip"
                                     << "_a_b.c_.txt";
    }
    void zipEntryName() {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        const QString path = convert(name, "x\r\n");
        checkWith(kCheckZip, {path, entry, path.section('/', 0, -2) + ".plain", "cp1252"});
    }

    // A time outside what a DOS time holds becomes the nearer end of it, so that a later time never
    // gives an earlier stamp; inside, only the odd second goes.
    void zipTime_data() {
        QTest::addColumn<QByteArray>("epoch");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("1970") << QByteArray("0") << "(1980, 1, 1, 0, 0, 0)";
        QTest::newRow("the last second of 1979") << QByteArray("315532799") << "(1980, 1, 1, 0, 0, 0)";
        QTest::newRow("the first second of 1980") << QByteArray("315532800") << "(1980, 1, 1, 0, 0, 0)";
        QTest::newRow("an odd second") << QByteArray("1234567891") << "(2009, 2, 13, 23, 31, 30)";
        QTest::newRow("the last second of 2107") << QByteArray("4354819199") << "(2107, 12, 31, 23, 59, 58)";
        QTest::newRow("mid-2108") << QByteArray("4369204800") << "(2107, 12, 31, 23, 59, 58)";
    }
    void zipTime() {
        QFETCH(QByteArray, epoch);
        QFETCH(QString, stamp);
        qputenv("SOURCE_DATE_EPOCH", epoch);
        const QString path = convert("t.zip", "x");
        qunsetenv("SOURCE_DATE_EPOCH");
        const ProcessResult r =
            RunPython("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).infolist()[0].date_time)\n", {path});
        QCOMPARE(QString(r.out.trimmed()), stamp);
    }

    // An entry named after a file whose name holds a backslash extracts as that one file, not as a
    // folder and a file in it, with every common extractor.
    void zipEntryExtractsAsOneFile_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("unzip") << "unzip" << QStringList{"-q", "ARCHIVE"};
        QTest::newRow("bsdtar") << "bsdtar" << QStringList{"-xf", "ARCHIVE"};
        QTest::newRow("Python") << PADWRIGHT_PYTHON << QStringList{"-m", "zipfile", "-e", "ARCHIVE", "."};
    }
    void zipEntryExtractsAsOneFile() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const QString archive = convert("a\\b.zip", "x\r\n");
        const QString into = archive.section('/', 0, -2) + ".extracted";
        QDir().mkpath(into);
        args.replaceInStrings("ARCHIVE", archive);
        QProcess tool;
        tool.setWorkingDirectory(into);
        tool.start(program, args);
        QVERIFY2(tool.waitForFinished() && tool.exitCode() == 0, tool.readAllStandardError().constData());
        QCOMPARE(QDir(into).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"a_b.txt"});
        QCOMPARE(ReadAll(into + "/a_b.txt"), QByteArray("x\r\n"));
    }

    void rtf_data() {
        addCommonRows();
        QTest::newRow("empty lines, the last ones too") << QByteArray("\r\n\r\n\r\n");
        QTest::newRow("control characters") << QByteArray("a\tb\x0b"
                                                          "c\x0c"
                                                          "d\x01\x07\x13\x14\x15\x1f\0e\r\n\x0e",
                                                          18);
    }
    void rtf() {
        QFETCH(QByteArray, plain);
        const QString path = convert("Test1.rtf", plain);
        checkWith(kCheckRtf, {path, path.section('/', 0, -2) + ".plain", "cp1252"});
    }

    // A system whose code page is UTF-8: the plain text starts with the byte-order mark and a
    // character may straddle two pieces of a long line.
    void utf8CodePage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("script");
        QTest::newRow("json") << "u.json" << kCheckJson;
        QTest::newRow("zip") << "u.zip" << kCheckZip;
        QTest::newRow("rtf") << "u.rtf" << kCheckRtf;
    }
    void utf8CodePage() {
        QFETCH(QString, name);
        QFETCH(QString, script);
        const QByteArray chars = QString("\u00e9\u20ac\U0001F600\"{\\").toUtf8();
        const QByteArray plain = "\xEF\xBB\xBF" + chars + "\r\n" + "a" + chars.repeated(1024 * 1024 / chars.size() + 3);
        const QString folder = m_dir.filePath(QString(QTest::currentTestFunction()) + "-" + QTest::currentDataTag());
        QDir().mkpath(folder);
        const QString path = folder + "/" + name;
        WriteAll(path, plain);
        WriteAll(folder + ".plain", plain);
        const AnsiCodec utf8(65001);
        LineSource lines(ToPath(path), nullptr, utf8);
        ConvertLines(lines, ToPath(path));
        QStringList args{path, folder + ".plain", "utf-8-sig"};
        if (name.endsWith(".zip"))
            args.insert(1, "u.txt");
        checkWith(script, args);
        if (name.endsWith(".json"))
            QVERIFY(ReadAll(path).startsWith("\xEF\xBB\xBF["));
    }

    // The character counts of UTF-8 text agree with Qt's: code points, and UTF-16 units, in which a
    // character above U+FFFF is two. A text cut inside its last character loses that character.
    void utf8Counts_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ASCII") << "Hello World!";
        QTest::newRow("two bytes") << QString("\u00e9t\u00e9");
        QTest::newRow("three bytes") << QString("\u4e2d\u20ac");
        QTest::newRow("above U+FFFF") << QString("a\U0001F600b\U00010348");
    }
    void utf8Counts() {
        QFETCH(QString, text);
        const QByteArray bytes = text.toUtf8();
        const std::string_view utf8(bytes.constData(), std::size_t(bytes.size()));
        QCOMPARE(Utf8CodePoints(utf8), std::size_t(text.toUcs4().size()));
        QCOMPARE(Utf16Units(utf8), std::size_t(text.size()));
        const QList<uint> codePoints = text.toUcs4();
        const auto character = [](uint cp) { return QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1); };
        QCOMPARE(QString::fromUtf8(FirstUtf8Character(utf8)), text.isEmpty() ? QString() : character(codePoints[0]));
        QVERIFY(IsValidUtf8(utf8));
        QCOMPARE(WholeUtf8CharactersEnd(utf8), utf8.size());
        // Every cut inside the last character ends the text before it.
        const std::size_t last = text.isEmpty() ? 0 : utf8.size() - character(codePoints.back()).toUtf8().size();
        for (std::size_t cut = last + 1; !text.isEmpty() && cut < utf8.size(); ++cut) {
            QCOMPARE(WholeUtf8CharactersEnd(utf8.substr(0, cut)), last);
            QVERIFY(!IsValidUtf8(utf8.substr(0, cut)));
        }
    }

    // A folder that became read-only after the plain text was written: nothing can be created
    // beside the file, and the error says so, naming the file.
    void readOnlyFolder() {
        const QString folder = m_dir.filePath("ro");
        QDir().mkpath(folder);
        const QString path = folder + "/Test1.zip";
        WriteAll(path, "plain");
        QString message;
        {
            const FailingWrites readOnly(FailingWrites::OnCreate{EROFS});
            message = ErrorOf([&] { ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{}); });
        }
        QCOMPARE(message,
                 "Error saving ZIP: Cannot create a temporary file beside \"" + path + "\". Read-only file system");
        QCOMPARE(ReadAll(path), QByteArray("plain"));
        QCOMPARE(FileNames(folder), QStringList{"Test1.zip"});
    }
};

QTEST_GUILESS_MAIN(TestTextConversions)
#include "TestTextConversions.moc"
