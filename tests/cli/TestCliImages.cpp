// The image types, written by padwright-cli and opened by independent readers: ImageMagick (identify
// and the raw gray pixels), Python's PIL, and each format's own tool, none of them with a warning.
#include "TestConfig.h"
#include "TestSupport.h"
#include "formats/FormatTable.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// argv: the image, the plain text of the same settings, the width asked for (0: none), whether the
// image was written to an exact size. Opens the image in the readers and compares its pixels with
// the text's bytes, continued as the rest of the last row continues them; prints "ok".
const char* const kReadBack = R"PY(
import math, os, subprocess, sys, tempfile
from PIL import Image
path, plain, width, exact = sys.argv[1], open(sys.argv[2], 'rb').read(), int(sys.argv[3]), sys.argv[4] == '1'
ext = os.path.splitext(path)[1]
lossy = ext in ('.jpg',)
if plain.startswith(b'\xef\xbb\xbf'):
    plain = plain[3:]

def quiet(*args):
    r = subprocess.run(args, capture_output=True)
    assert r.returncode == 0 and not r.stderr.strip(), (args, r.returncode, r.stderr[:300])
    return r.stdout

# Each format's own tool.
with tempfile.TemporaryDirectory() as tmp:
    own = {'.png': ['pngcheck', '-q', path], '.bmp': None,
           '.jpg': ['djpeg', '-outfile', os.path.join(tmp, 'o.pgm'), path],
           '.gif': ['gifsicle', '--info', path], '.tif': ['tiffinfo', '-D', path],
           '.webp': ['dwebp', '-quiet', path, '-o', os.path.join(tmp, 'o.png')], '.ico': None,
           '.avif': ['avifdec', path, os.path.join(tmp, 'o.png')]}[ext]
    if own:
        quiet(*own)
    if ext == '.avif':
        decoded = os.path.join(tmp, 'o.png')
        pil = Image.open(decoded)
    else:
        pil = Image.open(path)
    pil.load()
    size = pil.size
    pil_pixels = pil.convert('L').tobytes()

info = quiet('identify', '-regard-warnings', '-format', '%w %h\n', path).split()
assert (int(info[0]), int(info[1])) == size, (info, size)
magick = quiet('convert', '-regard-warnings', path, '-depth', '8', 'gray:-')
w, h = size
assert len(magick) == w * h == len(pil_pixels), (len(magick), w, h)

n = len(plain)
if exact:
    # The text was sized by the run: its bytes are the first ones of the longer text given.
    assert width == 0 or w == width
    assert (h - 1) * w < n, (w, h, n)
    n = (h - 1) * w + 1
else:
    ew = width or max(1, math.isqrt(n - 1) + 1 if n else 1)
    assert (w, h) == (ew, max(1, -(-n // ew))), ((w, h), ew, n)
text = plain[:n]
if not text:
    expected = bytes(w * h)
else:
    joint = b'\r\n' if (b'\r' in text or b'\n' in text) and text[-1:] not in (b'\r', b'\n') else b''
    stream = text
    while len(stream) < w * h:
        stream += joint + text
    expected = stream[:w * h]
if exact:
    magick, pil_pixels, expected = magick[:n], pil_pixels[:n], expected[:n]
for got in (magick, pil_pixels):
    if lossy:
        error = sum(abs(a - b) for a, b in zip(got, expected)) / len(expected)
        assert error < 4, error
    else:
        assert got == expected, next(i for i, (a, b) in enumerate(zip(got, expected)) if a != b)
print('ok')
)PY";

QString Extension(const FileFormat& format) {
    return QString::fromLatin1(format.extension().data(), qsizetype(format.extension().size()));
}

} // namespace

class TestCliImages : public QObject {
    Q_OBJECT

private slots:
    // Each image type with each kind of filler, a chosen width and an exact size: the readers open it
    // without a warning, and the pixels are the text's bytes (close to them for a lossy type).
    void readBack_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("exactSize");
        const struct {
            const char* name;
            QStringList settings;
            int width;
            qint64 exactSize;
        } cases[] = {
            {"Lines", {"-s", "5000", "-l", "Hello \"World\"!"}, 0, 0},
            {"Char", {"-s", "4099", "-c", "Z"}, 0, 0},
            {"random", {"-s", "20000", "--random", "--seed", "3"}, 0, 0},
            {"width 97, last row continued", {"-s", "5003", "-l", "Hello World!"}, 97, 0},
            {"width beyond the text", {"-s", "40", "-l", "abc"}, 150, 0},
            // Rows that repeat every 14, a period of 42,028 bytes, past the reach of Deflate's window.
            {"width 3001, a long period of rows", {"-s", "2000000", "-l", "Hello World!"}, 3001, 0},
            // Rows that repeat every 7 rows, 1200 of them; a strip holds a multiple of 7.
            {"a period of rows not dividing the height", {"-s", "1200000", "-l", "Hello World!"}, 1000, 0},
            {"Char, a megabyte", {"-s", "1000000", "-c", "Z"}, 1000, 0},
            {"empty", {"-s", "0"}, 0, 0},
            {"exact size", {"-s", "30000", "--random", "--compressibility", "60"}, 0, 30000},
            {"exact size, compressible", {"-s", "6002", "--random", "--compressibility", "90"}, 0, 6002},
            {"exact size, Lines", {"-s", "6002", "-l", "Hello World!"}, 0, 6002},
            {"exact size, width 300", {"-s", "7000", "--random"}, 300, 7000},
        };
        for (const FileFormat* format : FileFormats()) {
            if (format->limits.imageSide == 0)
                continue; // not a picture of pixels (an .svg is a text document)
            const QString extension = Extension(*format);
            for (const auto& c : cases)
                if (c.width <= format->limits.imageSide)
                    QTest::addRow("%s, %s", qPrintable(extension), c.name)
                        << extension << c.settings << c.width << c.exactSize;
        }
    }
    void readBack() {
        QFETCH(QString, extension);
        QFETCH(QStringList, settings);
        QFETCH(int, width);
        QFETCH(qint64, exactSize);
        QTemporaryDir dir;
        QStringList args = settings + QStringList{"-f", dir.path()};
        if (width > 0)
            args << "--width" << QString::number(width);
        const ProcessResult image = Run(kCli, args + QStringList{"image" + extension} +
                                                  (exactSize > 0 ? QStringList{"--exact-size"} : QStringList{}));
        QVERIFY2(image.exitCode == 0, image.err.constData());
        const QString path = dir.filePath("image" + extension);
        // The plain text of the same settings, in a run of its own so that random text takes the same
        // seed. The text of an exact size is the run's choice: a text of as many bytes as the image
        // has pixels begins with it.
        if (exactSize > 0) {
            QCOMPARE(QFileInfo(path).size(), exactSize);
            const QList<QByteArray> shape = Run("identify", {"-format", "%w %h", path}).out.split(' ');
            QCOMPARE(shape.size(), 2);
            args << "-s" << QString::number(shape[0].toLongLong() * shape[1].toLongLong());
        }
        const ProcessResult plain = Run(kCli, args + QStringList{"plain.txt"});
        QVERIFY2(plain.exitCode == 0, plain.err.constData());
        const ProcessResult read =
            RunPython(kReadBack, {path, dir.filePath("plain.txt"), QString::number(width), exactSize > 0 ? "1" : "0"});
        QVERIFY2(read.exitCode == 0 && read.out.trimmed() == "ok", read.err.right(1500).constData());
    }

    // A text past a type's pixels a side, or a width past them, fails naming the limit, and the file
    // keeps its plain text.
    void pastTheLimit_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("ico, 256 x 256 and one byte") << QStringList{"-s", "65537"} << "a.ico"
                                                     << "An ICO image is at most 256 pixels wide; the 65,537 bytes of "
                                                        "the text take 257 x 256 pixels.";
        QTest::newRow("ico, the widest") << QStringList{"-s", "256", "--width", "256"} << "a.ico" << QString();
        QTest::newRow("jpg, libjpeg's widest") << QStringList{"-s", "10", "--width", "65500"} << "a.jpg" << QString();
    }
    void pastTheLimit() {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const ProcessResult r = Run(kCli, args + QStringList{"-f", dir.path(), name});
        const QByteArray head = ReadAll(dir.filePath(name)).left(2);
        QCOMPARE(FileNames(dir.path()), QStringList{name});
        if (message.isEmpty()) {
            QVERIFY2(r.exitCode == 0, r.err.constData());
            QVERIFY(head != "AA");
            return;
        }
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message.toUtf8()) && r.err.contains(name.toUtf8()), r.err.constData());
        QCOMPARE(head, QByteArray(name.endsWith(".gif") ? "gg" : "AA"));
    }

    // The manifest records an image's width and height, and no shape for a file that is no image.
    void manifestRecordsTheShape() {
        QTemporaryDir dir;
        const QString manifest = dir.filePath("files.json");
        const ProcessResult r = Run(
            kCli, {"-f", dir.path(), "-s", "1000", "--width", "30", "--manifest", manifest, "a.png", "b.txt", "c.tif"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QJsonObject root = QJsonDocument::fromJson(ReadAll(manifest)).object();
        QCOMPARE(root.value("settings").toObject().value("width").toString(), QString("30"));
        const QJsonArray files = root.value("files").toArray();
        QCOMPARE(files.size(), 3);
        for (const QJsonValue& v : files) {
            const QJsonObject file = v.toObject();
            const bool image = !file.value("path").toString().endsWith(".txt");
            QCOMPARE(file.value("width").toInt(-1), image ? 30 : -1);
            QCOMPARE(file.value("height").toInt(-1), image ? 34 : -1);
        }
    }

    // The compressed types are the same bytes whether written on one core, one file at a time, or
    // on every core, files side by side: the strips and blocks are cut by the pixels alone.
    void sameBytesOnAnyCores_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("Lines, a long period of rows")
            << QStringList{"-s", "3000000", "-l", "Hello World!", "--width", "3001"};
        QTest::newRow("random") << QStringList{"-s", "3000000", "--random", "--seed", "3"};
    }
    void sameBytesOnAnyCores() {
        QFETCH(QStringList, settings);
        QTemporaryDir one, all;
        const QStringList names{"a.png", "b.tif", "c.bmp"};
        const ProcessResult single =
            Run("taskset", QStringList{"-c", "0", kCli, "-j", "1", "-f", one.path()} + settings + names);
        QVERIFY2(single.exitCode == 0, single.err.constData());
        const ProcessResult many = Run(kCli, QStringList{"-j", "3", "-f", all.path()} + settings + names);
        QVERIFY2(many.exitCode == 0, many.err.constData());
        for (const QString& name : names) {
            const QByteArray bytes = ReadAll(one.filePath(name));
            QVERIFY(!bytes.isEmpty());
            QVERIFY2(bytes == ReadAll(all.filePath(name)), qPrintable(name));
        }
    }

    // A width that is no whole number from 1 up, or one past the pixels a side of the image type a
    // name is written as (its own or --as), is wrong usage, and nothing is written.
    void badWidth_data() {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("message");
        for (const char* w : {"0", "-3", "abc", "", "4294967296"})
            QTest::newRow(w) << QString(w) << QStringList{"a.png"} << "invalid --width";
        QTest::newRow("webp") << "16384" << QStringList{"a.webp"}
                              << "--width 16384 is more than the 16383 pixels a side of a .webp image (\"a.webp\")";
        QTest::newRow("gif") << "65536" << QStringList{"b.gif"} << "a .gif image";
        QTest::newRow("ico") << "257" << QStringList{"c.ico"} << "a .ico image";
        QTest::newRow("as ico") << "300" << QStringList{"--as", "ico", "d.png"}
                                << "--width 300 is more than the 256 pixels a side of a .ico image (\"a.txt\")";
    }
    void badWidth() {
        QFETCH(QString, width);
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const ProcessResult r =
            Run(kCli, QStringList{"-f", dir.path(), "-s", "10", "--width=" + width, "a.txt"} + names);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QCOMPARE(FileNames(dir.path()), QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestCliImages)
#include "TestCliImages.moc"
