#include "Error.h"
#include "TestSupport.h"
#include "content/PdfRendering.h"
#include "formats/FormatTable.h"
#include "platform/File.h"
#include "run/DosyaKaydet.h"
#include "text/Ansi.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

// argv: the file. Reads it with the independent readers of its type and prints, as JSON, its lines
// and how many of them each slide or chapter holds. A line break within a line reads as "\n".
// odfpy reads the OpenDocument packages; the PowerPoint slides are read in the presentation's
// order with Python's zipfile and ElementTree; epubcheck checks the book, which is read in the
// order of its spine. Every package opens with a stored "mimetype" where its format asks for one.
const QString kReadLines = R"PY(
import json, subprocess, sys, zipfile
import xml.etree.ElementTree as ET
path = sys.argv[1]
kind = path.rsplit('.', 1)[1].lower()
z = zipfile.ZipFile(path)
assert z.testzip() is None
first = z.infolist()[0]
if kind != 'pptx':
    assert first.filename == 'mimetype' and first.compress_type == zipfile.ZIP_STORED and not first.extra, first
lines, groups = [], []
if kind in ('odt', 'ods', 'odp'):
    from odf.opendocument import load
    from odf import draw, table, teletype, text
    doc = load(path)
    assert doc.mimetype == z.read('mimetype').decode('ascii'), doc.mimetype
    if kind == 'odt':
        lines = [teletype.extractText(p) for p in doc.text.getElementsByType(text.P)]
    elif kind == 'ods':
        cells = [r.getElementsByType(table.TableCell) for r in doc.spreadsheet.getElementsByType(table.TableRow)]
        assert all(len(c) == 1 for c in cells), cells[:3]
        lines = [teletype.extractText(c[0]) for c in cells]
    else:
        for page in doc.presentation.getElementsByType(draw.Page):
            ps = page.getElementsByType(text.P)
            groups.append(len(ps))
            lines += [teletype.extractText(p) for p in ps]
elif kind == 'pptx':
    A = '{http://schemas.openxmlformats.org/drawingml/2006/main}'
    P = '{http://schemas.openxmlformats.org/presentationml/2006/main}'
    R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
    names = set(z.namelist())
    # Every part has a content type, by its name or by its extension.
    types = ET.fromstring(z.read('[Content_Types].xml'))
    overrides = {o.get('PartName') for o in types if o.tag.endswith('Override')}
    defaults = {d.get('Extension') for d in types if d.tag.endswith('Default')}
    assert all('/' + n in overrides or n.rsplit('.', 1)[1] in defaults for n in names), names
    assert overrides <= {'/' + n for n in names}, overrides
    def targets(part):
        folder, name = part.rsplit('/', 1)
        rels = ET.fromstring(z.read(folder + '/_rels/' + name + '.rels'))
        found = {r.get('Id'): r.get('Target') for r in rels}
        for target in found.values():
            resolved = []
            for step in (folder + '/' + target).split('/'):
                if step == '..':
                    resolved.pop()
                else:
                    resolved.append(step)
            assert '/'.join(resolved) in names, (part, target)
        return folder, found
    folder, found = targets('ppt/presentation.xml')
    presentation = ET.fromstring(z.read('ppt/presentation.xml'))
    for slide_id in presentation.find(P + 'sldIdLst'):
        name = folder + '/' + found[slide_id.get(R + 'id')]
        targets(name)
        ps = ET.fromstring(z.read(name)).findall('.//' + A + 'p')
        groups.append(len(ps))
        for p in ps:
            line = ''
            for child in p:
                if child.tag == A + 'r':
                    line += ''.join(t.text or '' for t in child.findall(A + 't'))
                elif child.tag == A + 'br':
                    line += '\n'
            lines.append(line)
elif kind == 'epub':
    # The quick compiler alone: the check is over before the optimizing one would pay off.
    check = subprocess.run(['java', '-XX:TieredStopAtLevel=1', '-XX:+UseSerialGC', '-jar',
                            '/usr/share/java/epubcheck.jar', path], capture_output=True, text=True)
    assert check.returncode == 0 and 'No errors or warnings detected' in check.stdout, check.stdout + check.stderr
    O = '{http://www.idpf.org/2007/opf}'
    X = '{http://www.w3.org/1999/xhtml}'
    package = ET.fromstring(z.read('EPUB/package.opf'))
    items = {i.get('id'): i.get('href') for i in package.iter(O + 'item')}
    for ref in package.iter(O + 'itemref'):
        ps = ET.fromstring(z.read('EPUB/' + items[ref.get('idref')])).find(X + 'body').findall(X + 'p')
        groups.append(len(ps))
        for p in ps:
            line = p.text or ''
            for br in p:
                assert br.tag == X + 'br', br.tag
                line += '\n' + (br.tail or '')
            lines.append(line)
print(json.dumps({'lines': lines, 'groups': groups}))
)PY";

const QStringList kTypes{"odt", "ods", "odp", "pptx", "epub"};

struct Read {
    QString error;
    QStringList lines;
    QList<int> groups;
};

Read ReadLines(const QString& path) {
    const ProcessResult r = RunPython(kReadLines, {path});
    Read read;
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    if (r.exitCode != 0 || o.isEmpty()) {
        read.error = QString::fromUtf8(r.err + r.out);
        return read;
    }
    for (const QJsonValue v : o.value("lines").toArray())
        read.lines << v.toString();
    for (const QJsonValue v : o.value("groups").toArray())
        read.groups << v.toInt();
    return read;
}

// The text of lines in the system's code page, each ended by CR LF.
QByteArray PlainText(const QStringList& lines) {
    const AnsiCodec& codec = AnsiCodec::system();
    std::string text(codec.byteOrderMark());
    for (const QString& line : lines)
        text += codec.fromUtf8(line.toStdString()) + "\r\n";
    return QByteArray::fromStdString(text);
}

// How many lines each slide holds: a PDF page's lines each, an empty text one empty slide.
QList<int> SlidesOf(int lines) {
    const int perSlide = PdfPageLines(96).perPage;
    QList<int> slides;
    for (; lines > 0; lines -= perSlide)
        slides << std::min(lines, perSlide);
    return slides.isEmpty() ? QList<int>{0} : slides;
}

} // namespace

// .odt, .ods, .odp, .pptx and .epub: each line of the text one paragraph, cell or slide line, read
// back by readers that are not ours.
class TestXmlPackages : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Makes a generated file of the settings as a run does: the message of its error, if any.
    QString Make(const QString& path, const ContentSettings& s) {
        return ErrorOf(
            [&] { DosyaKaydet(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), s, {}); });
    }

private slots:
    void init() { SKIP_SLOW_ROW(); }

    // The table over the types: a text of lines with characters each format must escape (read back
    // from its plain file), random text of every printable character of the code page, a Char run of one line longer
    // than a piece of the line source, an empty text, and files of an exact size (both made from the filler as it is
    // generated): one of some thousands of lines, and one a byte over the smallest document, which is refused below it.
    void readBack_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        for (const QString& type : kTypes)
            for (const char* content : {"escapes", "random", "char", "empty", "exact", "smallest"})
                QTest::addRow("%s %s", qPrintable(type), content) << type << QString(content);
    }
    void readBack() {
        QFETCH(QString, type);
        QFETCH(QString, content);
        // Extensions in any case; epubcheck warns of a book named otherwise than in lower case.
        const QString path =
            m_dir.filePath(content + "." + (content == "empty" && type != "epub" ? type.toUpper() : type));
        QStringList expected;
        if (content == "escapes") {
            // Markup characters, runs of spaces, a tab, a line break (11), a page break (12) and other
            // control characters, which XML cannot hold, an empty line and characters beyond ASCII,
            // over 150 lines: three slides.
            const QStringList lines{"a & b <c> d ]]> \"q\" 'a'",
                                    "  two  spaces  ",
                                    "tab\there",
                                    "line\vbreak",
                                    "page\fbreak",
                                    QString("\u0001bell\u001f and NUL ") + QChar(0),
                                    "",
                                    "caf\u00e9 \u00fc \u20ac",
                                    "_x0041_ &amp;",
                                    "end"};
            QStringList text;
            for (int i = 0; i < 15; ++i)
                text += lines;
            WriteAll(path, PlainText(text));
            ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{});
            for (QString line : text)
                expected << line.replace('\v', '\n')
                                .replace('\f', QChar(0x240C))
                                .replace(QChar(1), QChar(0x2401))
                                .replace(QChar(0x1f), QChar(0x241F))
                                .replace(QChar(0), QChar(0x2400));
        } else if (content == "random") {
            ContentSettings s;
            s.random.enabled = true;
            s.random.seed = 7;
            s.size = 100000;
            const QString text = m_dir.filePath("random-" + type + ".txt");
            QVERIFY(Make(text, s).isEmpty());
            const QString error = Make(path, s);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            expected = QString::fromStdString(AnsiCodec::system().toUtf8(ReadAll(text).toStdString()))
                           .split("\r\n", Qt::SkipEmptyParts);
            QVERIFY(expected.size() > 1000);
        } else if (content == "char") {
            ContentSettings s;
            s.size = 3 << 20;
            const QString error = Make(path, s);
            if (type == "ods") {
                // Past a cell's characters: the workbook's error, and the plain text kept.
                QVERIFY2(error.contains("Cell A1 cannot hold 3,145,728 characters: a cell holds at most 32,767"),
                         qPrintable(error));
                QVERIFY(ReadAll(path).endsWith(QByteArray(1000, 'A')));
                QVERIFY(QFileInfo(path).size() >= s.size);
                return;
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            expected << QString(s.size, 'A');
        } else if (content == "empty") {
            WriteAll(path, {});
            ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{});
            if (type == "ods")
                expected << ""; // a sheet has a row
        } else {
            ContentSettings s;
            s.mode = ContentMode::Lines;
            s.line = "Hello World!";
            s.size = 300000;
            s.exactSize = true;
            if (content == "smallest") {
                s.size = 1;
                const QRegularExpressionMatch m =
                    QRegularExpression("the smallest \\." + type + " file is (\\d+) bytes\\.").match(Make(path, s));
                QVERIFY(m.hasMatch());
                QVERIFY(!QFileInfo::exists(path));
                s.size = m.captured(1).toLongLong() + 1;
                if (type == "ods")
                    expected << "";
            }
            const QString error = Make(path, s);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(QFileInfo(path).size(), s.size);
        }
        const Read read = ReadLines(path);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        if (content == "exact") {
            // Whole lines: the archive comment takes the rest.
            QVERIFY(read.lines.size() > 2000);
            expected = QStringList(read.lines.size(), "Hello World!");
        }
        QCOMPARE(read.lines, expected);
        if (type == "odp" || type == "pptx")
            QCOMPARE(read.groups, SlidesOf(int(expected.size())));
        if (type == "epub" && content != "exact")
            QCOMPARE(read.groups, QList<int>{int(expected.size())});
    }

    // A book of more than a few megabytes goes on in chapters of a few megabytes each.
    void epubChapters() {
        const QString path = m_dir.filePath("chapters.epub");
        ContentSettings s;
        s.mode = ContentMode::Lines;
        s.line = "Chapter line";
        s.size = 7 << 20; // some 12 MiB of XHTML
        const QString error = Make(path, s);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const Read read = ReadLines(path);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        QCOMPARE(read.lines.size(), s.size / 14);
        QVERIFY2(read.groups.size() >= 3 && read.groups.size() <= 4, qPrintable(QString::number(read.groups.size())));
        for (const int lines : read.groups.mid(0, read.groups.size() - 1))
            QCOMPARE(lines, read.groups.first());
    }

    // A sheet takes 1,048,576 rows: a value past them fails as the XML workbook fails, and the file
    // keeps its plain text; empty lines past them lose nothing and are left out.
    void odsRowLimit() {
        const QByteArray full = QByteArray("v\r\n").repeated(1048576);
        const struct {
            const char* name;
            QByteArray text;
            const char* error;
        } cases[] = {
            {"full.ods", full, nullptr},
            {"empty-after.ods", full + QByteArray("\r\n").repeated(3), nullptr},
            {"past.ods", full + "\r\n\r\nw\r\n",
             "Row 1,048,579 is past the end of the sheet: a sheet has at most 1,048,576 rows."},
        };
        for (const auto& c : cases) {
            const QString path = m_dir.filePath(c.name);
            WriteAll(path, c.text);
            const QString error =
                ErrorOf([&] { ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{}); });
            if (c.error) {
                QVERIFY2(error.contains(c.error), qPrintable(error));
                QCOMPARE(ReadAll(path), c.text);
                continue;
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // odfpy takes minutes over a million rows: the sheet's XML, row by row.
            const ProcessResult r =
                RunPython("import re, sys, zipfile\n"
                          "xml = zipfile.ZipFile(sys.argv[1]).read('content.xml').decode()\n"
                          "print(xml.count('<table:table-row>'), xml.count('<text:p>v</text:p>'))\n",
                          {path});
            QCOMPARE(r.out.trimmed(), QByteArray("1048576 1048576"));
        }
    }

    // In a text of UTF-8, a cell counts its characters as UTF-16 units, a character above U+FFFF two.
    void odsCellInUtf16Units() {
        const AnsiCodec utf8(65001);
        const QByteArray face = "\xF0\x9F\x98\x80"; // U+1F600
        const struct {
            const char* name;
            QByteArray line;
            const char* error;
        } cases[] = {
            {"fits.ods", face.repeated(16383) + "a", nullptr},
            {"over.ods", face.repeated(16384), "Cell A1 cannot hold 32,768 characters"},
        };
        for (const auto& c : cases) {
            const QString path = m_dir.filePath(c.name);
            WriteAll(path, c.line + "\r\n");
            const QString error = ConvertPlainFile(
                path, [](LineSource& lines, const std::filesystem::path& p) { ConvertLines(lines, p); }, utf8);
            if (c.error) {
                QVERIFY2(error.contains(c.error), qPrintable(error));
                continue;
            }
            QVERIFY2(error.isEmpty(), qPrintable(error));
            const Read read = ReadLines(path);
            QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
            QCOMPARE(read.lines, QStringList{QString::fromUtf8(c.line)});
        }
    }

    // The office suite opens and converts each of its types without a complaint: one call for all.
    void officeSuiteConverts() {
        QTemporaryDir dir;
        const QStringList lines(100, "Hello <World> & more");
        QStringList files;
        for (const QString type : {"odt", "ods", "odp", "pptx"}) {
            const QString path = dir.filePath("suite-" + type + "." + type);
            WriteAll(path, PlainText(lines));
            ConvertIfAsked(ToPath(path), ConversionSwitches{}, ConvertOptions{});
            files << path;
        }
        const ProcessResult r =
            Run("soffice", QStringList{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                                       "--norestore", "--convert-to", "pdf", "--outdir", dir.filePath("pdf")} +
                               files);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        for (const QString& file : files) {
            const QString pdf = dir.filePath("pdf/" + QFileInfo(file).completeBaseName() + ".pdf");
            const ProcessResult text = Run("pdftotext", {"-layout", pdf, "-"});
            QVERIFY2(text.exitCode == 0, qPrintable(file + ": " + text.err));
            QCOMPARE(QString::fromUtf8(text.out).count("Hello <World> & more"), lines.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestXmlPackages)
#include "TestXmlPackages.moc"
