#include "TestSupport.h"
#include "content/deflate/ParallelDeflate.h"

#include <QTest>
#include <memory>

using namespace padwright;
using namespace padwright::test;

namespace {

constexpr std::size_t kBlock = ParallelDeflate::kBlockSize;

// Text that compresses as prose does: words of a small vocabulary in a fixed pseudo-random order.
std::string Prose(std::size_t size, unsigned seed = 1) {
    static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\r\n", "epsilon ", "zeta ", "eta, ", "theta. "};
    std::string text;
    std::uint32_t state = seed;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % 8];
    }
    text.resize(size);
    return text;
}

// One call on a stream: write(bytes), writeRepeated(bytes, times), or, with encoded, a stored block
// of the caller's own after flush().
struct Step {
    std::string bytes;
    std::uint64_t times = 0; // 0: write
    bool encoded = false;
};
using Steps = std::vector<Step>;

struct Made {
    QByteArray stream;
    QByteArray data;
    std::uint32_t check = 0;
    std::uint64_t size = 0; // as the stream counted it
};

// The stream of steps, made on a pool of threads; writes are handed over in pieces of piece bytes,
// and with repeatsWritten, repeats too, as the bytes they stand for.
Made MakeStream(const Steps& steps, ParallelDeflate::Wrapper wrapper, unsigned threads, std::size_t piece,
                bool repeatsWritten = false) {
    Made made;
    WorkerPool pool(threads);
    ParallelDeflate deflate(
        {6, 8, wrapper}, [&](std::string_view s) { made.stream.append(s.data(), qsizetype(s.size())); }, &pool);
    for (const Step& step : steps) {
        if (step.encoded) {
            deflate.flush();
            const auto n = std::uint16_t(step.bytes.size());
            const char header[5] = {0, char(n & 0xFF), char(n >> 8), char(~n & 0xFF), char((~n >> 8) & 0xFF)};
            deflate.encoded(std::string_view(header, 5));
            deflate.encoded(step.bytes);
            deflate.data(step.bytes);
            made.data += QByteArray::fromStdString(step.bytes);
        } else if (step.times == 0 || repeatsWritten) {
            const QByteArray bytes =
                QByteArray::fromStdString(step.bytes).repeated(qsizetype(std::max<std::uint64_t>(step.times, 1)));
            for (qsizetype at = 0; at < bytes.size(); at += qsizetype(std::min<std::size_t>(piece, INT_MAX)))
                deflate.write(std::string_view(
                    bytes.constData() + at, std::size_t(std::min<qsizetype>(
                                                bytes.size() - at, qsizetype(std::min<std::size_t>(piece, INT_MAX))))));
            made.data += bytes;
        } else {
            deflate.writeRepeated(step.bytes, step.times);
            made.data += QByteArray::fromStdString(step.bytes).repeated(qsizetype(step.times));
        }
    }
    made.size = deflate.size();
    made.check = deflate.finish();
    return made;
}

// What Python's zlib reads from the stream: the data's checksum as it reckons it, once the data is
// the same; the reason otherwise.
QString Decoded(const Made& made, ParallelDeflate::Wrapper wrapper) {
    QTemporaryDir dir;
    WriteAll(dir.filePath("stream"), made.stream);
    WriteAll(dir.filePath("data"), made.data);
    const bool raw = wrapper == ParallelDeflate::Wrapper::Raw;
    const ProcessResult r = RunPython(R"(
import sys, zlib
stream, data, raw = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), sys.argv[3] == 'raw'
d = zlib.decompressobj(-15 if raw else 15)
out = d.decompress(stream) + d.flush()
if not d.eof or d.unused_data: print('not one whole stream'); sys.exit()
if out != data: print('different data: %d bytes, %d expected' % (len(out), len(data))); sys.exit()
print(zlib.crc32(out) if raw else zlib.adler32(out))
)",
                                      {dir.filePath("stream"), dir.filePath("data"), raw ? "raw" : "zlib"});
    return QString::fromUtf8(r.out + r.err).trimmed();
}

} // namespace

class TestParallelDeflate : public QObject {
    Q_OBJECT

private slots:
    void decodes_data() {
        QTest::addColumn<Steps>("steps");
        // Whether repeats written as the bytes they stand for make the same stream: not so for a
        // unit whose period is longer than a window, whose blocks are cut at its ends.
        QTest::addColumn<bool>("sameWritten");
        const std::string line = "Hello World!\r\n";
        QTest::newRow("empty") << Steps{} << true;
        QTest::newRow("one byte") << Steps{{"x"}} << true;
        QTest::newRow("a block exactly") << Steps{{Prose(kBlock)}} << true;
        QTest::newRow("a block and one byte") << Steps{{Prose(kBlock + 1)}} << true;
        QTest::newRow("several blocks") << Steps{{Prose(3 * kBlock + 777)}} << true;
        QTest::newRow("a repeat crossing blocks, between text")
            << Steps{{Prose(kBlock - 100)}, {line, 20000}, {Prose(2 * kBlock + 5, 2)}} << true;
        QTest::newRow("a repeat ending on a block")
            << Steps{{line.substr(0, 8), kBlock / 8}, {Prose(kBlock, 3)}} << true;
        QTest::newRow("repeats of one byte and of a whole window")
            << Steps{{"x", 3 * kBlock + 1}, {Prose(32768, 4), 9}, {"tail"}} << true;
        QTest::newRow("a repeat the text before it begins, and one at another distance after")
            << Steps{{"Hello World!\r\nHello"}, {" World!\r\nHello", 40000}, {"abcd", 100000}, {"x"}} << true;
        QTest::newRow("a unit that repeats a shorter one, across a block edge")
            << Steps{{Prose(kBlock - 3)}, {"abcabcabc", 60000}, {Prose(1000, 9)}} << true;
        QTest::newRow("a block that is nearly a repeat")
            << Steps{{line, 20000}, {"Hello World?\r\n"}, {line, 20000}} << true;
        QTest::newRow("a short repeat") << Steps{{"ab", 10}, {Prose(100)}} << true;
        QTest::newRow("a unit longer than the window") << Steps{{Prose(40000, 5), 5}} << false;
        QTest::newRow("a unit longer than a block, between text")
            << Steps{{Prose(kBlock + 7)}, {Prose(kBlock + 5000, 10), 9}, {Prose(1000, 11)}, {line, 3}} << false;
        QTest::newRow("a long unit of a short period") << Steps{{"ab"}, {std::string(40000, 'x'), 30}} << true;
        QTest::newRow("a long unit twice") << Steps{{Prose(50000, 12), 2}} << true;
        QTest::newRow("blocks of the caller's own between")
            << Steps{{Prose(kBlock + 10)}, {Prose(5000, 6), 0, true}, {Prose(3000, 6)}, {"", 0, true}, {"end"}} << true;
    }
    // Python's zlib reads one ordinary stream with the data and its checksum, raw and in the zlib
    // wrapper, and the bytes are the same for any number of threads and however the data is handed
    // over: in pieces of any size, and repeats as repeats or (but those of a long period) as the
    // bytes they stand for.
    void decodes() {
        QFETCH(Steps, steps);
        QFETCH(bool, sameWritten);
        for (const auto wrapper : {ParallelDeflate::Wrapper::Raw, ParallelDeflate::Wrapper::Zlib}) {
            const Made one = MakeStream(steps, wrapper, 1, SIZE_MAX);
            QCOMPARE(Decoded(one, wrapper), QString::number(one.check));
            QCOMPARE(one.size, std::uint64_t(one.data.size()));
            for (const auto& [threads, piece] :
                 {std::pair(4u, std::size_t(1000)), std::pair(15u, std::size_t(65537))}) {
                const Made many = MakeStream(steps, wrapper, threads, piece);
                QVERIFY2(many.stream == one.stream, qPrintable(QString("%1 threads").arg(threads)));
                QCOMPARE(many.check, one.check);
            }
            const Made written = MakeStream(steps, wrapper, 4, 100000, true);
            QCOMPARE(written.check, one.check);
            if (sameWritten)
                QVERIFY2(written.stream == one.stream, "repeats written as bytes");
        }
    }

    // Blocks of their own cost little against one stream of zlib at the same level.
    void nearlyAsSmallAsOneStream() {
        const Made made = MakeStream({{Prose(40 * kBlock, 7)}}, ParallelDeflate::Wrapper::Raw, 4, SIZE_MAX);
        QTemporaryDir dir;
        WriteAll(dir.filePath("data"), made.data);
        const ProcessResult r = RunPython("import sys, zlib\nc = zlib.compressobj(6, zlib.DEFLATED, -15, 8)\n"
                                          "print(len(c.compress(open(sys.argv[1], 'rb').read()) + c.flush()))",
                                          {dir.filePath("data")});
        const double single = r.out.trimmed().toDouble();
        QVERIFY(single > 0);
        QVERIFY2(made.stream.size() <= single * 1.01,
                 qPrintable(QString("%1 against %2").arg(made.stream.size()).arg(single)));
    }

    // Level 0 stores every byte, repeats too, so that the stream grows in step with the data.
    void levelZeroStores() {
        QByteArray out;
        WorkerPool pool(2);
        ParallelDeflate deflate(
            {0, 8, ParallelDeflate::Wrapper::Raw},
            [&](std::string_view s) { out.append(s.data(), qsizetype(s.size())); }, &pool);
        deflate.writeRepeated("Hello World!\r\n", 40000);
        const std::uint32_t check = deflate.finish();
        const QByteArray data = QByteArray("Hello World!\r\n").repeated(40000);
        QCOMPARE(Decoded({out, data, check, std::uint64_t(data.size())}, ParallelDeflate::Wrapper::Raw),
                 QString::number(check));
        QVERIFY2(out.size() > data.size(), qPrintable(QString::number(out.size())));
    }

    // The checksum of a repeat past 2 GiB, combined from its unit, is what Python's zlib reckons
    // over every byte: the combinations step over lengths that a 32-bit offset cannot hold.
    void checksumsPastTwoGiB() {
        const std::string unit = "Hello World!\r\n";
        const std::uint64_t times = ((std::uint64_t(1) << 31) + 12345) / unit.size();
        for (const auto wrapper : {ParallelDeflate::Wrapper::Raw, ParallelDeflate::Wrapper::Zlib}) {
            std::uint64_t streamed = 0;
            ParallelDeflate deflate({6, 8, wrapper}, [&](std::string_view s) { streamed += s.size(); });
            deflate.writeRepeated(unit, times);
            const std::uint32_t check = deflate.finish();
            QVERIFY(streamed < 16u << 20);
            const ProcessResult r = RunPython(R"(
import sys, zlib
unit, times, raw = sys.argv[1].encode(), int(sys.argv[2]), sys.argv[3] == 'raw'
chunk = unit * (1 << 16)
check = 0 if raw else 1
for _ in range(times // (1 << 16)):
    check = zlib.crc32(chunk, check) if raw else zlib.adler32(chunk, check)
tail = unit * (times % (1 << 16))
print(zlib.crc32(tail, check) if raw else zlib.adler32(tail, check))
)",
                                              {QString::fromStdString(unit), QString::number(times),
                                               wrapper == ParallelDeflate::Wrapper::Raw ? "raw" : "zlib"});
            QCOMPARE(r.out.trimmed(), QByteArray::number(check));
        }
    }

    // Short streams made many at once are each the stream of its data alone, for any number of
    // threads: pieces of every size up to the longest, batches of many tiny ones, a piece equal to
    // one just before it, to one long gone from the recent ones, and long runs of one piece.
    void pieces() {
        std::vector<std::string> data{"", "x", Prose(ParallelDeflate::Pieces::kMaxSize, 1), "x"};
        for (int i = 0; i < 600; ++i) // more tiny pieces than a batch takes
            data.push_back(std::to_string(i % 7) + Prose(std::size_t(i % 50), unsigned(i % 7)));
        for (int i = 0; i < 40; ++i) // each ten back: no longer among the recent ones
            data.push_back(Prose(5000 + std::size_t(i % 10), unsigned(i % 10)));
        data.insert(data.end(), 5000, Prose(3000, 2));
        data.push_back(Prose(kBlock - 2, 3));
        data.push_back(Prose(3000, 2));

        std::vector<Made> single;
        for (const std::string& d : data)
            single.push_back(MakeStream({{d}}, ParallelDeflate::Wrapper::Raw, 1, SIZE_MAX));
        for (const unsigned threads : {1u, 4u}) {
            WorkerPool pool(threads);
            std::size_t n = 0;
            bool same = true;
            {
                ParallelDeflate::Pieces pieces(
                    6, 8,
                    [&](std::string_view stream, std::uint32_t crc, std::uint64_t size) {
                        same = same && n < single.size() && stream == single[n].stream.toStdString() &&
                               crc == single[n].check && size == single[n].size;
                        ++n;
                    },
                    &pool);
                for (const std::string& d : data)
                    pieces.add(d);
                pieces.drain();
                QCOMPARE(n, data.size());
            }
            QVERIFY2(same, qPrintable(QString("%1 threads").arg(threads)));
        }
        for (const std::size_t i : {std::size_t(0), std::size_t(2), data.size() - 2})
            QCOMPARE(Decoded(single[i], ParallelDeflate::Wrapper::Raw), QString::number(single[i].check));
    }

    // A stream given up with blocks in flight (a stop) drops them, and so do short streams given up
    // with batches in flight; the pool goes on for the next.
    void givenUpInFlight() {
        WorkerPool pool(2);
        const std::string text = Prose(20 * kBlock, 8);
        for (int round = 0; round < 3; ++round) {
            QByteArray out;
            auto deflate = std::make_unique<ParallelDeflate>(
                ParallelDeflate::Settings{}, [&](std::string_view s) { out.append(s.data(), qsizetype(s.size())); },
                &pool);
            deflate->write(text);
            deflate.reset();
        }
        for (int round = 0; round < 3; ++round) {
            ParallelDeflate::Pieces pieces(
                1, 8, [](std::string_view, std::uint32_t, std::uint64_t) {}, &pool);
            for (std::size_t at = 0; at + 20000 <= text.size(); at += 20000)
                pieces.add(std::string_view(text).substr(at, 20000));
        }
        QByteArray out;
        ParallelDeflate deflate(
            {}, [&](std::string_view s) { out.append(s.data(), qsizetype(s.size())); }, &pool);
        deflate.write("after");
        const std::uint32_t check = deflate.finish();
        QCOMPARE(Decoded({out, "after", check, 5}, ParallelDeflate::Wrapper::Raw), QString::number(check));
    }
};

QTEST_GUILESS_MAIN(TestParallelDeflate)
#include "TestParallelDeflate.moc"
