#include "Error.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "files/BufferedWriter.h"
#include "formats/FormatTable.h"
#include "run/DosyaKaydet.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QStorageInfo>
#include <QTest>
#include <optional>

using namespace padwright;
using namespace padwright::test;

namespace {

QString NameOf(const FileFormat* format) {
    return format ? QString::fromLatin1(format->name.data(), qsizetype(format->name.size())) : QString("text");
}

QString ExtensionOf(const FileFormat* format) {
    return QString::fromLatin1(format->extension().data(), qsizetype(format->extension().size()));
}

// One data row per type of the table, named by its extension.
void AddRowPerFormat() {
    QTest::addColumn<QString>("extension");
    for (const FileFormat* format : FileFormats())
        QTest::newRow(qPrintable(ExtensionOf(format))) << ExtensionOf(format);
}

// The error kind and unpadded size of a conversion at an exact size, or none for a success.
struct PadOutcome {
    Error::Kind kind = Error::Kind::Other;
    std::optional<std::uint64_t> unpadded;
    bool failed = false;
};
PadOutcome ConvertAtSize(const QString& path, std::uint64_t size) {
    ConvertOptions options;
    options.exactLayout = true;
    options.exactSize = size;
    try {
        ConvertIfAsked(ToPath(path), ConversionSwitches{}, options);
    } catch (const Error& e) {
        return {e.kind(), e.unpaddedSize(), true};
    }
    return {};
}

// The bytes sent to a stream, kept.
class BytesKept : public platform::ByteSink {
public:
    void write(const char* data, std::size_t size) override { bytes.append(data, qsizetype(size)); }
    QByteArray bytes;
};

} // namespace

// The format table, and what holds for every type because it is in the table.
class TestFormatTable : public QObject {
    Q_OBJECT

private slots:
    // The window's eight boxes are the first rows, in the window's order; every extension is lower
    // case, begins with its dot and names one type only.
    void rows() {
        const QStringList boxes{"PDF", "DOC", "DOCX", "XLS", "XLSX", "RTF", "JSON", "ZIP"};
        QSet<QString> extensions;
        int i = 0;
        for (const FileFormat* format : FileFormats()) {
            QCOMPARE(format->box, i < boxes.size() ? i : -1);
            if (i < boxes.size())
                QCOMPARE(NameOf(format), boxes[i]);
            QVERIFY(format->write != nullptr);
            QVERIFY(!format->extensions.empty());
            for (const std::string_view e : format->extensions) {
                const QString extension = QString::fromLatin1(e.data(), qsizetype(e.size()));
                QVERIFY2(extension.startsWith('.') && extension == extension.toLower(), qPrintable(extension));
                QVERIFY2(!extensions.contains(extension), qPrintable(extension));
                extensions << extension;
            }
            ++i;
        }
        QVERIFY(i > boxes.size());
    }

    // A type marked as appending only is written into a stream with the bytes of its file in a folder;
    // every other type fails there as its writer first goes back, reads or names its file, so the mark
    // is neither missing nor wrong. Settings that change the finished file never go straight through.
    void appendsOnlyStreams_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("random");
        for (const FileFormat* format : FileFormats()) {
            QTest::addRow("%s lines", format->extension().data()) << ExtensionOf(format) << false;
            QTest::addRow("%s random", format->extension().data()) << ExtensionOf(format) << true;
        }
    }
    void appendsOnlyStreams() {
        QFETCH(QString, extension);
        QFETCH(bool, random);
        const FileFormat* format = FindFormat(extension.toStdString());
        qputenv("SOURCE_DATE_EPOCH", "1234567890");
        QTemporaryDir dir;
        const QString path = dir.filePath("streamed" + extension);
        ContentSettings settings;
        const std::int64_t side = format->limits.imageSide; // an icon holds few pixels
        // More random text than a writer's buffer holds, so that a writer going back in its file
        // cannot patch its bytes in the buffer alone.
        settings.size = side > 0 && side < 1000 ? std::min<std::int64_t>(150000, side * side / 2) : 600000;
        settings.mode = ContentMode::Lines;
        settings.random.enabled = random;
        settings.random.seed = 3;
        QCOMPARE(ErrorOf([&] {
                     DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), settings, {});
                 }),
                 QString());
        QCOMPARE(WritesStraightThrough(format, settings), format->appendsOnly);
        BytesKept sink;
        std::optional<Error> failure;
        try {
            DosyaKaydet(platform::File::intoStream(sink, ToPath(path)), settings, {});
        } catch (const Error& e) {
            failure = e;
        }
        qunsetenv("SOURCE_DATE_EPOCH");
        if (format->appendsOnly) {
            QVERIFY2(!failure, failure ? failure->what() : "");
            QVERIFY(sink.bytes == ReadAll(path));
        } else if (random && std::uint64_t(settings.size) > 2 * BufferedWriter::kDefaultCapacity) {
            // A small document, or one of repeated lines, may go back only into bytes still buffered.
            QVERIFY2(failure, "written into a stream, yet not marked as appending only");
        }
        for (const auto& change : std::initializer_list<void (*)(ContentSettings&)>{
                 [](ContentSettings& s) { s.exactSize = true; },
                 [](ContentSettings& s) { s.damage.kind = Damage::Kind::Truncate; },
             }) {
            ContentSettings changed = settings;
            change(changed);
            QVERIFY(!WritesStraightThrough(format, changed));
        }
    }

    // A name's type is the longest extension it ends in, letters in any case; a folder's dot counts for nothing.
    void typeOfAName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("upper case") << "REPORT.PDF"
                                    << "PDF";
        QTest::newRow("docx, not doc") << "a.docx"
                                       << "DOCX";
        QTest::newRow("doc") << "a.b.doc"
                             << "DOC";
        QTest::newRow("xlsx in a folder") << "book.d/t.XlSx"
                                          << "XLSX";
        QTest::newRow("a folder's extension") << "x.pdf/readme"
                                              << "text";
        QTest::newRow("more after the extension") << "a.pdf.txt"
                                                  << "text";
        QTest::newRow("no dot") << "pdf"
                                << "text";
        QTest::newRow("csv") << "data.csv"
                             << "CSV";
        QTest::newRow("tsv") << "data.TSV"
                             << "TSV";
        QTest::newRow("a hidden name") << ".json"
                                       << "JSON";
    }
    void typeOfAName() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(NameOf(FindFormat(name.toStdString())), type);
    }

    // Each type has a switch of its own, all on by default; none() turns every one off.
    void switches() {
        ConversionSwitches s;
        s.set(*FindFormat(".pdf"), false);
        s.set(*FindFormat(".csv"), false);
        QVERIFY(!ConvertedFormat("a.pdf", s));
        QVERIFY(!ConvertedFormat("a.csv", s));
        QCOMPARE(NameOf(ConvertedFormat("a.docx", s)), QString("DOCX"));
        QCOMPARE(NameOf(ConvertedFormat("a.tsv", s)), QString("TSV"));
        QVERIFY(AnyConverted(s));
        ConversionSwitches one = ConversionSwitches::none();
        QVERIFY(!AnyConverted(one));
        one.set(*FindFormat(".csv"), true);
        QCOMPARE(NameOf(ConvertedFormat("a.csv", one)), QString("CSV"));
        QVERIFY(!ConvertedFormat("a.tsv", one) && AnyConverted(one));
        one.set(*FindFormat(".csv"), false);
        QVERIFY(!AnyConverted(one));
    }

    // A document that cannot be padded to its size fails with an error of kind CannotPad that carries
    // its size without padding, and leaves the plain text; at that size it succeeds and is that long.
    // A text of rows, whose last row is cut short at any smaller size, is asked for a larger one.
    void cannotPadCarriesTheUnpaddedSize_data() { AddRowPerFormat(); }
    void cannotPadCarriesTheUnpaddedSize() {
        QFETCH(QString, extension);
        const FileFormat* format = FindFormat(extension.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath("padded" + extension);
        QByteArray plain;
        for (int i = 0; i < 200; ++i)
            plain += "line " + QByteArray::number(i) + "\r\n";
        WriteAll(path, plain);
        const std::uint64_t tooFar = format->padding.cutsLastLine ? std::uint64_t(plain.size()) * 4 : 1;
        const PadOutcome missed = ConvertAtSize(path, tooFar);
        QVERIFY2(missed.failed, "no error");
        QCOMPARE(missed.kind, Error::Kind::CannotPad);
        QVERIFY(missed.unpadded.has_value());
        QVERIFY(ReadAll(path) == plain);
        const PadOutcome fitted = ConvertAtSize(path, *missed.unpadded);
        QVERIFY2(!fitted.failed, qPrintable(QString("unpadded size %1").arg(*missed.unpadded)));
        QCOMPARE(std::uint64_t(QFileInfo(path).size()), *missed.unpadded);
    }

    // A document that does not fit on the disk fails, naming the file and the system's reason, and
    // leaves the plain text as it was and no other file: every type of the table, with writes that
    // fail as a full disk's would and on a small tmpfs that fills up.
    void fullDiskKeepsThePlainText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("realDisk");
        for (const FileFormat* format : FileFormats()) {
            const QString name =
                "full" + QString::fromLatin1(format->extension().data(), qsizetype(format->extension().size()));
            QTest::addRow("%s, writes fail", qPrintable(name)) << name << false;
            QTest::addRow("%s, a full tmpfs", qPrintable(name)) << name << true;
        }
    }
    void fullDiskKeepsThePlainText() {
        QFETCH(QString, name);
        QFETCH(bool, realDisk);
        QTemporaryDir dir;
        const QString folder = dir.filePath("small");
        std::optional<SmallDisk> disk;
        if (realDisk) {
            disk.emplace(folder, "256k");
            if (!disk->mounted())
                QSKIP(disk->skipReason());
        }
        QDir().mkpath(folder);
        // Lines of random printable characters: no type makes them much smaller than the text. An
        // image type with few pixels a side (an icon) takes fewer of them.
        const FileFormat* format = FindFormat(name.toStdString());
        const qint64 side = format->limits.imageSide;
        const int lines = side > 0 && side < 1000 && side * side < 2000 * 102 ? int(side * side / 102) : 2000;
        QRandomGenerator random(7);
        QByteArray plain;
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < 100; ++i)
                plain += char(0x20 + random.bounded(95));
            plain += "\r\n";
        }
        const QString path = folder + "/" + name;
        WriteAll(path, plain);
        QCOMPARE(ReadAll(path), plain);
        // On the small disk, ballast leaves a few KiB beside the text: also a lossy sound, far smaller
        // than its text, does not fit.
        const QString ballast = dir.filePath("small/.ballast");
        if (realDisk) {
            QFile fill(ballast);
            QVERIFY(fill.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'b');
            while (QStorageInfo(folder).bytesAvailable() > 16 * 1024 && fill.write(block) == block.size() &&
                   fill.flush()) {
            }
        }
        QString message;
        {
            std::optional<FailingWrites> full;
            if (!realDisk)
                full.emplace(8 * 1024);
            message = ErrorOf([&] { ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{}); });
        }
        QVERIFY2(message.contains("\"" + path + "\"") && message.contains("No space left on device"),
                 qPrintable(message));
        QVERIFY(ReadAll(path) == plain);
        QFile::remove(ballast);
        QCOMPARE(FileNames(folder), QStringList{name});
    }
};

QTEST_GUILESS_MAIN(TestFormatTable)
#include "TestFormatTable.moc"
