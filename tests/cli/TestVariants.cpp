/*
 * Runs the CLI to make files that are damaged on purpose, encrypted, or filled with another type's
 * content, and checks the result byte by byte, with outside readers and through the manifest. The
 * damage tests work by comparison: the same settings write a file once whole and once damaged, and
 * the difference must be what the kind promises. That needs reproducible runs, so initTestCase
 * fixes the time before any file is written and makes the whole set that kinds and seeded read.
 * The other tests make what they need in folders of their own. Wrong usage is checked by exit code
 * and message.
 */
#include "TestConfig.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <bit>

using namespace padwright::test;

namespace {

const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");
// A plain text, a document drawn page by page, a ZIP container, a compound file and a compressed
// tar: the damage does not care which.
const QStringList kTypes{"a.txt", "b.pdf", "c.docx", "d.xls", "e.tar.gz"};
// No --seed here: the first file of a run then has seed 0 and the second seed 1, which seeded
// relies on.
const QStringList kBase{"-s", "20000", "--random", "--compressibility", "60"};

// Runs the CLI with the shared settings in front of the caller's. Tests that state their own size
// or take the default text call Run directly instead.
ProcessResult Cli(const QStringList& args) {
    return Run(kCli, kBase + args);
}

// XORs the two arrays byte by byte and counts the set bits. It looks no further than the shorter
// array, so a caller must compare the sizes first, or a cut or lengthened file would go unnoticed.
int DifferingBits(const QByteArray& a, const QByteArray& b) {
    int bits = 0;
    // The cast to eight bits drops the sign extension of a signed char: 0x80 against 0x00 XORs to
    // 0xFFFFFF80 as an int, which would count 25 bits instead of 1.
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        bits += std::popcount(unsigned(std::uint8_t(a[i] ^ b[i])));
    return bits;
}

// Counts the positions whose bytes differ, however many bits differ in each. As with the bits, the
// sizes must be compared separately.
int DifferingBytes(const QByteArray& a, const QByteArray& b) {
    int bytes = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        bytes += a[i] != b[i];
    return bytes;
}

} // namespace

// Qt Test calls initTestCase first, then the other slots; a slot with a _data partner runs once
// for each row that partner adds and fetches its columns by name, so names and types must match in
// both. The tests share m_dir and keep apart by subfolder.
class TestVariants : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set by initTestCase and read by kinds and seeded; nothing may write into this folder
    // afterwards.
    QString m_whole; // the files as the same settings make them without damage

private slots:
    // Makes the undamaged reference files. If this fails, Qt Test runs none of the tests.
    void initTestCase() {
        // Archives and documents store a time, so without a fixed one the files of two runs would
        // differ by more than their damage. The variable stays set for the tests that follow.
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        m_whole = m_dir.path() + "/whole";
        const ProcessResult r = Cli(QStringList{"-f", m_whole} + kTypes);
        QVERIFY2(r.exitCode == 0, r.err.constData());
    }

    // Each kind changes exactly what it names and nothing else, the same for every type.
    void kinds_data() {
        // A kind without a colon tests its default amount, which kinds() must repeat as a number
        // of its own.
        QTest::addColumn<QString>("kind");
        QTest::newRow("truncate: at half") << "truncate";
        QTest::newRow("truncate:N") << "truncate:100";
        QTest::newRow("truncate:0") << "truncate:0";
        QTest::newRow("truncate:P%") << "truncate:30%";
        QTest::newRow("zero-head: 512") << "zero-head";
        QTest::newRow("zero-head:N") << "zero-head:3";
        QTest::newRow("junk: 4096") << "junk";
        QTest::newRow("junk:N") << "junk:7";
        QTest::newRow("flip: 8") << "flip";
        QTest::newRow("flip:N") << "flip:100";
    }
    void kinds() {
        QFETCH(QString, kind);
        // The row's name gives each row a folder of its own, so row names must stay distinct;
        // colons are replaced to keep them out of the path.
        const QString folder = m_dir.path() + "/" + QString(QTest::currentDataTag()).replace(':', '_');
        const ProcessResult r = Cli(QStringList{"-f", folder, "--damage", kind} + kTypes);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QString name = kind.section(':', 0, 0);
        // Empty when the kind has no colon, which selects the default in the branches below.
        const QString count = kind.section(':', 1);
        for (const QString& file : kTypes) {
            const QByteArray whole = ReadAll(m_whole + "/" + file);
            const QByteArray damaged = ReadAll(folder + "/" + file);
            // Guards the checks below: the file must be longer than the 512 bytes that zero-head
            // clears by default and that flip spares, with room left for 100 flipped bits.
            QVERIFY2(whole.size() > 1024, qPrintable(file));
            if (name == "truncate") {
                // The percentage is taken with whole numbers and rounds down: 30% of 20,001 bytes
                // keeps 600030 / 100 = 6000. A count of 0 keeps nothing, so the file must be
                // empty.
                const qsizetype keep = count.isEmpty()       ? whole.size() / 2
                                       : count.endsWith('%') ? whole.size() * count.chopped(1).toInt() / 100
                                                             : count.toInt();
                QCOMPARE(damaged, whole.left(keep));
            } else if (name == "zero-head") {
                const qsizetype n = count.isEmpty() ? 512 : count.toInt();
                QCOMPARE(damaged.size(), whole.size());
                QCOMPARE(damaged.left(n), QByteArray(n, '\0'));
                QCOMPARE(damaged.mid(n), whole.mid(n));
                // Without this, a file that began with zeros anyway would pass even if nothing had
                // been cleared.
                QVERIFY2(whole.left(n) != damaged.left(n), qPrintable(file));
            } else if (name == "junk") {
                const qsizetype n = count.isEmpty() ? 4096 : count.toInt();
                QCOMPARE(damaged.size(), whole.size() + n);
                QCOMPARE(damaged.left(whole.size()), whole);
                // The bytes added must not be a run of zeros, which would be padding rather than
                // junk.
                QVERIFY2(damaged.mid(whole.size()) != QByteArray(n, '\0'), qPrintable(file));
            } else {
                const int n = count.isEmpty() ? 8 : count.toInt();
                QCOMPARE(damaged.size(), whole.size());
                // Flips stay out of the first 512 bytes, so a reader still recognises the file by
                // its head.
                QCOMPARE(damaged.left(512), whole.left(512));
                // An exact count also shows that the places are distinct: two flips of the same
                // bit would cancel out and leave n - 2.
                QCOMPARE(DifferingBits(damaged, whole), n);
            }
        }
    }

    // Junk and flips follow the seed, file by file as random text does: the same at any -j, another
    // seed other places, and the second file of a list as the first file with the next seed.
    void seeded() {
        // Writes into a folder under m_dir, with 40 flips unless told otherwise. A failed check in
        // here marks the test as failed but returns from the lambda alone.
        const auto run = [this](const QString& folder, const QStringList& extra, bool damaged = true) {
            const ProcessResult r = Cli(QStringList{"-f", m_dir.path() + "/" + folder} +
                                        (damaged ? QStringList{"--damage", "flip:40"} : QStringList{}) + extra);
            QVERIFY2(r.exitCode == 0, r.err.constData());
        };
        run("seed-j1", {"-j", "1", "a.txt", "b.txt"});
        run("seed-j4", {"-j", "4", "a.txt", "b.txt"});
        // One file alone with seed 1, to be compared with the second file of the runs above.
        run("seed-next", {"--seed", "1", "b.txt"});
        const QString base = m_dir.path();
        QCOMPARE(ReadAll(base + "/seed-j1/a.txt"), ReadAll(base + "/seed-j4/a.txt"));
        QCOMPARE(ReadAll(base + "/seed-j1/b.txt"), ReadAll(base + "/seed-j4/b.txt"));
        // b.txt is the second file: seed 1 for its text and its flips.
        QCOMPARE(ReadAll(base + "/seed-j1/b.txt"), ReadAll(base + "/seed-next/b.txt"));
        // The places flipped: the damaged file against the whole one of the same seed.
        const auto flips = [&base](const QString& damaged, const QString& whole) {
            // XORs the damaged file with its whole twin: the result is zero where they agree and
            // has a bit set at each flip. Both must have the same length, which flip keeps.
            QByteArray a = ReadAll(base + "/" + damaged), b = ReadAll(base + "/" + whole);
            for (qsizetype i = 0; i < a.size(); ++i)
                a[i] = char(a[i] ^ b[i]);
            return a;
        };
        run("seed-9", {"--seed", "9", "a.txt"});
        run("seed-9-whole", {"--seed", "9", "a.txt"}, false);
        // The texts of two seeds differ already, so comparing the damaged files would prove
        // nothing; the flip masks leave the text out. The whole a.txt fits seed-j1 because it is
        // the first name in kTypes and so has the same seed.
        QVERIFY(flips("seed-9/a.txt", "seed-9-whole/a.txt") != flips("seed-j1/a.txt", "whole/a.txt"));
    }

    // checksum: the size kept, the stored checksum alone changed, and the type's own reader, which
    // takes the whole file, finds it wrong.
    void checksum_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("bytes");      // the bytes that differ
        QTest::addColumn<QString>("reader"); // a command that fails for the damaged file alone
        QTest::addColumn<QStringList>("args");
        // testzip() gives the name of the first bad entry or None, so the exit code is 1 for a bad
        // archive and 0 for a good one.
        const QString zip =
            "python3 -c \"import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)\"";
        QTest::newRow("zip: CRC-32 in both headers") << "f.zip" << 2 << zip << QStringList{};
        QTest::newRow("docx") << "c.docx" << 2 << zip << QStringList{};
        QTest::newRow("xlsx") << "g.xlsx" << 2 << zip << QStringList{};
        QTest::newRow("pdf: cross-reference offset") << "b.pdf" << 1 << "qpdf --check" << QStringList{};
        QTest::newRow("gz: trailer") << "h.gz" << 1 << "gzip -t" << QStringList{};
        QTest::newRow("tar.gz") << "e.tar.gz" << 1 << "gzip -t" << QStringList{};
        QTest::newRow("odt: its stored mimetype") << "i.odt" << 2 << zip << QStringList{};
        QTest::newRow("zip, AES: the authentication code")
            << "j.zip" << 1 << "7z t -ppw" << QStringList{"--password", "pw"};
        // Three copies of the CRC-32 are stored here, and one byte changes in each: local header,
        // central directory and data descriptor.
        QTest::newRow("zip, ZipCrypto: both headers and the data descriptor")
            << "k.zip" << 3 << "unzip -qq -P pw -t" << QStringList{"--password", "pw", "--encryption", "zipcrypto"};
    }
    void checksum() {
        QFETCH(QString, name);
        QFETCH(int, bytes);
        QFETCH(QString, reader);
        QFETCH(QStringList, args);
        // The rows share these two folders, so each row has a file name of its own.
        const QString whole = m_dir.path() + "/sum-whole", damaged = m_dir.path() + "/sum-damaged";
        QVERIFY(Cli(QStringList{"-f", whole, name} + args).exitCode == 0);
        const ProcessResult r = Cli(QStringList{"-f", damaged, "--damage", "checksum", name} + args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QByteArray a = ReadAll(whole + "/" + name), b = ReadAll(damaged + "/" + name);
        QCOMPARE(b.size(), a.size());
        // For the encrypted rows this also needs both runs to produce the same encrypted bytes,
        // salt included; otherwise far more than the checksum would differ.
        QCOMPARE(DifferingBytes(a, b), bytes);
        // The path is passed as $0 and quoted there, so it needs no escaping inside the command.
        // The whole file goes first: if the reader accepts it, the later failure comes from the
        // damage and not from a missing tool or a wrong password.
        const ProcessResult good = Run("sh", {"-c", reader + " \"$0\"", whole + "/" + name});
        QVERIFY2(good.exitCode == 0, good.err.constData());
        const ProcessResult bad = Run("sh", {"-c", reader + " \"$0\"", damaged + "/" + name});
        QVERIFY2(bad.exitCode != 0, bad.out.constData());
    }

    // A kind a type cannot take, or that is none, is wrong usage naming what it can take; so is a
    // file too small for what is asked of it, once it is written.
    void wrongUsage_data() {
        // The message is a fragment the error output must contain, with %1 standing for the output
        // folder.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown kind") << QStringList{"--damage", "cut", "a.txt"}
                                      << "invalid --damage \"cut\" (truncate";
        QTest::newRow("flip:0") << QStringList{"--damage", "flip:0", "a.txt"} << "invalid --damage \"flip:0\"";
        QTest::newRow("junk:-1") << QStringList{"--damage", "junk:-1", "a.txt"} << "invalid --damage \"junk:-1\"";
        QTest::newRow("truncate:100%") << QStringList{"--damage", "truncate:100%", "a.txt"} << "P below 100";
        QTest::newRow("checksum:1") << QStringList{"--damage", "checksum:1", "a.zip"} << "invalid --damage";
        // The first name does have a checksum: the check must go through the list and name the
        // file that does not fit.
        QTest::newRow("checksum of a text")
            << QStringList{"--damage", "checksum", "a.zip", "b.rtf"}
            << "--damage checksum: \"b.rtf\" is of a type without a checksum; the types with one are .pdf, .docx, "
               ".xlsx, .zip, .tar.gz, .gz, .odt, .ods, .odp, .pptx or .epub";
        QTest::newRow("checksum of an encrypted Office package")
            << QStringList{"--damage", "checksum", "--password", "pw", "a.docx"}
            << "--damage checksum: \"a.docx\" is encrypted into a compound file";
        QTest::newRow("checksum of a plain text")
            << QStringList{"--damage", "checksum", "--no-convert", "a.zip"} << "\"a.zip\" is of a type without";
        // Cutting must remove something: a file of 100 bytes cannot be cut to 100.
        QTest::newRow("truncate past the end") << QStringList{"-s", "100", "--damage", "truncate:100", "a.txt"}
                                               << "truncate:100 would cut \"%1/a.txt\" past its end: it has 100 bytes";
        QTest::newRow("zero-head past the end")
            << QStringList{"-s", "100", "--damage", "zero-head:101", "a.txt"} << "zero-head:101 reaches past the end";
        // 600 bytes less the 512 spared leave 88, or 704 bits, so 705 is the first count that
        // cannot fit.
        QTest::newRow("flip within the head")
            << QStringList{"-s", "600", "--damage", "flip:705", "a.txt"}
            << "flip:705 needs 705 bits past the first 512 bytes of \"%1/a.txt\", which has 704";
        QTest::newRow("unknown --as") << QStringList{"--as", "exe", "a.txt"} << "--as takes a type of .pdf, .doc";
        QTest::newRow("password of a type without one")
            << QStringList{"--password", "pw", "a.zip", "b.rtf"}
            << "--password: \"b.rtf\" is of a type that takes no password; the types that take one are .pdf, .doc, "
               ".docx, .xls, .xlsx, .zip, .odt, .ods, .odp or .pptx";
        QTest::newRow("method a type lacks") << QStringList{"--password", "pw", "--encryption", "rc4", "a.zip"}
                                             << "--encryption: .zip takes aes256, zipcrypto, not rc4";
        // The method is checked against each type in the list, and the message names the one that
        // lacks it.
        QTest::newRow("methods that differ")
            << QStringList{"--password", "pw", "--encryption", "rc4-128", "a.pdf", "b.zip"}
            << "--encryption: .zip takes aes256, zipcrypto, not rc4-128";
        QTest::newRow("method without password")
            << QStringList{"--encryption", "aes256", "a.zip"} << "--encryption needs --password or --password-file";
        QTest::newRow("exact size of an Office package")
            << QStringList{"--password", "pw", "--exact-size", "-s", "9000", "a.docx"}
            << "--exact-size with --password: \"a.docx\" is encrypted once it is written";
        QTest::newRow("empty password") << QStringList{"--password", "", "a.zip"} << "the password must not be empty";
        QTest::newRow("--as with --no-convert")
            << QStringList{"--as", "pdf", "--no-convert", "a.txt"} << "--as cannot be used together with --no-convert";
    }
    void wrongUsage() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // Digits replace the row's name, so none of its colons, percent signs or spaces reach the
        // path.
        const QString folder = m_dir.path() + "/usage-" + QString::number(qHash(QTest::currentDataTag()));
        const ProcessResult r = Run(kCli, QStringList{"-f", folder} + args);
        // Exit code 2 is expected also where the file turns out too small only after it has been
        // written.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(message.arg(folder).toUtf8()), r.err.constData());
    }

    // With --exact-size the file has the size before its damage.
    void exactSizeBeforeDamage() {
        const QString folder = m_dir.path() + "/exact";
        ProcessResult r = Run(kCli, {"-f", folder, "-s", "30000", "--exact-size", "--damage", "junk:10", "a.pdf"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        r = Run(kCli, {"-f", folder, "-s", "30000", "--exact-size", "--damage", "truncate:50%", "a.zip"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The exact size comes first and the damage after: 30,000 + 10 junk bytes, and half of
        // 30,000.
        QCOMPARE(QFileInfo(folder + "/a.pdf").size(), 30010);
        QCOMPARE(QFileInfo(folder + "/a.zip").size(), 15000);
    }

    // --as: the bytes of the type asked for under the name's extension, opened by that type's reader.
    void contentOfAnotherType() {
        const QString folder = m_dir.path() + "/as";
        // The type is given in capitals here and in small letters elsewhere; both must work.
        const ProcessResult r =
            Run(kCli, {"-f", folder, "-s", "5000", "-l", "Hello there", "--as", "PDF", "report.docx", "notes.txt"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        for (const QString name : {"report.docx", "notes.txt"}) {
            const ProcessResult text = Run("pdftotext", {folder + "/" + name, "-"});
            QVERIFY2(text.exitCode == 0 && text.out.contains("Hello there"), text.err.constData());
        }
    }

    // Every form of the manifest, and --json, say what a reader should do with each file; a file
    // of the type its name says opens.
    void manifestExpectations_data() {
        QTest::addColumn<QStringList>("args");
        // Files are separated by semicolons and fields by single spaces, with a dash for an empty
        // field. Damage, or content of another type than the name's, gives "refused"; otherwise a
        // password gives "password", and the rest "opens". Damage wins over a password, as the
        // junk:5 row shows.
        QTest::addColumn<QString>("expected"); // per file: path type expect content damage encryption
        QTest::newRow("damage") << QStringList{"--damage", "truncate:100", "a.pdf", "b.txt"}
                                << "a.pdf pdf refused - truncate:100 -;b.txt text refused - truncate:100 -";
        QTest::newRow("default filled in")
            << QStringList{"--damage", "zero-head", "a.zip"} << "a.zip zip refused - zero-head:512 -";
        // b.pdf gets the content its name promises, so it opens, yet its content is still
        // recorded.
        QTest::newRow("as") << QStringList{"--as", "pdf", "a.docx", "b.pdf", "c.txt"}
                            << "a.docx docx refused pdf - -;b.pdf pdf opens pdf - -;c.txt text refused pdf - -";
        QTest::newRow("as, damaged") << QStringList{"--as", "zip", "--damage", "checksum", "a.pdf"}
                                     << "a.pdf pdf refused zip checksum -";
        QTest::newRow("password") << QStringList{"--password", "pw", "a.zip"} << "a.zip zip password - - aes256";
        QTest::newRow("password, zipcrypto") << QStringList{"--password", "pw", "--encryption", "zipcrypto", "a.zip"}
                                             << "a.zip zip password - - zipcrypto";
        QTest::newRow("password, damaged")
            << QStringList{"--password", "pw", "--damage", "junk:5", "a.zip"} << "a.zip zip refused - junk:5 aes256";
        QTest::newRow("neither") << QStringList{"a.pdf", "b.txt"} << "a.pdf pdf opens - - -;b.txt text opens - - -";
    }
    // Runs the same arguments three times, once for each manifest form, which follows from the
    // extension of the manifest's name. Each run has its own output folder. A script then brings
    // the JSON, the CSV and the printed lines into the form of the expected column.
    void manifestExpectations() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out";
        const QString json = dir.path() + "/m.json", csv = dir.path() + "/m.csv", sums = dir.path() + "/m.sha256";
        ProcessResult r = Run(kCli, QStringList{"-f", folder, "-s", "3000", "--json", "--manifest", json} + args);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // Kept apart because r is reused for the script's result below.
        const QByteArray printed = r.out;
        QVERIFY(Run(kCli, QStringList{"-f", dir.path() + "/2", "-s", "3000", "--manifest", csv} + args).exitCode == 0);
        const QString sumsFolder = dir.path() + "/3";
        QVERIFY(Run(kCli, QStringList{"-f", sumsFolder, "-s", "3000", "--manifest", sums} + args).exitCode == 0);
        // An absent, null or empty field becomes a dash, so the three forms can be compared
        // although they express "nothing" differently. The last printed line is dropped before the
        // rest are parsed as files.
        r = RunPython(
            "import sys, os, json, csv\n"
            "def line(f):\n"
            "    return ' '.join([os.path.basename(f['path']), f['type'], f['expect'], f.get('content') or '-',"
            " f.get('damage') or '-', f.get('encryption') or '-'])\n"
            "m = json.load(open(sys.argv[1]))\n"
            "print(';'.join(line(f) for f in m['files']))\n"
            "print(';'.join(line(f) for f in csv.DictReader(open(sys.argv[2], newline=''))))\n"
            "print(';'.join(line(json.loads(l)) for l in sys.argv[3].splitlines()[:-1]))\n",
            {json, csv, QString::fromUtf8(printed)});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(QString::fromUtf8(r.out), expected + "\n" + expected + "\n" + expected + "\n");
        // The .sha256 form: a comment line before each file not to be opened, and still what sha256sum checks.
        const QByteArray text = ReadAll(sums);
        for (const QString& file : expected.split(';')) {
            const QStringList f = file.split(' ');
            // For "a.zip zip password - - aes256" this builds "# expect: password, encryption:
            // aes256". The line break at the end matters: without it a shorter comment would match
            // the start of a longer one.
            const QString comment = "# expect: " + f[2] + (f[3] != "-" ? ", content: " + f[3] : QString()) +
                                    (f[4] != "-" ? ", damage: " + f[4] : QString()) +
                                    (f[5] != "-" ? ", encryption: " + f[5] : QString()) + "\n";
            // The comment must be there exactly when the file is not simply to be opened or its
            // content was chosen with --as. So b.pdf made as pdf has one though it opens, and a
            // plain a.pdf has none.
            QCOMPARE(text.contains(comment.toUtf8()), f[2] != "opens" || f[3] != "-");
        }
        // The paths in the list are relative to the output folder, hence the cd. sha256sum skips
        // lines starting with #, and --strict makes any other malformed line an error. Passing for
        // damaged files shows that the sums are taken after the damage.
        r = Run("sh", {"-c", "cd \"$0\" && sha256sum --strict -c \"$1\"", sumsFolder, sums});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The CSV manifest is checked against the folder of its own run; damaged files must pass,
        // as they are what it recorded.
        const ProcessResult v = Run(kCli, {"verify", csv, "-f", dir.path() + "/2"});
        QVERIFY2(v.exitCode == 0, v.out.constData());
    }
};

// Supplies a main without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(TestVariants)
#include "TestVariants.moc"
