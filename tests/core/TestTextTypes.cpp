#include "Error.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "formats/FormatTable.h"
#include "platform/File.h"
#include "run/DosyaKaydet.h"
#include "text/Ansi.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

// The text documents of one unit per line, each read back by its independent readers
// (tests/support/text_readers.py).
const QStringList kTypes{".xml", ".html", ".md", ".yaml", ".svg", ".eml"};

// argv: the document, the plain text it holds, the plain text's encoding, and "all" (the document
// holds every line) or "prefix" (the first lines, at least one). The plain text's lines are what
// the document's type makes of them: XML, SVG and Markdown hold control characters but the tab as
// their symbols, HTML too but character 11, a line break, and DEL, its symbol; Markdown drops empty
// lines; YAML and the message's text keep every character.
const QString kCheckLines = QStringLiteral(R"(
import os, re, sys
sys.path.insert(0, '%1')
import text_readers
path, plain, encoding, how = sys.argv[1:5]
text = open(plain, 'rb').read().decode(encoding)
if text.startswith('\ufeff'):
    text = text[1:]
expected = re.split(r'\r\n|\r|\n', text)
if expected[-1] == '':
    expected.pop()
ext = os.path.splitext(path)[1].lower()
symbol = lambda c: chr(0x2400 + ord(c)) if ord(c) < 0x20 and c != '\t' else c
html = lambda c: '\n' if c == '\x0b' else '\u2421' if c == '\x7f' else symbol(c)
rule = {'.xml': symbol, '.svg': symbol, '.md': symbol, '.html': html}.get(ext)
if rule:
    expected = [''.join(map(rule, line)) for line in expected]
if ext == '.md':
    expected = [line for line in expected if line]
got = text_readers.read(path)
if how == 'prefix':
    assert got and got == expected[:len(got)], (got[:2], expected[:2], len(got))
else:
    first = next((i for i, (a, b) in enumerate(zip(got, expected)) if a != b), None)
    assert got == expected, (len(got), len(expected), first, first is not None and (got[first][:300], expected[first][:300]))
print('ok')
)")
                                .arg(PADWRIGHT_TEST_SUPPORT);

// Lines with every character that one of the formats must escape or that its readers would drop:
// markup, references, blanks at the edges, control characters, words YAML reads as other values,
// characters beyond ASCII, and long lines that fold, with blanks where they fold.
QStringList EscapedLines() {
    QString numbers;
    for (int i = 0; i < 100; ++i)
        numbers += QString::asprintf("%03d ", i);
    return {"<a href=\"x\">&amp;</a> ]]> &#32; --> <!--",
            "*e* _u_ `c` [l](u) ![i](s) # h {a} \\ | ~~x~~",
            "1. one",
            "- item",
            "+ plus",
            "> quote",
            "    four spaces",
            "  lead and trail  ",
            " ",
            "\ttab\tin\t",
            "ctrl \x01 \x0b \x0c \x1b \x1f \x7f end",
            "caf\u00e9 \u20ac \u201cq\u201d",
            "yes",
            "No",
            "null",
            "~~~",
            "---",
            "***",
            "a: b # c",
            "",
            "'single' \"double\"",
            "=3D =?utf-8?q?x?= =",
            "From the start",
            numbers,
            QString(75, 'x') + " ",
            QString(78, 'y') + "  z",
            "end"};
}

} // namespace

class TestTextTypes : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static QString check(const QString& path, const QString& plain, const char* encoding, const char* how = "all") {
        const ProcessResult r = RunPython(kCheckLines, {path, plain, encoding, how});
        return r.exitCode == 0 && r.out.startsWith("ok") ? QString() : QString::fromUtf8(r.err + r.out);
    }

    // Writes a generated file of the settings: the document, and its plain text beside it (for an
    // exact size, a longer one).
    static void generate(const QString& path, ContentSettings s) {
        DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), s, {});
        if (s.exactSize)
            s.size *= 2;
        s.exactSize = false;
        DosyaKaydet(platform::File::create(ToPath(path + ".txt"), platform::File::Mode::CreateNew), s, {});
    }

private slots:
    // Every type is in the format table under each of its extensions, in any letter case.
    void extensions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("xml") << "a.xml"
                             << ".xml";
        QTest::newRow("HTML") << "a.HTML"
                              << ".html";
        QTest::newRow("htm") << "d.htm"
                             << ".html";
        QTest::newRow("md") << "a.md"
                            << ".md";
        QTest::newRow("markdown") << "e.markdown"
                                  << ".md";
        QTest::newRow("Yaml") << "b.Yaml"
                              << ".yaml";
        QTest::newRow("yml") << "c.yml"
                             << ".yaml";
        QTest::newRow("svg") << "a.SVG"
                             << ".svg";
        QTest::newRow("eml") << "a.eml"
                             << ".eml";
    }
    void extensions() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        const FileFormat* format = FindFormat(name.toStdString());
        QVERIFY(format);
        QCOMPARE(QString::fromLatin1(format->extension().data(), qsizetype(format->extension().size())), type);
    }

    // A document made straight from the filler has the bytes of the one converted from its plain
    // text, in Lines and in Char mode (a message is dated by SOURCE_DATE_EPOCH, so that it is the same).
    void madeAsConverted_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("lines");
        for (const QString& type : kTypes)
            for (const bool lines : {true, false})
                QTest::addRow("%s %s", qPrintable(type), lines ? "lines" : "char") << type << lines;
    }
    void madeAsConverted() {
        QFETCH(QString, type);
        QFETCH(bool, lines);
        qputenv("SOURCE_DATE_EPOCH", "1234567890");
        const auto unset = qScopeGuard([] { qunsetenv("SOURCE_DATE_EPOCH"); });
        ContentSettings s;
        s.size = 150000;
        s.mode = lines ? ContentMode::Lines : ContentMode::Char;
        s.line = "a <b> & \"c\" * \t";
        s.character = " ";
        // Of one name, in two folders: the name is the title and the subject.
        const QString folder = m_dir.filePath(QString(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(folder + "/made") && QDir().mkpath(folder + "/converted"));
        const QString made = folder + "/made/a" + type;
        DosyaKaydet(platform::File::create(ToPath(made), platform::File::Mode::CreateNew), s, {});
        const QString converted = folder + "/converted/a" + type;
        ContentSettings plain = s;
        plain.convert = ConversionSwitches::none();
        DosyaKaydet(platform::File::create(ToPath(converted), platform::File::Mode::CreateNew), plain, {});
        ConvertIfAsked(ToPath(converted), ConversionSwitches{}, ConvertOptions{});
        const QByteArray a = ReadAll(made);
        QVERIFY(a.size() > 1000);
        QVERIFY2(a == ReadAll(converted), "the two differ");
    }

    // The read-back table: each type holds the lines of a text as its readers give them back.
    void readBack_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        for (const QString& type : kTypes) {
            QVERIFY(FindFormat(type.toStdString()));
            for (const char* text :
                 {"escapes", "escapes in UTF-8", "char", "char of spaces", "random", "lines", "empty", "exact"})
                QTest::addRow("%s %s", qPrintable(type), text) << type << QString(text);
        }
    }
    void readBack() {
        QFETCH(QString, type);
        QFETCH(QString, text);
        const QString path = m_dir.filePath(QString(QTest::currentDataTag()).replace(' ', '_') + type);
        ContentSettings s;
        if (text.startsWith("escapes")) {
            // A plain file of the lines, converted as a run converts it.
            const bool utf8 = text.endsWith("UTF-8");
            const AnsiCodec codec = utf8 ? AnsiCodec(65001) : AnsiCodec(1252);
            QStringList lines = EscapedLines();
            if (utf8)
                lines << "\u2192 \u03c0 \U0001F600" << QString::fromUtf8("\u00e9\u2192\U0001F600").repeated(40);
            std::string plain(codec.byteOrderMark());
            for (const QString& line : lines)
                plain += codec.fromUtf8(line.toStdString()) + "\r\n";
            WriteAll(path, QByteArray::fromStdString(plain));
            WriteAll(path + ".txt", QByteArray::fromStdString(plain));
            const QString error = ConvertPlainFile(
                path, [](LineSource& source, const std::filesystem::path& file) { ConvertLines(source, file); }, codec);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const QString read = check(path, path + ".txt", utf8 ? "utf-8" : "cp1252");
            QVERIFY2(read.isEmpty(), qPrintable(read));
            return;
        }
        // Generated text: made as the document is written.
        if (text == "char") {
            s.size = 200000; // pieces of a line many times over
            s.character = "x";
        } else if (text == "char of spaces") {
            s.size = 70000;
            s.character = " ";
        } else if (text == "random") {
            s.size = 60000;
            s.mode = ContentMode::Lines;
            s.line = std::string(100, 'r');
            s.random = {true, 5, 30, 100};
        } else if (text == "lines") {
            s.size = 300000;
            s.mode = ContentMode::Lines;
        } else if (text == "exact") {
            s.size = 20000;
            s.mode = ContentMode::Lines;
            s.exactSize = true;
        }
        generate(path, s);
        if (s.exactSize)
            QCOMPARE(QFileInfo(path).size(), s.size);
        const QString read = check(path, path + ".txt", "cp1252", s.exactSize ? "prefix" : "all");
        QVERIFY2(read.isEmpty(), qPrintable(read));
    }
};

QTEST_GUILESS_MAIN(TestTextTypes)
#include "TestTextTypes.moc"
