/*
 * Runs Qt Test checks over the handling of file names in bulk: expanding a formula into names,
 * decoding and splitting a list file, saving it, and planning which names a run would give. A slot
 * whose name ends in _data fills a table, and the slot without that suffix then runs once for each
 * row, fetching the columns by the names given there. Results in std::string are converted to
 * QString as UTF-8 where they are compared with text in a table. Tests that touch the disk work in
 * temporary folders, with file names that differ from test to test, so no slot depends on another
 * having run.
 */
#include "Error.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "names/Formula.h"
#include "names/NameList.h"
#include "names/NameStore.h"
#include "run/NameRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {

// Reads each string as UTF-8. With QStringList on both sides, a failing QCOMPARE can report the
// first index that differs.
QStringList ToQt(const std::vector<std::string>& v) {
    QStringList out;
    for (const std::string& s : v)
        out << QString::fromStdString(s);
    return out;
}

// Builds UTF-16 bytes by hand, one pair of bytes for each QChar after the mark, with no check of
// surrogates. That lets a row hold a lone surrogate, which a real encoder might replace. In
// little-endian order "é" (U+00E9) becomes E9 00.
QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        // The explicit length of 1 matters: ASCII characters have a zero high byte, which a plain
        // C string would take as its end and drop.
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}

} // namespace

class TestNames : public QObject {
    Q_OBJECT

private:
    // Shared by the slots and removed with its contents when the test object goes. A new test
    // needs file names of its own in here.
    QTemporaryDir m_dir;

private slots:
    // Together the rows fix the order in which a wildcard is chosen: *, then $, %, & and #,
    // wherever they stand in the formula. Only the chosen character is replaced, at each place it
    // occurs, and the others stay as text. So "$*" gives "$a" to "$z", 26 names, and not 1000.
    void expansion_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("head"); // the first names, in order
        QTest::addColumn<QString>("last");
        QTest::newRow("default formula: 0 to 999 without leading zeros")
            << "test$.txt" << 1000
            << QStringList{"test0.txt", "test1.txt", "test2.txt", "test3.txt", "test4.txt",  "test5.txt",
                           "test6.txt", "test7.txt", "test8.txt", "test9.txt", "test10.txt", "test11.txt"}
            << "test999.txt";
        QTest::newRow("# twice: same digit in both places")
            << "a##.txt" << 10 << QStringList{"a00.txt", "a11.txt", "a22.txt", "a33.txt", "a44.txt",
                                              "a55.txt", "a66.txt", "a77.txt", "a88.txt", "a99.txt"}
            << "a99.txt";
        QTest::newRow("* wins over %, which stays")
            << "%*.txt" << 26 << QStringList{"%a.txt", "%b.txt", "%c.txt"} << "%z.txt";
        QTest::newRow("$ wins over %, which stays") << "f%$" << 1000 << QStringList{"f%0", "f%1"} << "f%999";
        QTest::newRow("* wins over $ though $ comes first") << "$*" << 26 << QStringList{"$a", "$b"} << "$z";
        QTest::newRow("% wins over & and #") << "#&%" << 5 << QStringList{"#&a", "#&e", "#&i", "#&o", "#&u"} << "#&u";
        QTest::newRow("& wins over # though # comes first")
            << "#&" << 21 << QStringList{"#b", "#c", "#d", "#f", "#g", "#h", "#j", "#k", "#l", "#m", "#n",
                                         "#p", "#q", "#r", "#s", "#t", "#v", "#w", "#x", "#y", "#z"}
            << "#z";
        QTest::newRow("# alone") << "#" << 10 << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"} << "9";
        QTest::newRow("* is lower-case letters only")
            << "*" << 26 << QStringList{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                        "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"}
            << "z";
        QTest::newRow("non-ASCII text around the wildcard")
            << "ünï$€.txt" << 1000 << QStringList{"ünï0€.txt"} << "ünï999€.txt";
        // A formula without a wildcard gives an empty list, not one name equal to the formula.
        QTest::newRow("no wildcard") << "plain.txt" << 0 << QStringList{} << "";
        QTest::newRow("empty formula") << "" << 0 << QStringList{} << "";
        QTest::newRow("look-alikes are no wildcards") << "a?b@c!.txt" << 0 << QStringList{} << "";
    }
    void expansion() {
        QFETCH(QString, formula);
        QFETCH(int, count);
        QFETCH(QStringList, head);
        QFETCH(QString, last);
        const QStringList names = ToQt(ExpandFormula(formula.toStdString()));
        QCOMPARE(names.size(), count);
        QCOMPARE(names.mid(0, head.size()), head);
        // last() must not be called on an empty list, which is what the rows without a wildcard
        // give.
        if (count > 0)
            QCOMPARE(names.last(), last);
        // FormulaWildcard has to agree with the expansion: it returns '\0' exactly for the rows
        // that expect no names.
        QCOMPARE(FormulaWildcard(formula.toStdString()) == '\0', count == 0);
    }

    void countChar() {
        QCOMPARE(CountChar("", '#'), std::size_t(0));
        QCOMPARE(CountChar("a#b##", '#'), std::size_t(3));
        QCOMPARE(CountChar("abc", '#'), std::size_t(0));
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // with every line break made CR LF
        QTest::newRow("UTF-8 without mark") << QByteArray("\xC3\x84rger.txt\r\nb.txt") << "Ärger.txt\r\nb.txt";
        // The literal is split because a hex escape takes in all hex digits that follow: in one
        // piece, the "a" of "a.txt" would become part of \xBF.
        QTest::newRow("UTF-8 mark is not part of the first name") << QByteArray("\xEF\xBB\xBF"
                                                                                "a.txt\r\nb.txt\r\n")
                                                                  << "a.txt\r\nb.txt\r\n";
        QTest::newRow("UTF-8 four-byte character") << QByteArray("\xF0\x9F\x98\x80.txt") << "\U0001F600.txt";
        QTest::newRow("Windows-1252 accented letter") << QByteArray("caf\xE9.txt\r\n") << "café.txt\r\n";
        QTest::newRow("Windows-1252 euro and quotes") << QByteArray("\x80\x93x\x94") << "€“x”";
        // C3 opens a two-byte sequence that never ends, so the bytes are not valid UTF-8 and the
        // content is read as Windows-1252, where C3 is "Ã".
        QTest::newRow("UTF-8 cut short at the end is Windows-1252") << QByteArray("ab\xC3") << "abÃ";
        // C0 AF would be a two-byte spelling of "/", which UTF-8 forbids because one byte is
        // enough.
        QTest::newRow("overlong UTF-8 is Windows-1252") << QByteArray("\xC0\xAF") << "À¯";
        // ED A0 80 would decode to U+D800, half of a surrogate pair and no character by itself.
        // Byte by byte it is "í", a no-break space and "€".
        QTest::newRow("UTF-8 encoded surrogate is Windows-1252") << QByteArray("\xED\xA0\x80") << "í\u00A0€";
        // F4 90 80 80 would be U+110000, one past the last code point. Windows-1252 assigns no
        // character to 90, and the row expects it to come through as U+0090.
        QTest::newRow("above U+10FFFF is Windows-1252") << QByteArray("\xF4\x90\x80\x80") << "ô\u0090€€";
        QTest::newRow("UTF-16 LE with mark") << Utf16("é.txt\r\nb\u4E2D.txt", false) << "é.txt\r\nb\u4E2D.txt";
        QTest::newRow("UTF-16 BE with mark") << Utf16("é.txt\nb.txt\n", true) << "é.txt\r\nb.txt\r\n";
        QTest::newRow("UTF-16 surrogate pair") << Utf16("\U0001F600", false) << "\U0001F600";
        // The unpaired half turns into one replacement character, and the "x" after it must
        // survive.
        QTest::newRow("UTF-16 lone surrogate") << Utf16(QString(QChar(0xD800)) + "x", false) << "\uFFFDx";
        QTest::newRow("UTF-16 odd last byte dropped") << Utf16("ab", false) + "c"
                                                      << "ab";
        QTest::newRow("LF only") << QByteArray("a\nb\nc") << "a\r\nb\r\nc";
        QTest::newRow("CR only") << QByteArray("a\rb\r") << "a\r\nb\r\n";
        // CR LF counts as one break but LF CR as two. Here CR LF and LF leave one blank line
        // before " b ", CR CR leave one before "c", and the final LF and CR give two breaks.
        QTest::newRow("mixed breaks, blank lines and spaces kept")
            << QByteArray("a\r\n\n b \r\rc\n\r") << "a\r\n\r\n b \r\n\r\nc\r\n\r\n";
        QTest::newRow("empty file") << QByteArray() << "";
        QTest::newRow("only the UTF-8 mark") << QByteArray("\xEF\xBB\xBF") << "";
    }
    void decoding() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The row's tag is part of the file name, so each row reads a file of its own.
        const QString path = m_dir.filePath(QStringLiteral("decode-%1.txt").arg(QTest::currentDataTag()));
        WriteAll(path, bytes);
        const std::string decoded = ReadNameListFile(ToPath(path));
        // Breaks are normalized before comparing, so these rows check the decoding and
        // NormalizeLineBreaks together, not which breaks the file had.
        QCOMPARE(QString::fromStdString(NormalizeLineBreaks(decoded, "\r\n")), text);
    }

    void decodingFailures() {
        // A UTF-8 mark promises UTF-8: bytes that are not are an error, not a guess.
        const QString bad = m_dir.filePath("bad-utf8.txt");
        // Split for the same reason as above: "c" is a hex digit and would be drawn into \xBF. The
        // lone E9 at the end would pass as Windows-1252 if there were no mark.
        WriteAll(bad, QByteArray("\xEF\xBB\xBF"
                                 "caf\xE9"));
        try {
            ReadNameListFile(ToPath(bad));
            // QFAIL returns from the slot, and it is reached only when the call above did not
            // throw.
            QFAIL("no error for a UTF-8 mark before invalid bytes");
        } catch (const Error& e) {
            QVERIFY2(QString(e.what()).contains("bad-utf8.txt"), e.what());
        }
        const QString missing = m_dir.filePath("missing.txt");
        try {
            ReadNameListFile(ToPath(missing));
            QFAIL("no error for a missing file");
        } catch (const Error& e) {
            QVERIFY2(QString(e.what()).startsWith("Cannot open file") && QString(e.what()).contains("missing.txt"),
                     e.what());
        }
        // A folder given as the list must also end in an Error and not read as an empty list.
        QVERIFY_THROWS_EXCEPTION(Error, ReadNameListFile(ToPath(m_dir.path())));
    }

    // A break ends a line and does not separate two, so "a\r\n" is one line and "a\r\n\r\n" is
    // two, the second blank. Text after the last break is a line only if there is some.
    void lines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one line") << "a" << QStringList{"a"};
        QTest::newRow("break after the last line") << "a\r\n" << QStringList{"a"};
        QTest::newRow("blank last line") << "a\r\n\r\n" << QStringList{"a", ""};
        QTest::newRow("every kind of break") << "a\rb\nc\r\nd" << QStringList{"a", "b", "c", "d"};
        QTest::newRow("LF CR is two breaks") << "a\n\rb" << QStringList{"a", "", "b"};
        QTest::newRow("only a break") << "\n" << QStringList{""};
    }
    void lines() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(ToQt(NameListLines(text.toStdString())), lines);
    }

    // The flag chooses the side of the break: true puts one after each name, false one before
    // each. False therefore suits a list whose last line has no break, as "Test1.txt\nTest2.txt"
    // below. With no names nothing is added, not even a break.
    void appendText() {
        QCOMPARE(NameListAppendText({"x", "y"}, true, "\r\n"), std::string("x\r\ny\r\n"));
        QCOMPARE(NameListAppendText({"x", "y"}, false, "\r\n"), std::string("\r\nx\r\ny"));
        QCOMPARE(NameListAppendText({}, false, "\n"), std::string());
        // Appended to a list, the names become its last lines and the old lines stay.
        const std::string list = "Test1.txt\nTest2.txt";
        const std::string joined = list + NameListAppendText(ExpandFormula("n#"), false, "\n");
        const std::vector<std::string> lines = NameListLines(joined);
        // Two old lines and the ten names of "n#" make 12, so the new ones take indexes 2 to 11.
        QCOMPARE(lines.size(), std::size_t(12));
        QCOMPARE(lines[1], std::string("Test2.txt"));
        QCOMPARE(lines[2], std::string("n0"));
        QCOMPARE(lines[11], std::string("n9"));
    }

    // A batch's names keep what each carries of its own, also where the first names carry nothing;
    // what a manifest records fills the others with the run's own size and mode.
    void nameRecords() {
        NameRecords names;
        names.push_back("a.txt");
        // As long as no record has a size or mode of its own, both vectors stay empty and are not
        // filled with the run's values.
        QVERIFY(names.sizes(7).empty() && names.modes(ContentMode::Char).empty());
        names.push_back(NameRecord{"b.xls", 5});
        names.push_back(NameRecord{"c.xls", {}, ContentMode::Lines, true});
        // CR LF and then a CR are two breaks, so this adds "d", a blank name and "e". The blank
        // one is kept at index 4, which brings the count to six.
        names.addLines("d\r\n\re");
        QCOMPARE(names.size(), std::size_t(6));
        QCOMPARE(names[0].name, std::string_view("a.txt"));
        QVERIFY(!names[0].size && !names[0].mode && !names[0].pastLimit);
        QCOMPARE(names[1].size, std::optional<std::int64_t>(5));
        QVERIFY(!names[1].mode && !names[1].pastLimit);
        QCOMPARE(names[2].mode, std::optional<ContentMode>(ContentMode::Lines));
        QVERIFY(!names[2].size && names[2].pastLimit);
        QCOMPARE(names[4].name, std::string_view());
        QCOMPARE(names[5].name, std::string_view("e"));
        // One record with its own size is enough to get a full vector: 5 stays at index 1 and the
        // other five places get 7.
        QCOMPARE(names.sizes(7), (std::vector<std::int64_t>{7, 5, 7, 7, 7, 7}));
        QCOMPARE(names.modes(ContentMode::Char),
                 (std::vector<ContentMode>{ContentMode::Char, ContentMode::Char, ContentMode::Lines, ContentMode::Char,
                                           ContentMode::Char, ContentMode::Char}));
        // Five names that are not blank times two sizes give ten. The sizes run within each name,
        // so index 3 is the second name with the second size, and the planned 2 replaces the 5
        // that "b.xls" carried.
        const NameRecords plan = ExpandSizePlan(names, {1, 2});
        QCOMPARE(plan.size(), std::size_t(10)); // the blank name goes
        QCOMPARE(plan[3].name, std::string_view("b-2.xls"));
        QCOMPARE(plan[3].size, std::optional<std::int64_t>(2));
    }

    // The set of a dry run's names finds each name it holds, however many, and no other.
    void nameSet() {
        // The second round inserts the same 5000 names again, so duplicates must not disturb the
        // lookups.
        NameSet set;
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 5000; ++i)
                set.insert("n" + std::to_string(i));
        for (int i = 0; i < 5000; ++i)
            QVERIFY(set.contains("n" + std::to_string(i)));
        // Near misses: one past the last number, the empty string, a bare prefix, and a number
        // with a leading zero. The empty string is found only once it has been inserted below.
        for (const char* other : {"n5000", "", "n", "n01"})
            QVERIFY(!set.contains(other));
        set.insert("");
        QVERIFY(set.contains(""));
    }

    // The dry run names files as the run would: against the folder and the lines before.
    void planUniqueNames() {
        // A folder of its own, since the check further down compares the complete list of files in
        // it.
        QTemporaryDir dir;
        WriteAll(dir.filePath("a.txt"), "old");
        WriteAll(dir.filePath("b (2).txt"), "old");
        QVERIFY(QDir(dir.path()).mkdir("c.txt"));
        const std::string folder = dir.path().toStdString() + "/";
        // Blank lines are dropped, while the spaces in " d " stay. "a.txt" is on disk, so its two
        // lines become (2) and (3). The first "b.txt" is free, but "b (2).txt" is on disk, so the
        // next two get (3) and (4). "/README" keeps its slash yet names the same file as "README"
        // once the folder is put before it, so it counts on to (3).
        const QStringList names = ToQt(PlanNames(folder, {"a.txt", "", " \t", "a.txt", "b.txt", "b.txt", "b.txt", " d ",
                                                          "README", "README", "/README", "sub//x"}));
        QStringList expected{"a (2).txt", "a (3).txt", "b.txt",      "b (3).txt",   "b (4).txt",
                             " d ",       "README",    "README (2)", "/README (3)", "sub//x"};
        for (QString& e : expected)
            e.prepend(QString::fromStdString(folder));
        QCOMPARE(names, expected);
        QCOMPARE(FileNames(dir.path()), (QStringList{"a.txt", "b (2).txt"})); // nothing written
        QVERIFY(!QFileInfo::exists(dir.filePath("sub")));

        // What the run cannot create, the dry run refuses: a folder under the name, a file of the list
        // where a later name needs a folder, and a folder of the list under a later name.
        for (const std::vector<std::string>& lines :
             {std::vector<std::string>{"c.txt"}, std::vector<std::string>{"f", "f/x.txt"},
              std::vector<std::string>{"g/x.txt", "g"}}) {
            // In each list the last line is the one that cannot be created, so the message must
            // name that one. Nothing was written by the earlier calls, so "f" and "g" clash only
            // within their own list.
            const QString message = ErrorOf([&] { PlanNames(folder, lines); });
            QVERIFY2(message.startsWith("Cannot create file \"" + QString::fromStdString(folder + lines.back())),
                     qPrintable(message));
        }
    }

    void saveThenOpen_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no break after the last line") << "Test1.txt\r\n\r\n  spaced .txt\r\nümlaut€.pdf";
        QTest::newRow("break after the last line") << "a.txt\r\nb.txt\r\n";
        QTest::newRow("empty list") << "";
        QTest::newRow("characters outside Windows-1252") << "\u4E2D\u6587.docx\r\n\U0001F600.zip";
    }
    void saveThenOpen() {
        QFETCH(QString, text);
        // The "é" puts a non-ASCII character in the path as well, so ToPath is tested along with
        // the content.
        const QString path = m_dir.filePath(QStringLiteral("listé %1.txt").arg(QTest::currentDataTag()));
        WriteAll(path, QByteArray(4096, 'x')); // an older, longer content is replaced entirely
        SaveNameListFile(ToPath(path), text.toStdString());
        const QByteArray bytes = ReadAll(path);
        QCOMPARE(bytes, text.toUtf8()); // no mark, no break added
        QCOMPARE(QString::fromStdString(ReadNameListFile(ToPath(path))), text);
        // An independent reader sees the same UTF-8 text without a mark.
        const ProcessResult r = RunPython("import sys\n"
                                          "b = open(sys.argv[1], 'rb').read()\n"
                                          "assert not b.startswith(b'\\xef\\xbb\\xbf')\n"
                                          "sys.stdout.write(repr(b.decode('utf-8').split('\\r\\n')))\n",
                                          {path});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // Rebuilds by hand what Python's repr prints for a list of strings. This works because no
        // row has a quote, a backslash or an unprintable character within a line.
        // "a.txt\r\nb.txt\r\n" gives ['a.txt', 'b.txt', ''], and the empty text gives [''].
        QStringList expected = text.split("\r\n");
        QString repr = "[";
        for (int i = 0; i < expected.size(); ++i)
            repr += (i ? ", '" : "'") + expected[i] + "'";
        QCOMPARE(QString::fromUtf8(r.out), repr + "]");
    }

    // A disk that fills up while the new list is written: the old list stays whole, nothing is left beside it.
    void saveOnAFullDiskKeepsTheOldList() {
        const QString mnt = m_dir.filePath("small");
        const SmallDisk disk(mnt, "64k");
        if (!disk.mounted())
            QSKIP(disk.skipReason());
        const QString path = mnt + "/list.txt";
        WriteAll(path, "old.txt\r\nlist.txt");
        // 256 KiB is four times the size of the disk, so the write cannot succeed.
        QVERIFY_THROWS_EXCEPTION(Error, SaveNameListFile(ToPath(path), std::string(256 * 1024, 'n')));
        QCOMPARE(ReadAll(path), QByteArray("old.txt\r\nlist.txt"));
        // Hidden files are listed too, so a leftover temporary file with a leading dot would also
        // be noticed.
        QCOMPARE(QDir(mnt).entryList(QDir::Files | QDir::Hidden), QStringList{"list.txt"});
    }

    // Saving through a link replaces the list it points to, with that list's permissions.
    void saveKeepsLinkAndPermissions() {
        const QString real = m_dir.filePath("real list.txt");
        const QString link = m_dir.filePath("link.txt");
        WriteAll(real, "old");
        // Owner-only access differs from what a newly created file usually gets, so a replacement
        // that did not take over the permissions would show.
        QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(QFile::link(real, link));
        SaveNameListFile(ToPath(link), "new");
        // A save that renamed a new file over the link's own path would leave a plain file here
        // and the old text in the real list.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(ReadAll(real), QByteArray("new"));
        using std::filesystem::perms;
        QVERIFY(std::filesystem::status(ToPath(real)).permissions() == (perms::owner_read | perms::owner_write));
    }

    // A missing parent folder must give an Error that names the file.
    void saveFailure() {
        const QString path = m_dir.filePath("no-such-folder/list.txt");
        try {
            SaveNameListFile(ToPath(path), "a");
            QFAIL("no error for a folder that does not exist");
        } catch (const Error& e) {
            QVERIFY2(QString(e.what()).contains("list.txt"), e.what());
        }
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display. The moc file is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestNames)
#include "TestNames.moc"
