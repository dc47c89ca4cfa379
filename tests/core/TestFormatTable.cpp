#include "Error.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "formats/FormatTable.h"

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
        // Lines of random printable characters: no type makes them much smaller than the text.
        QRandomGenerator random(7);
        QByteArray plain;
        for (int line = 0; line < 2000; ++line) {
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
