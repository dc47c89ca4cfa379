#include "Error.h"
#include "TestSupport.h"
#include "content/ArchivePackaging.h"
#include "content/Conversion.h"
#include "formats/FormatTable.h"
#include "platform/File.h"
#include "run/DosyaKaydet.h"
#include "text/Ansi.h"

#include <QDir>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

// argv: file, its type, the entry's name, a file of the entry's expected bytes (or "--lines LINE":
// the line in UTF-8 with CR LF, a whole number of times, at least once). Each type is read by two
// readers that are not ours and by its own tool's test; a tar entry must be a regular file of mode
// 0644, owner 0/0 with empty owner names, and the only entry.
const QString kCheckArchive = R"(
import bz2, gzip, lzma, os, subprocess, sys, tarfile, tempfile
path, kind, name = sys.argv[1:4]
if sys.argv[4] == '--lines':
    unit = sys.argv[5].encode('utf-8') + b'\r\n'
    def fits(data): return len(data) >= len(unit) and len(data) % len(unit) == 0 and data == unit * (len(data) // len(unit))
else:
    want = open(sys.argv[4], 'rb').read()
    def fits(data): return data == want
def run(*args):
    r = subprocess.run(args, capture_output=True)
    assert r.returncode == 0 and not r.stderr, (args, r.returncode, r.stderr[:300])
    return r.stdout
def agree(data, who):
    assert fits(data), (who, len(data), data[:60])
tool = {'gz': 'gzip', 'bz2': 'bzip2', 'xz': 'xz', 'zst': 'zstd'}
outer = kind.split('.')[-1]
if outer in tool:
    run(tool[outer], '-qt', path)
if kind.startswith('tar'):
    for reader in ('tar', 'bsdtar'):
        assert run(reader, '-tf', path) == name.encode() + b'\n', reader
        agree(run(reader, '-xOf', path), reader)
    if kind != 'tar.zst':  # Python's tarfile has no zstd
        with tarfile.open(path) as t:
            members = t.getmembers()
            assert [m.name for m in members] == [name], [m.name for m in members]
            m = members[0]
            assert m.isfile() and m.mode == 0o644 and (m.uid, m.gid, m.uname, m.gname) == (0, 0, '', ''), m.get_info()
            assert 'path' in m.pax_headers, 'no pax header'
            agree(t.extractfile(m).read(), 'tarfile')
elif kind == '7z':
    out = run('7z', 't', path)
    assert b'Everything is Ok' in out and b'Warning' not in out, out
    listing = run('7z', 'l', '-slt', path).decode()
    assert '\nPath = ' + name + '\n' in listing, listing
    agree(run('7z', 'x', '-so', path), '7z')
    agree(run('bsdtar', '-xOf', path), 'bsdtar')
else:
    agree(run(tool[kind], '-dc', path), tool[kind])
    if kind == 'gz':
        raw = open(path, 'rb').read()
        assert raw[3] & 0x08, 'no FNAME'
        assert raw[10:raw.index(b'\0', 10)] == name.encode(), raw[:40]
        agree(gzip.open(path).read(), 'gzip module')
    elif kind == 'bz2':
        agree(bz2.open(path).read(), 'bz2 module')
    elif kind == 'xz':
        agree(lzma.open(path).read(), 'lzma module')
    else:
        agree(run('bsdcat', path), 'bsdcat')
print('ok')
)";

QString Check(const QString& path, const FileFormat& format, const QString& entry, const QStringList& expected) {
    const ProcessResult r =
        RunPython(kCheckArchive, QStringList{path, QString::fromLatin1(format.manifestType()), entry} + expected);
    return r.exitCode == 0 && r.out.startsWith("ok") ? QString() : QString::fromUtf8(r.err + r.out);
}

QList<const FileFormat*> ArchiveTypes() {
    QList<const FileFormat*> types;
    for (const FileFormat* format : FileFormats())
        if (format->family == Family::Archive && format->extension() != ".zip")
            types << format;
    return types;
}

QString Ext(const FileFormat* format) {
    return QString::fromLatin1(format->extension());
}

} // namespace

Q_DECLARE_METATYPE(const padwright::FileFormat*)

// The tar archives, the single-file compressors and 7z, one row per type of the format table.
class TestArchives : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString folder() {
        const QString f = m_dir.filePath(QString(QTest::currentTestFunction()) + "-" +
                                         QString(QTest::currentDataTag()).replace(' ', '_').replace('/', '_'));
        QDir().mkpath(f);
        return f;
    }

    static void typeRows(const std::function<void(const QString& tag, const FileFormat* format)>& add) {
        QTest::addColumn<const FileFormat*>("format");
        for (const FileFormat* format : ArchiveTypes())
            add(Ext(format), format);
    }

private slots:
    // A plain text converted as a run converts it: its lines in UTF-8 from the text's code page, each
    // followed by CR LF, as the one entry named with .txt in place of the type's extension.
    void readBack_data() {
        QTest::addColumn<const FileFormat*>("format");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QByteArray>("plain");
        const AnsiCodec& codec = AnsiCodec::system();
        const QStringList lines{"Gr\u00fc\u00dfe \u20ac", "", "tab\there", QString(5000, 'x'), "end"};
        std::string text;
        for (const QString& line : lines)
            text += codec.fromUtf8(line.toStdString()) + "\r\n";
        for (const FileFormat* format : ArchiveTypes()) {
            QTest::newRow(qPrintable(Ext(format) + " lines")) << format << lines << QByteArray::fromStdString(text);
            // A run of characters, one line without a break of its own.
            QTest::newRow(qPrintable(Ext(format) + " char run"))
                << format << QStringList{QString(300000, 'A')} << QByteArray(300000, 'A');
            QTest::newRow(qPrintable(Ext(format) + " empty")) << format << QStringList{} << QByteArray();
        }
    }
    void readBack() {
        QFETCH(const FileFormat*, format);
        QFETCH(QStringList, lines);
        QFETCH(QByteArray, plain);
        const QString dir = folder();
        const QString path = dir + "/Data" + Ext(format);
        WriteAll(path, plain);
        ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{});
        QByteArray entry;
        for (const QString& line : lines)
            entry += line.toUtf8() + "\r\n";
        WriteAll(dir + "/expected", entry);
        const QString error = Check(path, *format, "Data.txt", {dir + "/expected"});
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(FileNames(dir), (QStringList{"Data" + Ext(format), "expected"}));
    }

    // Generated text at an exact size, small enough for trial documents to find it exactly and large
    // enough to be carried on from them. Both sizes are whole blocks of a tar and multiples of four
    // for an .xz. A .bz2 takes no padding: its text of that size compresses to less, which is said.
    void exactSize_data() {
        QTest::addColumn<const FileFormat*>("format");
        QTest::addColumn<qint64>("size");
        for (const FileFormat* format : ArchiveTypes()) {
            QTest::newRow(qPrintable(Ext(format) + " 64 KiB")) << format << qint64(65536);
            QTest::newRow(qPrintable(Ext(format) + " 5 MiB")) << format << qint64(5 << 20);
        }
    }
    void exactSize() {
        QFETCH(const FileFormat*, format);
        QFETCH(qint64, size);
        const QString path = folder() + "/exact" + Ext(format);
        ContentSettings s;
        s.mode = ContentMode::Lines;
        s.line = "Hello W\u00f6rld!";
        s.size = size;
        s.exactSize = true;
        const QString error =
            ErrorOf([&] { DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), s, {}); });
        if (format->padding.most == 0) {
            QVERIFY2(error.contains("\"exact" + Ext(format) + "\": a " + Ext(format) + " file cannot be " +
                                    QString::number(size) + " bytes long: its text of that length comes to"),
                     qPrintable(error));
            QVERIFY(!QFileInfo::exists(path));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(QFileInfo(path).size(), size);
        const QString readBack = Check(path, *format, "exact.txt", {"--lines", "Hello W\u00f6rld!"});
        QVERIFY2(readBack.isEmpty(), qPrintable(readBack));
    }

    // A type padded byte by byte takes every size from its smallest on, also where the text that
    // comes closest leaves less room than its least padding (a 7z's 2 bytes, a zstd frame's 8).
    void exactSizeTakesEveryByte_data() {
        QTest::addColumn<const FileFormat*>("format");
        for (const FileFormat* format : ArchiveTypes())
            if (format->padding.most > 0 && format->padding.granule == 1)
                QTest::newRow(qPrintable(Ext(format))) << format;
    }
    void exactSizeTakesEveryByte() {
        QFETCH(const FileFormat*, format);
        const QString dir = folder();
        for (qint64 size = 6000; size < 6016; ++size) {
            const QString path = dir + "/e" + Ext(format);
            ContentSettings s;
            s.mode = ContentMode::Lines;
            s.line = "Hello World!";
            s.size = size;
            s.exactSize = true;
            const QString error = ErrorOf(
                [&] { DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), s, {}); });
            QVERIFY2(error.isEmpty(), qPrintable(QString::number(size) + ": " + error));
            QCOMPARE(QFileInfo(path).size(), size);
            if (size % 5 == 0) {
                const QString readBack = Check(path, *format, "e.txt", {"--lines", "Hello World!"});
                QVERIFY2(readBack.isEmpty(), qPrintable(QString::number(size) + ": " + readBack));
            }
            QVERIFY(QFile::remove(path));
        }
    }

    // A tar entry's size past the 8 GiB - 1 byte of ustar's field is read from its pax header, and so
    // is a name past ustar's 100 bytes or above ASCII. The data is a sparse stretch of zeros.
    void tarHeadersPastUstar_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("the largest ustar size") << "a.txt" << qint64(077777777777);
        QTest::newRow("one byte past") << "a.txt" << qint64(077777777777) + 1;
        QTest::newRow("a long UTF-8 name") << QString(70, QChar(0xFC)) + ".txt" << qint64(10);
    }
    void tarHeadersPastUstar() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        const QString path = folder() + "/big.tar";
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const std::string headers = TarEntryHeaders(name.toStdString(), std::uint64_t(size), 1700000000);
            f.write(headers.data(), qint64(headers.size()));
            QVERIFY(f.resize(qint64(headers.size()) + (size + 511) / 512 * 512 + 1024));
        }
        const ProcessResult r = RunPython(R"(
import subprocess, sys, tarfile
path, name, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
with tarfile.open(path) as t:
    assert [(m.name, m.size) for m in t.getmembers()] == [(name, size)], t.getmembers()
for reader in ('tar', 'bsdtar'):
    out = subprocess.run([reader, '-tvf', path], capture_output=True, check=True).stdout.decode()
    assert out.count('\n') == 1 and (' %d ' % size) in out and out.rstrip('\n').endswith(name), (reader, out)
print('ok')
)",
                                          {path, name, QString::number(size)});
        QVERIFY2(r.exitCode == 0 && r.out.startsWith("ok"), r.err.constData());
    }

    // Sizes a type cannot take are refused, naming the sizes it can.
    void exactSizeRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("message");
        QTest::newRow("tar, not whole blocks")
            << "a.tar" << qint64(65537)
            << "a .tar file cannot be 65537 bytes long; the nearest sizes it can take are "
               "65536 and 66048 bytes.";
        QTest::newRow("xz, not by fours") << "a.xz" << qint64(65538)
                                          << "a .xz file cannot be 65538 bytes long; the nearest sizes it can take "
                                             "are 65536 and 65540 bytes.";
        QTest::newRow("7z, below its smallest") << "a.7z" << qint64(50) << "the smallest .7z file is";
    }
    void exactSizeRefused() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, message);
        const QString path = folder() + "/" + name;
        ContentSettings s;
        s.mode = ContentMode::Lines;
        s.line = "Hello World!";
        s.size = size;
        s.exactSize = true;
        const QString error =
            ErrorOf([&] { DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), s, {}); });
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(!QFileInfo::exists(path));
    }

    // The longest extension of the table wins, in any case: a.tar.gz is a tar in a gzip, a.gz a
    // gzip, and the entry drops the whole extension.
    void extensionsMatchLongestFirst_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("tar.gz") << "a.tar.gz"
                                << "tar.gz";
        QTest::newRow("gz") << "a.gz"
                            << "gz";
        QTest::newRow("TGZ") << "a.TGZ"
                             << "tar.gz";
        QTest::newRow("Tar.Xz") << "a.Tar.Xz"
                                << "tar.xz";
        QTest::newRow("tzst") << "a.tzst"
                              << "tar.zst";
        QTest::newRow("gz after a zst") << "a.tar.zst.gz"
                                        << "gz";
        QTest::newRow("tbz2") << "a.tbz2"
                              << "tar.bz2";
    }
    void extensionsMatchLongestFirst() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        const FileFormat* format = FindFormat(name.toStdString());
        QVERIFY(format);
        QCOMPARE(QString::fromLatin1(format->manifestType()), type);
        // The entry is named without all of the matched extension.
        const QString dir = folder();
        const QString path = dir + "/" + name;
        WriteAll(path, "x\r\n");
        ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{});
        WriteAll(dir + "/expected", "x\r\n");
        const QString error =
            Check(path, *format, name.startsWith("a.tar.zst") ? "a.tar.zst.txt" : "a.txt", {dir + "/expected"});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // A stop once the conversion has begun stops it: the plain text stays as it was and no other file
    // is left (a full disk is the format table's test).
    void stopKeepsThePlainText_data() {
        typeRows([](const QString& tag, const FileFormat* format) { QTest::newRow(qPrintable(tag)) << format; });
    }
    void stopKeepsThePlainText() {
        QFETCH(const FileFormat*, format);
        const QString dir = folder();
        const QString path = dir + "/stop" + Ext(format);
        const QByteArray plain = QByteArray("Hello World!\r\n").repeated(10000);
        WriteAll(path, plain);
        std::atomic<bool> stop{false};
        const QString error = ErrorOf([&] {
            ConvertTextFile(*format, ToPath(path), ConvertOptions{}, &stop,
                            [&](std::uint64_t, std::uint64_t) { stop = true; });
        });
        QCOMPARE(error, QString("Cancelled"));
        QCOMPARE(ReadAll(path), plain);
        QCOMPARE(FileNames(dir), QStringList{"stop" + Ext(format)});
    }

    // With SOURCE_DATE_EPOCH the same settings give the same bytes, and the time stamps are its.
    void reproducible_data() {
        typeRows([](const QString& tag, const FileFormat* format) { QTest::newRow(qPrintable(tag)) << format; });
    }
    void reproducible() {
        QFETCH(const FileFormat*, format);
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        const QString dir = folder();
        QByteArray first;
        for (const QString run : {"/1", "/2"}) {
            QDir().mkpath(dir + run);
            const QString path = dir + run + "/r" + Ext(format);
            ContentSettings s;
            s.mode = ContentMode::Lines;
            s.line = "Hello World!";
            s.size = 100000;
            DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), s, {});
            if (first.isEmpty())
                first = ReadAll(path);
            else
                QCOMPARE(ReadAll(path), first);
        }
        qunsetenv("SOURCE_DATE_EPOCH");
        // bsdtar lists the entry's time of a tar and a 7z: 2023-11-14.
        if (format->extension().find("tar") != std::string_view::npos || format->extension() == ".7z") {
            const ProcessResult listing = Run("bsdtar", {"-tvf", dir + "/1/r" + Ext(format)});
            QVERIFY2(listing.out.contains("Nov 14  2023"), listing.out.constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestArchives)
#include "TestArchives.moc"
