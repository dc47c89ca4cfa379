/*
 * Follows filler text along its whole way: WriteFillerText puts it in a file, LineSource splits it
 * into lines, FillerLines makes the same lines without a file, and DosyaKaydet, ConvertIfAsked and
 * ConvertLines turn it into documents. The writer is pinned against literal bytes, and its files
 * then serve as the reference for what RepeatedFiller and FillerLines produce. Slots ending in
 * _data fill the rows that the slot of the same name fetches. Most tests share one temporary
 * folder and keep their file names apart; the two that make a document fail use a folder of their
 * own. Several hook into RunControl's callbacks to stop a run, or to fill or free the disk, at a
 * chosen point.
 */
#include "Error.h"
#include "SmallDisk.h"
#include "TestSupport.h"
#include "content/ContentWriter.h"
#include "content/ExactSize.h"
#include "content/LineSource.h"
#include "files/BufferedWriter.h"
#include "formats/FormatTable.h"
#include "platform/File.h"
#include "run/DosyaKaydet.h"
#include "text/Ansi.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <utility>
#include <vector>

using namespace padwright;
using namespace padwright::test;

// QTest::addColumn and QFETCH carry values through QVariant, which must know the type. The macro
// has to stand outside any namespace, hence the qualified name despite the using directives.
Q_DECLARE_METATYPE(padwright::ContentSettings)

class TestContentWriter : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so files of earlier rows are still there when later ones
    // run. Files made with Mode::CreateNew therefore need a name that no other row uses.
    QTemporaryDir m_dir;

    QByteArray write(const ContentSettings& s, const QString& name) {
        const QString path = m_dir.filePath(name);
        platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
        WriteFillerText(file, s, {}, AnsiCodec::system());
        // Closed before the path is read again, so that ReadAll sees the finished file rather than
        // one still open for writing.
        file.close();
        return ReadAll(path);
    }

    // The lines a source hands out, each whole, and the runs that told them: read with nextRun().
    static std::vector<std::string> RunLines(LineSource& source, std::uint64_t* repeated = nullptr) {
        // Pieces are glued onto open until a run says endsLine, and then the line moves to the
        // list. A broken rule is returned as a list with a message in it, which no caller's
        // expected lines match, so the comparison there fails and no separate check is needed.
        std::vector<std::string> lines;
        std::string open;
        LineRun run;
        while (source.nextRun(run)) {
            if (run.piece.size() > LineSource::kPieceSize)
                return {"a piece larger than kPieceSize"};
            // A run that ends its line and comes several times stands for several whole lines, so
            // nothing may be pending before it. With "ab" open, "cd" three times would read as
            // "abcd", "cd", "cd", which is no repetition of one line.
            if (run.times > 1 && run.endsLine && !open.empty())
                return {"a repeated line after the piece of a line"};
            // Only runs told more than once are counted, and they add to what the caller passed
            // in. The caller sets the counter to zero before each pass.
            if (repeated && run.times > 1)
                *repeated += run.times;
            for (std::uint64_t i = 0; i < run.times; ++i) {
                open += run.piece;
                // An empty piece with endsLine set is an empty line and is kept as one. The
                // exchange hands the line over and leaves open empty for the next one.
                if (run.endsLine)
                    lines.push_back(std::exchange(open, std::string()));
            }
        }
        // The last run has to carry endsLine as well, even where the text ends without a break;
        // otherwise the last line would stay here unfinished.
        if (!open.empty())
            lines.push_back("an open line at the end");
        return lines;
    }

private slots:
    // Qt Test calls init() before every row of every test function, so the macro is applied row by
    // row and not once per function.
    void init() { SKIP_SLOW_ROW(); }

    // The filler read from its period at any offset has the bytes WriteFillerText writes there: slices
    // across the unit's phases, the end of the period's block, the last line cut short and the end.
    void repeatedFillerAtAnyOffset_data() {
        QTest::addColumn<ContentSettings>("settings");
        // The text goes into the field that belongs to the mode, and the other field keeps its
        // default. It is given as UTF-8; the codec passed to the writer decides how many bytes it
        // becomes in the file.
        const auto make = [](ContentMode mode, std::int64_t size, const char* text) {
            ContentSettings s;
            s.mode = mode;
            s.size = size;
            (mode == ContentMode::Char ? s.character : s.line) = text;
            return s;
        };
        QTest::newRow("char") << make(ContentMode::Char, 300000, "x");
        QTest::newRow("char, two bytes in the code page") << make(ContentMode::Char, 1000, "\xc3\xa9");
        QTest::newRow("lines, cut short") << make(ContentMode::Lines, 300001, "Hello World!");
        // Nine characters, 13 bytes in UTF-8 but 9 in code page 1252, so the repeated unit is 11
        // bytes with its CR LF. 200,000 bytes are 18,181 units (199,991 bytes) and exactly one
        // more line without its break.
        QTest::newRow("lines, multi-byte") << make(ContentMode::Lines, 200000, "d\xc3\xa9j\xc3\xa0 vu \xe2\x82\xac");
        QTest::newRow("a line longer than the block")
            << make(ContentMode::Lines, 500000, std::string(70000, 'q').c_str());
        // Size 0 must still give a filler, one of size 0, and not an empty optional: the test
        // below requires a filler in every row before it compares sizes.
        QTest::newRow("empty") << make(ContentMode::Lines, 0, "x");
    }
    void repeatedFillerAtAnyOffset() {
        QFETCH(ContentSettings, settings);
        const QByteArray whole = write(settings, QString("filler %1.txt").arg(QTest::currentDataTag()));
        const std::optional<RepeatedFiller> filler = RepeatedFiller::of(settings, AnsiCodec::system());
        QVERIFY(filler);
        // Compared with the file's length and not with settings.size, because the last line is
        // never cut inside its text. For 300,001 bytes of "Hello World!" there are 21,428 units of
        // 14 bytes (299,992), then the 12 bytes of the line without its break: 300,004 in all.
        QCOMPARE(filler->size(), std::uint64_t(whole.size()));
        QByteArray read(whole.size(), '\0');
        filler->read(0, read.data(), std::size_t(read.size()));
        QVERIFY(read == whole);
        // A fixed seed, so a failing offset and length come up again on the next run.
        QRandomGenerator random(11);
        // The check for an empty file keeps bounded() below from being called with 0, as there is
        // no offset to choose there.
        for (int i = 0; i < 200 && !whole.isEmpty(); ++i) {
            const qsizetype offset = random.bounded(whole.size());
            // bounded() excludes its upper limit, so the + 1 lets a slice reach the very end of
            // the file. It also leaves slices of length 0 possible, which must read nothing.
            const qsizetype length = random.bounded(std::min<qsizetype>(whole.size() - offset, 200000) + 1);
            QByteArray part(length, '\0');
            filler->read(std::uint64_t(offset), part.data(), std::size_t(length));
            QVERIFY2(part == whole.mid(offset, length), qPrintable(QString("%1+%2").arg(offset).arg(length)));
        }
        // Random text has no period to read from, so of() must refuse the same settings once
        // random is enabled. The row's own settings stay as they were.
        ContentSettings random_ = settings;
        random_.random.enabled = true;
        QVERIFY(!RepeatedFiller::of(random_, AnsiCodec::system()));
    }

    void writerBytes_data() {
        QTest::addColumn<bool>("charMode");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray hello = "Hello World!";
        const QString helloText = "Hello World!";
        QTest::newRow("char 10") << true << qint64(10) << QString("A") << QString() << QByteArray(10, 'A');
        QTest::newRow("char 0") << true << qint64(0) << QString("A") << QString() << QByteArray();
        QTest::newRow("char empty box gives the digit 0")
            << true << qint64(5) << QString("") << QString() << QByteArray(5, '0');
        QTest::newRow("char only first character")
            << true << qint64(3) << QString("xy") << QString() << QByteArray("xxx");
        // A negative size counts as 0 and must neither throw nor wrap round to a huge unsigned
        // length.
        QTest::newRow("char negative") << true << qint64(-4) << QString("A") << QString() << QByteArray();
        QTest::newRow("char accented is one cp1252 byte")
            << true << qint64(3) << QString("\u00e9") << QString() << QByteArray(3, '\xe9');
        QTest::newRow("char outside code page is ?")
            << true << qint64(2) << QString("\u4e2d") << QString() << QByteArray("??");
        // In line mode the size is met by whole units of line and CR LF, 14 bytes here, and a
        // remainder adds the line once more without its break. So 10 gives 12 bytes, 20 and 27
        // both give 14 + 12 = 26, and 28 is two full units and ends in CR LF.
        QTest::newRow("lines 10: whole line, no break") << false << qint64(10) << QString("A") << helloText << hello;
        QTest::newRow("lines 20") << false << qint64(20) << QString("A") << helloText << hello + "\r\n" + hello;
        QTest::newRow("lines 27") << false << qint64(27) << QString("A") << helloText << hello + "\r\n" + hello;
        QTest::newRow("lines 28: ends in CR LF")
            << false << qint64(28) << QString("A") << helloText << hello + "\r\n" + hello + "\r\n";
        QTest::newRow("lines 1: the whole line") << false << qint64(1) << QString("A") << helloText << hello;
        // The unit is CR LF alone. Five bytes hold two of them, and the remainder of 1 adds an
        // empty line without a break, which is no bytes: the file has 4.
        QTest::newRow("lines empty line size 5")
            << false << qint64(5) << QString("A") << QString() << QByteArray("\r\n\r\n");
        QTest::newRow("lines keep spaces")
            << false << qint64(4) << QString("A") << QString(" x") << QByteArray(" x\r\n");
    }
    void writerBytes() {
        QFETCH(bool, charMode);
        QFETCH(qint64, size);
        QFETCH(QString, character);
        QFETCH(QString, line);
        QFETCH(QByteArray, expected);
        ContentSettings s;
        s.size = size;
        s.mode = charMode ? ContentMode::Char : ContentMode::Lines;
        s.character = character.toStdString();
        s.line = line.toStdString();
        // The row's tag is the file name inside m_dir, so tags must differ from one another and
        // hold no slash.
        QCOMPARE(write(s, QTest::currentDataTag()), expected);
    }

    // Buffers of whole units: the bytes must stay exact across buffer boundaries.
    void writerLargeLinesAcrossBuffers() {
        ContentSettings s;
        s.mode = ContentMode::Lines;
        s.line = "abcdefghij"; // unit of 12 bytes: buffers are not a multiple of it by chance
        s.size = 5'000'003;
        const QByteArray bytes = write(s, "large-lines");
        // 416,666 units make 4,999,992 bytes. The 11 that remain are short of a unit, so the ten
        // letters follow without a break and the file ends at 5,000,002 bytes, one less than
        // asked.
        const qsizetype n = 5'000'003 / 12;
        QCOMPARE(bytes.size(), n * 12 + 10);
        QVERIFY(bytes.startsWith("abcdefghij\r\nabcdefghij\r\n"));
        QCOMPARE(bytes.count("abcdefghij\r\n"), n);
        QVERIFY(bytes.endsWith("\r\nabcdefghij"));
    }

    // Bytes written earlier are overwritten where they are: still in the buffer, already in the
    // file, and across the two; what is written after them stays; bytes past them land there.
    void writerOverwrites() {
        const QString path = m_dir.filePath("overwritten.bin");
        QByteArray expected(100, 'a');
        {
            BufferedWriter out(platform::File::create(ToPath(path), platform::File::Mode::CreateNew), 16);
            for (int i = 0; i < 10; ++i)
                out.write(std::string(10, 'a'));
            // Applies the same change to the file and to the expected bytes. It suits only places
            // already written, since replace() on the byte array does not fill a gap beyond its
            // end.
            const auto overwrite = [&](std::uint64_t at, const std::string& bytes) {
                out.overwrite(at, bytes);
                expected.replace(qsizetype(at), qsizetype(bytes.size()), QByteArray::fromStdString(bytes));
            };
            overwrite(98, "BB");                                     // in the buffer
            overwrite(3, "CCCC");                                    // in the file
            overwrite(out.bytesWritten() - 12, std::string(8, 'D')); // across
            out.write("tail");
            expected += "tail";
            // The 100 letters are followed by "tail" at 100 to 103, so this turns it into "tEil".
            overwrite(101, "E");
            // Past the bytes written in order, within what the buffer could hold: rows placed bottom-up.
            const std::uint64_t end = out.bytesWritten();
            // The end is 104 here, so "PAST" lands at 110 to 113 and the six bytes skipped before
            // it must read as zeros. This is called on out directly, and the expected bytes get
            // their gap by hand on the next line.
            out.overwrite(end + 6, "PAST");
            expected += QByteArray(6, '\0') + "PAST";
            out.close();
        }
        QCOMPARE(ReadAll(path), expected);
    }

    // The "1 GB" preset: the exact length on disk, written without holding it in memory.
    void writerOneGigabyteSparseCheck() {
        // Mode and character are left at their defaults; the check at the end relies on these
        // being a run of 'A'.
        ContentSettings s;
        s.size = 1073741824;
        const QString path = m_dir.filePath("gig.txt");
        {
            platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
            std::uint64_t calls = 0;
            RunControl control;
            control.progress = [&](std::uint64_t, std::uint64_t) { ++calls; };
            WriteFillerText(file, s, control, AnsiCodec::system());
            file.close();
            // More than 100 reports over 1 GiB means that a report covers less than about 10.7 MB
            // on average.
            QVERIFY(calls > 100); // written piece by piece
        }
        QCOMPARE(QFileInfo(path).size(), qint64(1073741824));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        f.seek(1073741824 - 4);
        // Asks for 8 bytes from 4 before the end and must get only 4, which shows both the content
        // there and that nothing follows it.
        QCOMPARE(f.read(8), QByteArray("AAAA"));
        f.close();
        // Removed at once, because m_dir would otherwise hold on to the gigabyte until all the
        // other tests have run.
        QFile::remove(path);
    }

    void cancelStopsInsideAFile() {
        ContentSettings s;
        s.size = 50'000'000;
        std::atomic<bool> stop{false};
        RunControl control;
        control.cancel = &stop;
        // The flag is raised from inside the progress callback, so the stop is certain to come in
        // the middle of the file. The size check below leaves room, up to 10 of 50 million bytes,
        // for what is written between the flag and the moment it is noticed.
        control.progress = [&](std::uint64_t done, std::uint64_t) {
            if (done > 3'000'000)
                stop = true;
        };
        const QString path = m_dir.filePath("cut.txt");
        platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
        QVERIFY_THROWS_EXCEPTION(Cancelled, WriteFillerText(file, s, control, AnsiCodec::system()));
        file.close();
        QVERIFY(QFileInfo(path).size() < 10'000'000);
    }

    void lineSource_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // A text without bytes has no lines at all, while a single CR below gives one empty line:
        // a break ends a line and does not open another one after it.
        QTest::newRow("empty file") << QByteArray() << QStringList{};
        QTest::newRow("no break") << QByteArray("abc") << QStringList{"abc"};
        QTest::newRow("CR LF") << QByteArray("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("lone CR") << QByteArray("a\rb") << QStringList{"a", "b"};
        QTest::newRow("lone LF") << QByteArray("a\nb") << QStringList{"a", "b"};
        QTest::newRow("break at the end adds no line") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QStringList{"", ""};
        QTest::newRow("only CR") << QByteArray("\r") << QStringList{""};
        QTest::newRow("cp1252 bytes kept") << QByteArray("\xe9t\xe9") << QStringList{"\u00e9t\u00e9"};
    }
    void lineSource() {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        const QString path = m_dir.filePath("lines-" + QString(QTest::currentDataTag()));
        WriteAll(path, bytes);
        LineSource source(ToPath(path));
        // The second pass checks that rewind() brings the source fully back to the start after it
        // has reached the end.
        for (int pass = 0; pass < 2; ++pass) {
            QStringList got;
            std::string_view line;
            while (source.next(line))
                got << QString::fromStdString(source.codec().toUtf8(line));
            QCOMPARE(got, lines);
            source.rewind();
        }
    }

    void lineSourceHugeLineInPieces() {
        const QString path = m_dir.filePath("huge-line");
        WriteAll(path, QByteArray(20'000'000, 'x') + "\r\nend");
        LineSource source(ToPath(path));
        std::vector<std::uint64_t> reports; // the progress heard, in bytes of the text read
        source.setProgress([&reports, &source](std::uint64_t done, std::uint64_t total) {
            QCOMPARE(total, source.textSize());
            reports.push_back(done);
        });
        std::string_view line;
        // next() gives the whole line as one view however long it is; forEachPiece then walks
        // through that view in parts.
        QVERIFY(source.next(line));
        QCOMPARE(line.size(), std::size_t(20'000'000));
        std::size_t total = 0, pieces = 0;
        source.forEachPiece(line, LineSource::kPieceSize, [&](std::string_view piece) {
            total += piece.size();
            ++pieces;
            QVERIFY(piece.find_first_not_of('x') == std::string_view::npos);
        });
        QCOMPARE(total, std::size_t(20'000'000));
        // At least 19 pieces means that none of this was handed over in one go: on average a piece
        // is at most about 1,052,632 bytes.
        QVERIFY(pieces >= 19);
        // One report for each piece, ending at 20,000,000. That is the end of the line's own text,
        // while the total of 20,000,005 also counts the CR LF and "end".
        QCOMPARE(reports.size(), pieces);
        QVERIFY(std::is_sorted(reports.begin(), reports.end()));
        QCOMPARE(reports.back(), std::uint64_t(20'000'000));
        // Walking through the pieces must not move the source: the next call goes on right after
        // the long line.
        QVERIFY(source.next(line));
        QCOMPARE(line, std::string_view("end"));
        QVERIFY(!source.next(line));
    }

    // Short lines report progress too, now and then, as the text is read.
    void lineSourceProgressOverShortLines() {
        const QString path = m_dir.filePath("short-lines");
        QByteArray text;
        for (int i = 0; i < 5'000'000; ++i)
            text += "abc\r\n";
        WriteAll(path, text);
        LineSource source(ToPath(path));
        std::vector<std::uint64_t> reports;
        source.setProgress([&reports](std::uint64_t done, std::uint64_t total) {
            QCOMPARE(total, std::uint64_t(25'000'000));
            reports.push_back(done);
        });
        std::string_view line;
        while (source.next(line)) {
        }
        // Only two reports are asked for over 25,000,000 bytes, and the last one may fall short of
        // the total. How often short lines report is left open.
        QVERIFY2(reports.size() >= 2, qPrintable(QString::number(reports.size())));
        QVERIFY(std::is_sorted(reports.begin(), reports.end()) && reports.back() <= 25'000'000);
    }

    // The stretches a reader that ends every line with CR LF may copy as they stand: the first one.
    void lineSourceVerbatim_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<bool>("asciiOnly");
        QTest::addColumn<QByteArray>("stretch");
        // The byte left over guarantees that next() still has a line to give, and with it the
        // closing CR LF. After "ab\r\nc" it returns "d", and the caller gets "ab\r\ncd\r\n". Had
        // the stretch taken the "d" too, nothing would remain and that last break would be lost.
        QTest::newRow("the last byte is left to next()")
            << QByteArray("ab\r\ncd") << 100 << true << QByteArray("ab\r\nc");
        // Leaving out only the LF would split the pair, so the CR stays behind as well. next()
        // then returns an empty line, whose CR LF completes "ab".
        QTest::newRow("a final CR LF too") << QByteArray("ab\r\n") << 100 << true << QByteArray("ab");
        QTest::newRow("short of a lone LF") << QByteArray("ab\ncd") << 100 << true << QByteArray("a");
        QTest::newRow("up to a lone CR") << QByteArray("ab\rcd") << 100 << true << QByteArray("ab");
        // The first CR is not followed by LF and so is a break of its own. Copied as it stands it
        // would not become CR LF, so the stretch ends before it.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << 100 << true << QByteArray("a");
        QTest::newRow("LF first") << QByteArray("\nab") << 100 << true << QByteArray();
        QTest::newRow("up to a byte above 0x7F") << QByteArray("ab\xe9"
                                                               "cd")
                                                 << 100 << true << QByteArray("ab");
        QTest::newRow("bytes above 0x7F allowed") << QByteArray("ab\xe9"
                                                                "cd")
                                                  << 100 << false
                                                  << QByteArray("ab\xe9"
                                                                "c");
        // The byte held back counts within the limit: of the 4 bytes looked at, 3 are handed out.
        // In the next row those 4 end in CR LF, which is held back whole.
        QTest::newRow("at most maxBytes") << QByteArray("abcdef") << 4 << true << QByteArray("abc");
        QTest::newRow("not inside a CR LF") << QByteArray("ab\r\ncd") << 4 << true << QByteArray("ab");
        // The stretch is 40 + 2 + 29 = 71 bytes. It runs across the good CR LF and stops one 'b'
        // before the lone LF, as in the shorter row with a lone LF.
        QTest::newRow("past a block of 32 bytes") << QByteArray(40, 'a') + "\r\n" + QByteArray(30, 'b') + "\n"
                                                  << 1000 << true << QByteArray(40, 'a') + "\r\n" + QByteArray(29, 'b');
    }
    void lineSourceVerbatim() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, maxBytes);
        QFETCH(bool, asciiOnly);
        QFETCH(QByteArray, stretch);
        const QString path = m_dir.filePath("verbatim-" + QString(QTest::currentDataTag()));
        WriteAll(path, bytes);
        LineSource source(ToPath(path));
        std::string_view text;
        // The return value must agree with the text: false when there is nothing to copy, in which
        // case the caller has to go on with next().
        QCOMPARE(source.nextVerbatim(text, std::size_t(maxBytes), asciiOnly), !stretch.isEmpty());
        QCOMPARE(QByteArray(text.data(), qsizetype(text.size())), stretch);
    }

    // Stretches and lines in any order give what the lines alone give, each followed by CR LF.
    void lineSourceVerbatimKeepsTheText() {
        QRandomGenerator gen(11);
        // Mostly 'a', so that stretches of some length occur between the breaks. Bytes are drawn
        // one at a time, so CR LF pairs, lone CRs and lone LFs all come about by chance.
        const char alphabet[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n\r\n\r\xe9";
        const QString path = m_dir.filePath("verbatim-random");
        for (int round = 0; round < 400; ++round) {
            QByteArray bytes;
            const int size = gen.bounded(0, 300);
            // The - 1 leaves out the terminating zero of the literal, which would otherwise be
            // drawn as well.
            for (int i = 0; i < size; ++i)
                bytes += alphabet[gen.bounded(int(sizeof alphabet - 1))];
            WriteAll(path, bytes);
            const bool asciiOnly = round % 2 == 0;
            LineSource source(ToPath(path));
            std::string expected, got;
            std::string_view text;
            while (source.next(text))
                (expected += text) += "\r\n";
            source.rewind();
            for (;;) {
                // Two draws in three try a stretch, with a limit of 1 to 79 bytes. If there is
                // none to be had, the same turn falls through to next(), so each turn either moves
                // on or finds the end of the text.
                if (gen.bounded(3) != 0 && source.nextVerbatim(text, gen.bounded(1, 80), asciiOnly)) {
                    QVERIFY(!asciiOnly || text.find('\xe9') == text.npos);
                    got += text;
                } else if (source.next(text)) {
                    (got += text) += "\r\n";
                } else {
                    break;
                }
            }
            // The random bytes are shown percent-encoded, so that CR, LF and 0xE9 can be read in
            // the failure message.
            QVERIFY2(got == expected, bytes.toPercentEncoding().constData());
        }
    }

    // The filler made on the fly holds the lines a source reads from the file WriteFillerText
    // writes, in the same code page; a file read in runs holds the lines next() reads.
    void generatedLinesMatchTheFile_data() {
        QTest::addColumn<unsigned>("codePage");
        QTest::addColumn<ContentSettings>("settings");
        QTest::addColumn<bool>("repeats"); // the filler comes in runs of many times
        const auto chars = [](const char* c, std::int64_t size) {
            ContentSettings s;
            s.character = c;
            s.size = size;
            return s;
        };
        const auto lines = [](const std::string& line, std::int64_t size) {
            ContentSettings s;
            s.mode = ContentMode::Lines;
            s.line = line;
            s.size = size;
            return s;
        };
        // The parameters come in another order than the fields: the line length is the first
        // argument here but the last value in s.random.
        const auto random = [](std::uint64_t lineLength, int compressibility, std::int64_t size) {
            ContentSettings s;
            s.random = {true, 42, compressibility, lineLength};
            s.size = size;
            return s;
        };
        QTest::newRow("nothing") << 1252u << chars("A", 0) << false;
        QTest::newRow("one character") << 1252u << chars("A", 1) << false;
        QTest::newRow("a line of many pieces") << 1252u << chars("A", (3 << 20) + 5) << true;
        QTest::newRow("cp1252 character") << 1252u << chars("\u00e9", 200'000) << true;
        QTest::newRow("UTF-8 characters of 2 and 4 bytes") << 65001u << chars("\u00e9", 150'001) << true;
        QTest::newRow("UTF-8 character of 4 bytes") << 65001u << chars("\U0001F600", 100'003) << true;
        QTest::newRow("cp932 character of 2 bytes") << 932u << chars("\u4e2d", 70'001) << true;
        QTest::newRow("lines and the last one cut") << 1252u << lines("Hello World!", 100'000) << true;
        // 1400 is exactly 100 units of 14 bytes, so this text ends in CR LF. The row above has
        // 7,142 units and 12 bytes left, the line without its break. Both must give the same lines
        // from the generator as from the file.
        QTest::newRow("whole lines") << 1252u << lines("Hello World!", 1400) << true;
        QTest::newRow("empty lines") << 1252u << lines("", 11) << true;
        QTest::newRow("UTF-8 lines") << 65001u << lines("Gr\u00fc\u00dfe \u4e2d", 50'000) << true;
        QTest::newRow("lines longer than a piece") << 1252u << lines(std::string(1'500'000, 'x'), 4'000'010) << false;
        QTest::newRow("random") << 1252u << random(0, 90, 300'001) << true;
        QTest::newRow("random, all random") << 1252u << random(100, 0, 100'000) << false;
        QTest::newRow("random UTF-8") << 65001u << random(30, 70, 100'000) << true;
        QTest::newRow("random lines longer than a piece") << 1252u << random(2'500'000, 50, 10'000'000) << false;
    }
    void generatedLinesMatchTheFile() {
        QFETCH(unsigned, codePage);
        QFETCH(ContentSettings, settings);
        QFETCH(bool, repeats);
        const AnsiCodec codec(codePage);
        const QString path = m_dir.filePath(QString("generated-%1.txt").arg(QTest::currentDataTag()));
        platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
        WriteFillerText(file, settings, {}, codec);
        file.close();

        LineSource read(ToPath(path), nullptr, codec);
        std::vector<std::string> expected;
        std::string_view line;
        while (read.next(line))
            expected.emplace_back(line);
        read.rewind();
        // The file is read a second time, now in runs, and must give the lines that next() gave.
        QVERIFY(RunLines(read) == expected);

        std::unique_ptr<LineGenerator> generator = FillerLines(settings, codec);
        QVERIFY(generator);
        LineSource made(std::move(generator), ToPath(path), nullptr, codec);
        QCOMPARE(made.textSize(), read.textSize());
        // Two passes, since rewind() has to restart the generator too and not only the source
        // around it.
        for (int pass = 0; pass < 2; ++pass) {
            std::uint64_t repeated = 0;
            const std::vector<std::string> got = RunLines(made, &repeated);
            QCOMPARE(got.size(), expected.size());
            QVERIFY(got == expected);
            // Equal lines alone would not show whether runs are used, as a generator telling each
            // line once would pass. This checks that repetition is reported where the row expects
            // it, and nowhere else.
            QCOMPARE(repeated > 0, repeats);
            made.rewind();
        }
    }

    // A document of an exact size that fails or is stopped while it is written leaves nothing:
    // neither the file nor a scratch file beside it.
    void exactSizeFailureLeavesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("stop");
        for (const char* name : {"a.docx", "a.pdf", "a.zip", "a.json", "a.rtf"}) {
            QTest::addRow("%s, disk full", name) << name << false;
            QTest::addRow("%s, stopped", name) << name << true;
        }
    }
    void exactSizeFailureLeavesNothing() {
        QFETCH(QString, name);
        QFETCH(bool, stop);
        // A folder of its own for each row: the check at the end lists everything in it, and m_dir
        // holds files of other tests.
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        ContentSettings s;
        s.exactSize = true;
        s.size = 24 << 20;
        std::atomic<bool> cancel{false};
        RunControl control;
        control.cancel = &cancel;
        bool started = false;
        control.progress = [&](std::uint64_t done, std::uint64_t total) {
            // Remembers that a report came from strictly inside the work. Without it, a failure
            // before the first byte would leave an empty folder as well and pass unnoticed.
            started = started || (done > 0 && done < total);
            if (stop && done > (8u << 20))
                cancel = true;
        };
        platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
        // Past the trial documents, which come to about 9 MiB: the disk fills in the last one.
        std::optional<FailingWrites> full;
        if (!stop)
            full.emplace(16u << 20);
        if (stop)
            QVERIFY_THROWS_EXCEPTION(Cancelled, DosyaKaydet(file, s, {}, control));
        else
            QVERIFY_THROWS_EXCEPTION(Error, DosyaKaydet(file, s, {}, control));
        // Lifts the limit on writes before the folder is examined. In the rows that stop by the
        // flag there is none, and this does nothing.
        full.reset();
        QVERIFY(started);
        QCOMPARE(FileNames(dir.path()), QStringList());
    }

    // A document made straight into its file that fails (here the disk fills while it is written)
    // leaves the plain text in its place, as a conversion of a written text that fails does.
    void failedDocumentLeavesTheText() {
        QTemporaryDir dir;
        ContentSettings s;
        s.mode = ContentMode::Lines;
        s.line = "Hello World!";
        s.size = 4 << 20;
        const QString textPath = dir.filePath("text.txt");
        platform::File textFile = platform::File::create(ToPath(textPath), platform::File::Mode::CreateNew);
        WriteFillerText(textFile, s, {}, AnsiCodec::system());
        textFile.close();
        const QByteArray text = ReadAll(textPath);
        for (const char* name : {"a.docx", "a.pdf", "a.zip", "a.json", "a.rtf"}) {
            const QString path = dir.filePath(name);
            std::optional<FailingWrites> full;
            int starts = 0; // the document's progress from 0, then the text's
            RunControl control;
            // The disk fills only once the document begins, after 1024 bytes, so the failure falls
            // into the conversion and not into the setup.
            control.converting = [&] { full.emplace(1024); };
            control.progress = [&](std::uint64_t done, std::uint64_t) {
                // A report of 0 marks the start of a phase. The second one is the plain text being
                // written in place of the failed document, and the disk is freed just then, or
                // that text could not be written either. The error of the document must still
                // reach the caller.
                if (done == 0 && ++starts == 2)
                    full.reset();
            };
            platform::File file = platform::File::create(ToPath(path), platform::File::Mode::CreateNew);
            QVERIFY_THROWS_EXCEPTION(Error, DosyaKaydet(file, s, {}, control));
            full.reset();
            QCOMPARE(starts, 2);
            QVERIFY2(ReadAll(path) == text, name);
        }
    }

    // A document made from the filler generated on the fly is the document converted from the
    // text file, byte for byte, in the layout of an exact size and in the ordinary one.
    void generatedDocumentsMatchConvertedOnes_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<ContentSettings>("settings");
        ContentSettings chars;
        chars.size = 3 << 20;
        ContentSettings lines;
        lines.mode = ContentMode::Lines;
        // Holds characters that the formats must escape: parentheses and the backslash for PDF, <,
        // & and > for the XML in DOCX, quotes for JSON, braces for RTF, and a tab and a character
        // outside ASCII.
        lines.line = "Hello (W) <&> \"q\" {x}\\\t\u00e9";
        lines.size = 3'000'000;
        ContentSettings empty = lines;
        empty.line.clear();
        empty.size = 100'001;
        ContentSettings random;
        random.random = {true, 7, 90, 0};
        random.size = 1'000'000;
        for (const char* type : {"pdf", "docx", "zip", "json", "rtf"}) {
            QTest::addRow("%s, character", type) << type << chars;
            QTest::addRow("%s, lines with escapes", type) << type << lines;
            QTest::addRow("%s, empty lines", type) << type << empty;
            QTest::addRow("%s, random", type) << type << random;
        }
    }
    void generatedDocumentsMatchConvertedOnes() {
        QFETCH(QString, type);
        QFETCH(ContentSettings, settings);
        // Fixes the time stamped into documents. The two are made one after the other, and a clock
        // that moves on between them would make their bytes differ.
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        const AnsiCodec& codec = AnsiCodec::system();
        for (const bool exactLayout : {true, false}) {
            ConvertOptions options;
            options.exactLayout = exactLayout;
            // The same name in two folders: a ZIP entry is named after its file.
            QDir(m_dir.path()).mkpath("converted");
            QDir(m_dir.path()).mkpath("generated");
            const QString converted = m_dir.filePath("converted/doc." + type);
            const QString generated = m_dir.filePath("generated/doc." + type);
            // Replace and not CreateNew, because both layouts and all rows of one type write to
            // the same path.
            platform::File file = platform::File::create(ToPath(converted), platform::File::Mode::Replace);
            WriteFillerText(file, settings, {}, codec);
            file.close();
            ConvertIfAsked(ToPath(converted), settings.convert, options);
            LineSource source(FillerLines(settings, codec), ToPath(generated), nullptr, codec);
            ConvertLines(source, ToPath(generated), options);
            const QByteArray expected = ReadAll(converted);
            // Guards the comparison below, which two empty files would pass.
            QVERIFY(!expected.isEmpty());
            QVERIFY2(ReadAll(generated) == expected, exactLayout ? "exact layout" : "ordinary layout");
        }
        qunsetenv("SOURCE_DATE_EPOCH");
    }

    // A character or a line that holds a break of its own is left to the file.
    void generatedLinesNotForBreaks() {
        ContentSettings s;
        s.size = 10;
        for (const char* c : {"\r", "\n"}) {
            s.character = c;
            QVERIFY(!FillerLines(s, AnsiCodec::system()));
        }
        s.mode = ContentMode::Lines;
        s.line = "a\rb";
        QVERIFY(!FillerLines(s, AnsiCodec::system()));
        // The character still holds the LF from the loop above, yet the lines are accepted: only
        // the field that the mode uses is looked at.
        s.line = "ab";
        QVERIFY(FillerLines(s, AnsiCodec::system()));
    }

    void codePage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("ansi");
        QTest::newRow("ascii") << "Hello" << QByteArray("Hello");
        QTest::newRow("latin") << "\u00c4\u00f6\u00fc\u00df" << QByteArray("\xc4\xf6\xfc\xdf");
        QTest::newRow("euro and quotes") << "\u20ac\u201c\u201d" << QByteArray("\x80\x93\x94");
        QTest::newRow("cjk becomes ?") << "\u4e2d\u6587" << QByteArray("??");
    }
    void codePage() {
        QFETCH(QString, text);
        QFETCH(QByteArray, ansi);
        const AnsiCodec& codec = AnsiCodec::system();
        // The expected bytes here and in other tests are those of code page 1252, so the tests
        // need a system codec with that page.
        QCOMPARE(codec.codePage(), 1252u);
        QCOMPARE(QByteArray::fromStdString(codec.fromUtf8(text.toStdString())), ansi);
        // '?' stands for any character the page lacks, so the way back cannot restore the text and
        // is checked only where no replacement took place.
        if (!ansi.contains('?'))
            QCOMPARE(QString::fromStdString(codec.toUtf8(ansi.toStdString())), text);
    }
};

// Runs on QCoreApplication, so no display is needed. The .moc file has to be included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestContentWriter)
#include "TestContentWriter.moc"
