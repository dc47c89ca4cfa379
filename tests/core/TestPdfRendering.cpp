#include "TestSupport.h"
#include "content/LineSource.h"
#include "content/PdfRendering.h"
#include "formats/FormatTable.h"
#include "text/Ansi.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

ConvertOptions PdfOptions(int dpi) {
    ConvertOptions options;
    options.pdfDpi = dpi;
    return options;
}

// The PDF documents are read back with qpdf and poppler-utils only.
struct Word {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

QList<Word> Words(const QString& pdf) {
    const ProcessResult r = Run("pdftotext", {"-bbox", pdf, "-"});
    QList<Word> words;
    int page = 0;
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        if (line.contains("<page "))
            ++page;
        const auto m = word.match(line);
        if (m.hasMatch())
            words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                          m.captured(4).toDouble(), m.captured(5)});
    }
    return words;
}

QString PdfInfo(const QString& pdf, const QString& field) {
    const ProcessResult r = Run("pdfinfo", {pdf});
    for (const QString& line : QString::fromUtf8(r.out).split('\n'))
        if (line.startsWith(field + ":"))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

QString PageText(const QString& pdf, int page) {
    const QString p = QString::number(page);
    return QString::fromUtf8(Run("pdftotext", {"-f", p, "-l", p, "-layout", pdf, "-"}).out);
}

QByteArray NumberedLines(int first, int last) {
    QByteArray text;
    for (int i = first; i <= last; ++i)
        text += "Line " + QByteArray::number(i) + "\r\n";
    return text;
}

} // namespace

class TestPdfRendering : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Writes the plain text, converts it in place, and checks what every document must be.
    QString convert(const QString& name, const QByteArray& text, int dpi = 96,
                    const AnsiCodec& codec = AnsiCodec::system()) {
        const QString path = m_dir.filePath(name);
        WriteAll(path, text);
        LineSource lines(ToPath(path), nullptr, codec);
        ConvertLines(lines, ToPath(path), PdfOptions(dpi));
        const ProcessResult check = Run("qpdf", {"--check", path});
        if (check.exitCode != 0)
            qWarning("%s", check.out.constData());
        // Every compressed stream is a whole zlib stream, its checksum included, as Python's zlib
        // reads it (qpdf does not look at the checksum).
        const ProcessResult streams =
            RunPython("import re, sys, zlib\n"
                      "data = open(sys.argv[1], 'rb').read()\n"
                      "found = re.findall(rb'/FlateDecode>>\\nstream\\n(.*?)\\nendstream', data, re.S)\n"
                      "assert found\n"
                      "for s in found:\n"
                      "    zlib.decompress(s)\n"
                      "print(len(found))\n",
                      {path});
        [&] {
            QCOMPARE(check.exitCode, 0);
            QVERIFY2(streams.exitCode == 0, streams.err.constData());
            QCOMPARE(PdfInfo(path, "Page size"), QStringLiteral("595 x 842 pts (A4)"));
            QCOMPARE(PdfInfo(path, "Encrypted"), QStringLiteral("no"));
        }();
        return path;
    }

private slots:
    // Lines per page and the top of the last line, for the common screen resolutions: the layout
    // is 30 units from the left and top, 15 units a step, a page break before a line whose top
    // lies below H - 30.
    void pageLayout_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<int>("linesPerPage");
        QTest::addColumn<int>("lastTop");
        QTest::addColumn<int>("charHeight");
        QTest::newRow("96") << 96 << 71 << 1080 << 13;
        QTest::newRow("120") << 120 << 90 << 1365 << 17;
        QTest::newRow("144") << 144 << 109 << 1650 << 20;
        QTest::newRow("192") << 192 << 146 << 2205 << 27;
        QTest::newRow("109: a top of exactly H - 30 still fits") << 109 << 82 << 1245 << 15;
        QTest::newRow("90: 12.5 units of height round up") << 90 << 67 << 1020 << 13;
    }
    void pageLayout() {
        QFETCH(int, dpi);
        QFETCH(int, linesPerPage);
        QFETCH(int, lastTop);
        QFETCH(int, charHeight);
        const double pt = 72.0 / dpi;
        const QString pdf = convert(QString("layout%1.pdf").arg(dpi), NumberedLines(1, linesPerPage + 1), dpi);
        QCOMPARE(PdfInfo(pdf, "Pages"), QStringLiteral("2"));

        QList<Word> labels; // the word "Line" of every line, in order
        QStringList numbers;
        for (const Word& w : Words(pdf)) {
            if (w.text == "Line")
                labels.append(w);
            else
                numbers.append(QString("%1:%2").arg(w.page).arg(w.text));
        }
        QCOMPARE(labels.size(), linesPerPage + 1);
        QCOMPARE(numbers.first(), QStringLiteral("1:1"));
        QCOMPARE(numbers[linesPerPage - 1], QString("1:%1").arg(linesPerPage));
        QCOMPARE(numbers.last(), QString("2:%1").arg(linesPerPage + 1));

        const Word& first = labels.first();
        const Word& last = labels[linesPerPage - 1];
        const Word& next = labels.last();
        // Left edge, and the font size through the advance widths of "Line" (1890 thousandths of an em).
        QVERIFY(qAbs(first.xMin - 30 * pt) < 0.01);
        QVERIFY2(qAbs((first.xMax - first.xMin) - 1.890 * charHeight * pt) < 0.01,
                 qPrintable(QString::number(first.xMax)));
        // The text hangs from the top of its cell: its glyph box starts below the cell's top and
        // above the baseline, one ascent lower.
        QVERIFY2(first.yMin > 30 * pt && first.yMin < 30 * pt + 0.905 * charHeight * pt,
                 qPrintable(QString::number(first.yMin)));
        QVERIFY(qAbs((last.yMin - first.yMin) - (lastTop - 30) * pt) < 0.01);
        QVERIFY(qAbs((labels[1].yMin - first.yMin) - 15 * pt) < 0.01);
        // The next page starts at the top again, in the same font.
        QVERIFY(qAbs(next.yMin - first.yMin) < 0.01);
        QVERIFY(qAbs((next.xMax - next.xMin) - (first.xMax - first.xMin)) < 0.01);
        const QString fonts = QString::fromUtf8(Run("pdffonts", {"-f", "2", "-l", "2", pdf}).out);
        QVERIFY2(QRegularExpression(R"(\nArial\s+TrueType\s+WinAnsi\s+no)").match(fonts).hasMatch(), qPrintable(fonts));
    }

    // What a page shows, read back as text.
    void text_data() {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty text: one blank page") << QByteArray() << 1252u << 1 << QString();
        QTest::newRow("line breaks of every kind")
            << QByteArray("one\r\ntwo\rthree\nfour\r\n") << 1252u << 1 << QString("one\ntwo\nthree\nfour");
        QTest::newRow("Windows-1252 and PDF string delimiters")
            << QByteArray("caf\xe9 \x80 5 (a) b) \\ \xbd") << 1252u << 1 << QString("café € 5 (a) b) \\ ½");
        QTest::newRow("UTF-8 code page: characters the font lacks become ?")
            << QByteArray("\xef\xbb\xbf"
                          "caf\xc3\xa9 \xe2\x82\xac \xe4\xb8\xad")
            << 65001u << 1 << QString("café € ?");
        QTest::newRow("the same page again and again: each page shown whole")
            << QByteArray("Same line\r\n").repeated(71 * 3 + 2) << 1252u << 4 << QString("Same line\nSame line");
    }
    void text() {
        QFETCH(QByteArray, plain);
        QFETCH(unsigned, codePage);
        QFETCH(int, pages);
        QFETCH(QString, shown);
        const AnsiCodec codec(codePage);
        const QString pdf =
            convert(QString("text-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'), plain, 96, codec);
        QCOMPARE(PdfInfo(pdf, "Pages"), QString::number(pages));
        const QString last = PageText(pdf, pages);
        QStringList shownLines;
        for (const QString& l : last.split('\n'))
            if (!l.trimmed().isEmpty() && l != "\f")
                shownLines.append(l.trimmed());
        QCOMPARE(shownLines.join('\n'), shown);
    }

    // Char-mode text is one line: it is drawn whole and runs off the right edge of the page.
    void oneLongLine() {
        const int length = 3 * int(LineSource::kPieceSize) + 5; // several pieces of the line source
        const QString pdf = convert("char.pdf", QByteArray(length, 'A'));
        QCOMPARE(PdfInfo(pdf, "Pages"), QStringLiteral("1"));
        const QList<Word> words = Words(pdf);
        QCOMPARE(words.size(), 1);
        QVERIFY(words[0].text.size() > 80 && words[0].text.size() < 120); // what fits on the page
        const ProcessResult qdf = Run("qpdf", {"--qdf", "--object-streams=disable", pdf, "-"});
        static const QRegularExpression run("A+");
        qsizetype longest = 0;
        for (auto it = run.globalMatch(QString::fromLatin1(qdf.out)); it.hasNext();)
            longest = qMax(longest, it.next().capturedLength());
        QCOMPARE(longest, qsizetype(length));
    }

    // Many pages hang in a tree of small nodes, and keep their order.
    void pageTree_data() {
        QTest::addColumn<int>("pages");
        QTest::newRow("1") << 1;
        QTest::newRow("32: one full node") << 32;
        QTest::newRow("33: a second level") << 33;
        QTest::newRow("1024: two full levels") << 1024;
        QTest::newRow("1025: a third level") << 1025;
    }
    void pageTree() {
        QFETCH(int, pages);
        const QString pdf = convert(QString("tree%1.pdf").arg(pages), NumberedLines(1, (pages - 1) * 71 + 1));
        QCOMPARE(PdfInfo(pdf, "Pages"), QString::number(pages));
        QCOMPARE(PageText(pdf, pages).trimmed(), QString("Line %1").arg((pages - 1) * 71 + 1));
        if (pages > 2)
            QCOMPARE(PageText(pdf, pages - 1).trimmed().section('\n', 0, 0).trimmed(),
                     QString("Line %1").arg((pages - 2) * 71 + 1));
        // Every node of the tree (written uncompressed) has at most 32 kids.
        const ProcessResult kids = RunPython(R"(
import re, sys
data = open(sys.argv[1], 'rb').read()
print(max(len(re.findall(rb'\d+ 0 R', k)) for k in re.findall(rb'/Kids\[([^\]]*)\]', data)))
)",
                                             {pdf});
        QVERIFY2(kids.out.trimmed().toInt() >= 1 && kids.out.trimmed().toInt() <= 32, kids.out + kids.err);
    }

    // The dispatch sends .pdf names in any letter case here, with the canvas resolution it is given.
    void dispatch() {
        const QString path = m_dir.filePath("Upper.PDF");
        WriteAll(path, NumberedLines(1, 91));
        ConversionSwitches switches = ConversionSwitches::none();
        switches.set(*FindFormat(".pdf"), true);
        ConvertIfAsked(ToPath(path), switches, PdfOptions(120));
        QCOMPARE(Run("qpdf", {"--check", path}).exitCode, 0);
        QCOMPARE(PdfInfo(path, "Pages"), QStringLiteral("2"));
        QCOMPARE(FileNames(m_dir.path()).filter("Upper"), QStringList{"Upper.PDF"});
    }
};

QTEST_GUILESS_MAIN(TestPdfRendering)
#include "TestPdfRendering.moc"
