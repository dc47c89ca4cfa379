/*
 * Runs the command-line program with a password and judges what it writes by handing the files to
 * other programs through sh. The constants and OfficeOpen build one shell command per kind of
 * file, and the data functions pair such commands with options and the method name expected back.
 * The tests look at exit codes, output, manifest and file bytes in turn, then at what a reader
 * makes of the file. SOURCE_DATE_EPOCH is state shared by the whole process: initTestCase sets it,
 * and encryptionReproducible takes it away and puts it back.
 */
#include "TestConfig.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace padwright::test;

namespace {

const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

// The shared options come before the caller's, so a row with its own -s, such as 30000, puts a
// second -s after the 20000 given here. No --seed is passed, yet decryptedAsPlain compares the
// text of two such runs, so it depends on both drawing the same random text.
ProcessResult Cli(const QStringList& args) {
    return Run(kCli, QStringList{"-s", "20000", "--random", "--compressibility", "60"} + args);
}

// The commands that open a file with a password ($0) in an independent reader ($1).
const QString kSevenZip = "7z t -p\"$0\" \"$1\"";
// qpdf first says the file needs a password at all, then checks it with this one.
const QString kPdfOpen = "qpdf --requires-password \"$1\" && qpdf --password=\"$0\" --check \"$1\" && "
                         "pdftotext -upw \"$0\" \"$1\" - | grep -q AAAA";
// msoffcrypto-tool takes the password and checks the HMAC, then the package's own reader opens it.
QString OfficeOpen(const QString& decrypt, const QString& check) {
    // The script stands inside a double-quoted sh string, so the Python passed in must use single
    // quotes, and a $ or backquote in it would be taken by the shell. Both pieces are put on lines
    // of their own at column zero and find the decrypted file in out. A failed assert or an
    // exception gives a nonzero exit status. The returned command ends after its second argument,
    // so text appended to it becomes sys.argv[3], which is how kDocOpen passes its temporary file.
    return QString(PADWRIGHT_PYTHON) +
           " -c \"import io, sys, msoffcrypto, docx, openpyxl, xlrd, zipfile\n"
           "f = msoffcrypto.OfficeFile(open(sys.argv[2], 'rb'))\n"
           "f.load_key(password=sys.argv[1])\n"
           "out = io.BytesIO()\n" +
           decrypt + "\n" + check + "\" \"$0\" \"$1\"";
}
// Shared by the docx, xlsx and pptx commands. The doc and xls commands call f.decrypt(out) without
// the integrity check.
const QString kAgile = "f.decrypt(out, verify_integrity=True)";
// Built from kAgile when the program starts. Objects at namespace scope in one file are
// initialised in the order they are defined, so kAgile has to stay above this line. mixedBatch
// uses this command on --random text, so that text too must hold AAAA in its first paragraph.
const QString kDocxOpen = OfficeOpen(kAgile, "assert 'AAAA' in docx.Document(out).paragraphs[0].text");
// The password checked by the verifier of the encryption header; the decrypted document then opens in
// antiword.
const QString kDocOpen = "f=$(mktemp) && " +
                         OfficeOpen("f.decrypt(out)", "open(sys.argv[3], 'wb').write(out.getvalue())") +
                         " \"$f\" && antiword \"$f\" | grep -q AAAA; r=$?; rm -f \"$f\"; exit $r";

} // namespace

// --password and --password-file: each method of each type that takes one, opened by an independent
// reader with the password and refused without it.
class TestEncryption : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Qt Test calls this once, before the first test function and not before each one, so a test
    // that changes the variable has to restore it itself.
    void initTestCase() { qputenv("SOURCE_DATE_EPOCH", "1700000000"); }

    // A password file that cannot be read is an error naming it.
    void missingPasswordFile() {
        // Nothing creates this file, so the path is sure to be missing. Only this test uses m_dir;
        // the others make a directory of their own, which keeps one data row's files out of the
        // next row's folder listing.
        const QString missing = m_dir.path() + "/no-such-file";
        const ProcessResult r = Run(kCli, {"-f", m_dir.path() + "/pwf", "--password-file", missing, "a.zip"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(("Cannot read the --password-file \"" + missing + "\"").toUtf8()), r.err.constData());
    }

    // An encrypted file opens with its password in an independent reader, and not with another or
    // none; the password is nowhere but in the file's keys: not on standard output or error, in the
    // manifest, the --json lines or any file of the folder.
    void encryption_data() {
        // Qt Test runs encryption() once for each row added here. The column names and types must
        // match the QFETCH lines there, since a mismatch shows only when the test runs.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("open"); // a command given the password, then the file
        QTest::newRow("zip: aes256 by default") << "a.zip" << QStringList{} << "aes256" << kSevenZip;
        // The method is asked for in capitals but expected back as aes256, so the name is matched
        // without regard to case and reported in lower case.
        QTest::newRow("zip: aes256") << "a.zip" << QStringList{"--encryption", "AES256"} << "aes256" << kSevenZip;
        QTest::newRow("zip: stored, exact size") << "a.zip" << QStringList{"--exact-size"} << "aes256" << kSevenZip;
        // The .bin name does not say zip; the type comes from --as, and encryption has to follow
        // that type.
        QTest::newRow("as zip") << "a.bin" << QStringList{"--as", "zip"} << "aes256" << kSevenZip;
        const QStringList zipCrypto{"--encryption", "zipcrypto"};
        QTest::newRow("zip: zipcrypto, unzip") << "a.zip" << zipCrypto << "zipcrypto"
                                               << "unzip -P \"$0\" -t \"$1\"";
        QTest::newRow("zip: zipcrypto, 7-Zip") << "a.zip" << zipCrypto << "zipcrypto" << kSevenZip;
        QTest::newRow("zip: zipcrypto, stored, exact size")
            << "a.zip" << zipCrypto + QStringList{"--exact-size"} << "zipcrypto"
            << "unzip -P \"$0\" -t \"$1\"";
        QTest::newRow("pdf: aes256 by default") << "a.pdf" << QStringList{} << "aes256" << kPdfOpen;
        QTest::newRow("pdf: rc4-128") << "a.pdf" << QStringList{"--encryption", "rc4-128"} << "rc4-128" << kPdfOpen;
        QTest::newRow("pdf: rc4-128, exact size")
            << "a.pdf" << QStringList{"--encryption", "rc4-128", "--exact-size"} << "rc4-128" << kPdfOpen;
        QTest::newRow("pdf: aes256, exact size") << "a.pdf" << QStringList{"--exact-size"} << "aes256" << kPdfOpen;
        QTest::newRow("docx: Agile") << "a.docx" << QStringList{} << "aes256" << kDocxOpen;
        // The check reads the single cell A1, so -l sets the text that must be found there.
        QTest::newRow("xlsx: Agile") << "a.xlsx" << QStringList{"-l", "AAAAAAAA"} << "aes256"
                                     << OfficeOpen(kAgile,
                                                   "assert 'AAAA' in openpyxl.load_workbook(out).active['A1'].value");
        // No presentation library is used: the decrypted package is opened as a plain zip and the
        // first slide's XML is searched.
        QTest::newRow("pptx: Agile")
            << "a.pptx" << QStringList{} << "aes256"
            << OfficeOpen(kAgile, "assert 'AAAA' in zipfile.ZipFile(out).read('ppt/slides/slide1.xml').decode()");
        // kDocOpen saves the status in r before it removes its temporary file. Without that, the
        // command would end with the status of rm, and a wrong password would look accepted.
        QTest::newRow("doc: RC4 CryptoAPI") << "a.doc" << QStringList{} << "rc4-cryptoapi" << kDocOpen;
        // A decryption of our own, with python3-cryptography, that follows the manifest.
        const QString odf =
            QString(PADWRIGHT_PYTHON) + " " + PADWRIGHT_TEST_SUPPORT + "/odf_decrypt.py \"$0\" \"$1\" | grep -q AAAA";
        // A pipeline ends with the status of its last command, here grep, so a failed decryption
        // is noticed by the missing AAAA and not by the script's own exit code.
        QTest::newRow("odt: AES-256") << "a.odt" << QStringList{} << "aes256" << odf;
        QTest::newRow("ods: AES-256, exact size")
            << "a.ods" << QStringList{"-l", "AAAAAAAA", "--exact-size"} << "aes256" << odf;
        QTest::newRow("xls: RC4 CryptoAPI")
            << "a.xls" << QStringList{"-l", "AAAAAAAA"} << "rc4-cryptoapi"
            << OfficeOpen("f.decrypt(out)", "assert 'AAAA' in xlrd.open_workbook(file_contents=out.getvalue())"
                                            ".sheet_by_index(0).cell_value(0, 0)");
    }
    void encryption() {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(QString, method);
        QFETCH(QString, open);
        // The UTF-8 bytes c3 a4 make one letter, ä, so the password has 10 characters but 11
        // bytes. It also holds a space, which is why the commands quote "$0". A hex escape runs on
        // while hex digits follow; the s after \xa4 ends it, where a letter from a to f would be
        // swallowed.
        const QString password = "p\xc3\xa4ss w0rd!";
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out", manifest = dir.path() + "/m.json";
        // The password is the first line without its line end: if the \r or the second line were
        // kept, the file made from this source would not open with password below.
        WriteAll(dir.path() + "/secret", password.toUtf8() + "\r\nsecond line\n");
        // Both sources write the same name into the same folder. The second run must keep the
        // first file and choose another name, which gives the two files counted below; the
        // manifest path is reused and sits outside the folder, so it is not counted.
        for (const QStringList& source :
             {QStringList{"--password", password}, QStringList{"--password-file", dir.path() + "/secret"}}) {
            const ProcessResult r =
                Run(kCli, QStringList{"-f", folder, "-s", "100000", "--json", "--manifest", manifest} + args + source +
                              QStringList{name});
            QVERIFY2(r.exitCode == 0, r.err.constData());
            QVERIFY(!r.out.contains(password.toUtf8()) && !r.err.contains(password.toUtf8()));
            QVERIFY(!ReadAll(manifest).contains(password.toUtf8()));
            // With --json the first line describes the file, and a summary object comes after the
            // files, so only the first line is parsed.
            const QJsonObject line = QJsonDocument::fromJson(r.out.split('\n').first()).object();
            QCOMPARE(line.value("expect").toString(), "password");
            QCOMPARE(line.value("encryption").toString(), method);
        }
        const QStringList files = FileNames(folder);
        QCOMPARE(files.size(), 2);
        for (const QString& file : files) {
            const QString path = folder + "/" + file;
            QVERIFY(!ReadAll(path).contains(password.toUtf8()));
            if (args.contains("--exact-size"))
                QCOMPARE(QFileInfo(path).size(), 100000);
            // After -c and the command, sh takes the next argument as $0 and the one after it as
            // $1. The password therefore never becomes part of the command text and needs no
            // escaping.
            const ProcessResult good = Run("sh", {"-c", open, password, path});
            QVERIFY2(good.exitCode == 0, good.out.constData());
            // Any nonzero status counts as a refusal, whether the reader rejects the password or
            // the expected text is not found.
            for (const QString wrong : {"pass word!", ""}) {
                const ProcessResult bad = Run("sh", {"-c", open, wrong, path});
                QVERIFY2(bad.exitCode != 0, bad.out.constData());
            }
        }
        // Read after both runs, so entry 0 is the file of the run with --password-file. If the
        // script fails it prints nothing, and the comparison below fails with it.
        const ProcessResult m = RunPython("import sys, json\n"
                                          "f = json.load(open(sys.argv[1]))['files'][0]\n"
                                          "print(f['expect'], f['encryption'])\n",
                                          {manifest});
        QCOMPARE(m.out, "password " + method.toUtf8() + "\n");
    }

    // Without --encryption, each file of a batch of types takes its own type's default method, opens
    // with the password in its reader and is listed in the manifest with that method; a method asked
    // for is one every type of the batch must take.
    void mixedBatch() {
        QTemporaryDir dir;
        const QString folder = dir.path() + "/out", manifest = dir.path() + "/m.json";
        const ProcessResult r =
            Cli({"-f", folder, "--manifest", manifest, "--password", "pw", "a.doc", "a.docx", "a.zip", "a.pdf"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // Keep the order of the command line: the expected listing is built in this order and
        // compared as a whole with the manifest's.
        const struct {
            const char* name;
            const char* method;
            QString open;
        } files[] = {{"a.doc", "rc4-cryptoapi", kDocOpen},
                     {"a.docx", "aes256", kDocxOpen},
                     {"a.zip", "aes256",
                      kSevenZip + " && " + PADWRIGHT_PYTHON +
                          " -c \"import sys, zipfile; "
                          "assert zipfile.ZipFile(sys.argv[1]).infolist()[0].compress_type == 99\" "
                          "\"$1\""},
                     {"a.pdf", "aes256",
                      kPdfOpen + " && qpdf --password=\"$0\" --show-encryption \"$1\" | "
                                 "grep -q 'stream encryption method: AESv3'"}};
        const ProcessResult m = RunPython("import sys, json\n"
                                          "for f in json.load(open(sys.argv[1]))['files']:\n"
                                          "    print(f['path'], f['expect'], f['encryption'])\n",
                                          {manifest});
        QByteArray listed;
        for (const auto& file : files) {
            // For the first file this adds "a.doc password rc4-cryptoapi", the same three values,
            // separated by spaces, that the script prints for a manifest entry.
            listed += QByteArray(file.name) + " password " + file.method + "\n";
            const QString path = folder + "/" + file.name;
            for (const QString password : {"pw", "wrong"}) {
                const ProcessResult opened = Run("sh", {"-c", file.open, password, path});
                // One comparison covers both directions: "pw" must succeed and "wrong" must fail.
                QVERIFY2((opened.exitCode == 0) == (password == "pw"), qPrintable(path + " " + password));
            }
        }
        QCOMPARE(m.out, listed);
        // In both lists the first file's type takes the method and the second's does not: zip
        // takes aes256 but doc does not, pdf takes rc4-128 but zip does not. A check of the first
        // file alone would let them through. The refusal is a usage error with exit code 2, unlike
        // the unreadable password file, which gives 1.
        for (const QStringList& refused : {QStringList{"--encryption", "aes256", "a.zip", "a.doc"},
                                           QStringList{"--encryption", "rc4-128", "a.pdf", "a.zip"}}) {
            const ProcessResult no = Cli(QStringList{"-f", dir.path() + "/no", "--password", "pw"} + refused);
            QCOMPARE(no.exitCode, 2);
            QVERIFY2(no.err.contains("--encryption: "), no.err.constData());
        }
    }

    // Decrypted, a file holds what the same settings make without a password: the archive's entry,
    // the document's text (antiword), every cell of the workbook (xlrd). At an exact size, where the
    // encryption takes room from the text, it has the size of the plain file and opens.
    void decryptedAsPlain_data() {
        // Here method holds whole command-line options, not a method's name as in encryption_data.
        // An empty list leaves the type's default.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("method");
        // Python's zipfile, which reads the archives in this test, decrypts zipcrypto but not AES,
        // so the zip rows cannot use the default method.
        const QStringList zipCrypto{"--encryption", "zipcrypto"};
        QTest::newRow("zip: zipcrypto") << "a.zip" << QStringList{} << zipCrypto;
        QTest::newRow("zip: zipcrypto, exact size")
            << "a.zip" << QStringList{"-s", "30000", "--exact-size"} << zipCrypto;
        QTest::newRow("doc") << "a.doc" << QStringList{} << QStringList{};
        QTest::newRow("doc: exact size") << "a.doc" << QStringList{"-s", "30720", "--exact-size"} << QStringList{};
        // The third character, 中, has no code in the 8-bit Western character set, so this text
        // cannot be stored at one byte per character.
        QTest::newRow("doc: 16-bit text") << "a.doc" << QStringList{"-l", "\u00e4\u20ac\u4e2d"} << QStringList{};
        QTest::newRow("xls") << "a.xls" << QStringList{"-l", "Hello there"} << QStringList{};
        QTest::newRow("odt") << "a.odt" << QStringList{} << QStringList{};
        QTest::newRow("xls: exact size") << "a.xls" << QStringList{"-l", "Hello there", "-s", "30720", "--exact-size"}
                                         << QStringList{};
    }
    void decryptedAsPlain() {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(QStringList, method);
        QTemporaryDir dir;
        const QString plain = dir.path() + "/plain", locked = dir.path() + "/locked";
        // Both runs share args and name; only the locked one gets the password and the method's
        // options, so a difference in content can come only from encrypting.
        for (const auto& [folder, password] :
             {std::pair{plain, QStringList{}}, std::pair{locked, QStringList{"--password", "pw"} + method}}) {
            const ProcessResult r = Cli(QStringList{"-f", folder} + args + password + QStringList{name});
            QVERIFY2(r.exitCode == 0, r.err.constData());
        }
        const bool exact = args.contains("--exact-size");
        // content() gives comparable bytes for either file, decrypting only where the file says it
        // is encrypted; zipfile ignores the password for a plain entry. The length test on b keeps
        // two empty results from passing as equal. With "exact" the texts may differ in length, so
        // there it is enough that both files open and b is longer than 1000 bytes.
        const ProcessResult r =
            RunPython("import io, subprocess, sys, tempfile, zipfile, msoffcrypto, xlrd\n"
                      "sys.path.insert(0, sys.argv[4])\n"
                      "import odf_decrypt\n"
                      "def content(path):\n"
                      "    if path.endswith('.odt'):\n"
                      "        z = zipfile.ZipFile(path)\n"
                      "        encrypted = z.read('META-INF/manifest.xml').find(b'encryption-data') >= 0\n"
                      "        return odf_decrypt.decrypt('pw', path) if encrypted else z.read('content.xml')\n"
                      "    if path.endswith('.zip'):\n"
                      "        z = zipfile.ZipFile(path)\n"
                      "        return b''.join(z.read(n, pwd=b'pw') for n in z.namelist())\n"
                      "    f = msoffcrypto.OfficeFile(open(path, 'rb'))\n"
                      "    data = open(path, 'rb').read()\n"
                      "    if f.is_encrypted():\n"
                      "        f.load_key(password='pw')\n"
                      "        out = io.BytesIO()\n"
                      "        f.decrypt(out)\n"
                      "        data = out.getvalue()\n"
                      "    if path.endswith('.xls'):\n"
                      "        s = xlrd.open_workbook(file_contents=data).sheet_by_index(0)\n"
                      "        return repr([s.row_values(i) for i in range(s.nrows)]).encode()\n"
                      "    with tempfile.NamedTemporaryFile(suffix='.doc') as t:\n"
                      "        t.write(data)\n"
                      "        t.flush()\n"
                      "        return subprocess.run(['antiword', '-m', 'UTF-8.txt', t.name], check=True,"
                      " capture_output=True).stdout\n"
                      "a, b = content(sys.argv[1]), content(sys.argv[2])\n"
                      "assert len(b) > 1000 and (a == b or sys.argv[3] == 'exact'), (len(a), len(b))\n",
                      {plain + "/" + name, locked + "/" + name, exact ? "exact" : "same", PADWRIGHT_TEST_SUPPORT});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        if (exact)
            QCOMPARE(QFileInfo(locked + "/" + name).size(), QFileInfo(plain + "/" + name).size());
    }

    // With SOURCE_DATE_EPOCH the salts come from the seed, and the same settings give the same bytes;
    // without it they are random, and no two runs agree.
    void encryptionReproducible() {
        QTemporaryDir dir;
        // Each call needs a folder name of its own: a second run into a used folder adds files
        // under other names, and the comparisons would then read the first run's files.
        const auto write = [&dir](const QString& folder) {
            const ProcessResult r = Run(
                kCli, {"-f", dir.path() + "/" + folder, "-s", "5000", "--password", "pw", "a.zip", "b.zip", "c.pdf"});
            QVERIFY2(r.exitCode == 0, r.err.constData());
        };
        write("one");
        write("two");
        for (const QString name : {"a.zip", "c.pdf"})
            QCOMPARE(ReadAll(dir.path() + "/one/" + name), ReadAll(dir.path() + "/two/" + name));
        // Each file its own salt.
        QVERIFY(ReadAll(dir.path() + "/one/a.zip").mid(50, 16) != ReadAll(dir.path() + "/one/b.zip").mid(50, 16));
        qunsetenv("SOURCE_DATE_EPOCH");
        write("three");
        write("four");
        // Test functions run in the order they are declared, so one added after this would run
        // without the variable if it were not put back. The value must stay the one set in
        // initTestCase.
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        for (const QString name : {"a.zip", "c.pdf"})
            QVERIFY(ReadAll(dir.path() + "/three/" + name) != ReadAll(dir.path() + "/four/" + name));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. A Q_OBJECT class defined in a
// .cpp file needs its generated .moc included after the class, as the next line does.
QTEST_GUILESS_MAIN(TestEncryption)
#include "TestEncryption.moc"
