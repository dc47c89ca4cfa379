/*
 * Checks the choice of a language file, the lookup of texts in it, the reading of the locale and
 * the language files that ship with the program. Most tests build a Languages folder in a
 * temporary directory, call SelectLanguageFile() with a language code and then look at the globals
 * it sets: LanguageFolder, LanguageFileList, ActiveLanguageFile and LanguageTable. These outlive a
 * test, so each selection has to replace what the one before left. The last two tests read the
 * real folder beside the executables, and compare its code table with ICU's data and its entries
 * with the texts the program translates.
 */
#include "Error.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "i18n/Language.h"
#include "i18n/TranslatedTexts.h"
#include "platform/Language.h"

#include <QDir>
#include <QMap>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unicode/uloc.h>
#include <unistd.h>

using namespace padwright;
using namespace padwright::test;

namespace {

// A program folder holding "Languages" with the given files; a name ending in "/" is a folder.
struct Fixture {
    // Removed with its content when the fixture goes out of scope; Languages itself exists only
    // after the first add().
    QTemporaryDir dir;
    QString languages() const { return dir.filePath("Languages"); }

    // The default content translates OK as Prima, so a test can tell from TranslateText("OK")
    // alone whether the file was loaded.
    void add(const QString& name, const QByteArray& bytes = "{OK}Prima\r\n") {
        QDir().mkpath(languages());
        if (name.endsWith('/'))
            QDir().mkpath(languages() + '/' + name);
        else
            WriteAll(languages() + '/' + name, bytes);
    }
};

// The language file of a fixture that the code 1031 selects.
void SelectGerman(Fixture& f, const QByteArray& content) {
    f.add("LanguageCodes.csv", "1031,German.lang.txt\r\n");
    f.add("German.lang.txt", content);
    // Both files must be on disk by now, since the selection reads them during this call.
    SelectLanguageFile(f.dir.path(), 1031);
    QCOMPARE(ActiveLanguageFile, f.languages() + "/German.lang.txt");
}

// Text in UTF-16 with its byte-order mark.
QByteArray Utf16(const QString& text, bool littleEndian) {
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    // Takes one UTF-16 code unit at a time: the digit 1, U+0031, becomes 31 00 in little-endian
    // order and 00 31 in big-endian. Surrogates pass through as two units.
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return bytes;
}

} // namespace

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void selection_data() {
        // QByteArray() is null and QByteArray("") is empty but not null; the rows "no table" and
        // "empty table" differ only in this.
        QTest::addColumn<QByteArray>("table"); // null: no LanguageCodes.csv
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("expected"); // file name loaded, or empty
        QTest::addColumn<unsigned>("code");    // the user's interface language

        const QStringList german{"German.lang.txt", "French.lang.txt"};
        QTest::newRow("plain line") << QByteArray("1031,German.lang.txt\r\n") << german << "German.lang.txt" << 1031u;
        QTest::newRow("spaces around both parts, spelling on disk wins")
            << QByteArray(" 1031 , german.lang.txt \r\n") << german << "German.lang.txt" << 1031u;
        QTest::newRow("tabs and control characters trimmed")
            << QByteArray("\t1031\x01,\tGERMAN.LANG.TXT\t\r\n") << german << "German.lang.txt" << 1031u;
        // The code is matched as text, not as a number, so 01031 does not stand for 1031.
        QTest::newRow("leading zero is another code")
            << QByteArray("01031,German.lang.txt\r\n") << german << "" << 1031u;
        QTest::newRow("other code only") << QByteArray("1036,French.lang.txt\r\n") << german << "" << 1031u;
        QTest::newRow("no table") << QByteArray() << german << "" << 1031u;
        QTest::newRow("empty table") << QByteArray("") << german << "" << 1031u;
        // The search ends at the first line with the code. It does not go on to the second line,
        // although the file named there exists.
        QTest::newRow("first line for the code wins even when its file is missing")
            << QByteArray("1031,Missing.lang.txt\r\n1031,German.lang.txt\r\n") << german << "" << 1031u;
        QTest::newRow("lines of other codes and without comma passed over")
            << QByteArray("code,file\r\n1031\r\n1036,French.lang.txt\r\n1031,German.lang.txt") << german
            << "German.lang.txt" << 1031u;
        QTest::newRow("CR and LF line ends")
            << QByteArray("1036,French.lang.txt\r1049,Russian.lang.txt\n1031,German.lang.txt") << german
            << "German.lang.txt" << 1031u;
        // Only the first comma separates code and name; later ones belong to the name.
        QTest::newRow("file name holding a comma") << QByteArray("1031,De,utsch.lang.txt\r\n")
                                                   << QStringList{"De,utsch.lang.txt"} << "De,utsch.lang.txt" << 1031u;
        // The file is there, but its name does not end in lang.txt, so it is not in the list that
        // the table's name is looked up in.
        QTest::newRow("named file exists but is not a language file")
            << QByteArray("1031,German.txt\r\n") << QStringList{"German.txt"} << "" << 1031u;
        QTest::newRow("named file is a folder")
            << QByteArray("1031,German.lang.txt\r\n") << QStringList{"German.lang.txt/"} << "" << 1031u;
        QTest::newRow("no language files at all")
            << QByteArray("1031,German.lang.txt\r\n") << QStringList{} << "" << 1031u;
        // The table's own encoding: the system's ANSI code page unless a byte-order mark says otherwise.
        QTest::newRow("ANSI table, accented name")
            << QByteArray("1055,T\xfcrk\xe7"
                          "e.lang.txt\r\n")
            << QStringList{"T\u00fcrk\u00e7e.lang.txt"} << "T\u00fcrk\u00e7e.lang.txt" << 1055u;
        // The literals are split because a hex escape takes in all hex digits that follow: without
        // the break, the 1 of 1055 or the e of the name would become part of the escape.
        QTest::newRow("UTF-8 table, ASCII case differs")
            << QByteArray("\xEF\xBB\xBF"
                          "1055,t\xC3\xBCrk\xC3\xA7"
                          "e.LANG.txt\r\n")
            << QStringList{"T\u00fcrk\u00e7e.lang.txt"} << "T\u00fcrk\u00e7e.lang.txt" << 1055u;
        // The table holds a capital U with diaeresis (C3 9C) where the disk has the small one.
        // Case is ignored for ASCII letters only, so the names do not match.
        QTest::newRow("UTF-8 table, non-ASCII case differs") << QByteArray("\xEF\xBB\xBF"
                                                                           "1055,T\xC3\x9Crk\xC3\xA7"
                                                                           "e.lang.txt\r\n")
                                                             << QStringList{"T\u00fcrk\u00e7e.lang.txt"} << "" << 1055u;
        QTest::newRow("UTF-16LE table") << Utf16("1031,German.lang.txt\r\n", true) << german << "German.lang.txt"
                                        << 1031u;
        QTest::newRow("UTF-16BE table") << Utf16("1031,German.lang.txt\r\n", false) << german << "German.lang.txt"
                                        << 1031u;
    }
    void selection() {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, files);
        QFETCH(QString, expected);
        QFETCH(unsigned, code);
        Fixture f;
        QDir().mkpath(f.languages());
        for (const QString& name : files)
            f.add(name);
        if (!table.isNull())
            f.add("LanguageCodes.csv", table);

        SelectLanguageFile(f.dir.path(), code);

        QCOMPARE(LanguageFolder, f.dir.path() + "/Languages");
        QCOMPARE(ActiveLanguageFile, expected.isEmpty() ? QString() : f.languages() + '/' + expected);
        // Looks at the loaded texts as well as the path: without a file, TranslateText() hands
        // back the English text it was given.
        QCOMPARE(TranslateText("OK"), expected.isEmpty() ? QString("OK") : QString("Prima"));
    }

    void noLanguagesFolder() {
        Fixture f;
        f.add("German.lang.txt");                         // creates Languages ...
        QVERIFY(QDir(f.languages()).removeRecursively()); // ... which then goes away
        // A leftover entry shows that the list is emptied even when there is no folder to search.
        LanguageFileList = QStringList{"stale"};
        SelectLanguageFile(f.dir.path(), 1031);
        QVERIFY(LanguageFileList.isEmpty());
        QVERIFY(ActiveLanguageFile.isEmpty());
        QCOMPARE(TranslateText("About %s"), QString("About %s"));
    }

    void findLanguageFiles() {
        Fixture f;
        // Five of these names count: the ending lang.txt matters, in any case and with or without
        // a dot before it, and hidden files are included. Another ending or a folder is left out.
        for (const char* name : {"German.lang.txt", "Frenchlang.txt", "lang.txt", "SPANISH.LANG.TXT",
                                 ".hidden.lang.txt", "notes.txt", "German.lang.txt.bak", "Folder.lang.txt/"})
            f.add(name);
        LanguageFileList.clear();
        FindLanguageFiles(f.languages());
        QStringList found = LanguageFileList;
        found.sort();
        // Sorted by code unit: the dot comes before capitals, and capitals before small letters.
        QCOMPARE(found, (QStringList{".hidden.lang.txt", "Frenchlang.txt", "German.lang.txt", "SPANISH.LANG.TXT",
                                     "lang.txt"}));
        FindLanguageFiles(f.languages()); // appends
        // Five files found twice. The function does not clear the list, so a caller who wants a
        // fresh one must do that first, as above.
        QCOMPARE(LanguageFileList.size(), 10);
    }

    void translate_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("{OK}Prima\r\n") << "OK"
                               << "Prima";
        QTest::newRow("spaces at both ends kept") << QByteArray("{OK} Prima  \r\n") << "OK"
                                                  << " Prima  ";
        // The brace must be the first character of the line, and the key must match exactly, in
        // case and in length, as the next two rows show.
        QTest::newRow("space before the brace") << QByteArray(" {OK}Prima\r\n") << "OK"
                                                << "OK";
        QTest::newRow("case differs") << QByteArray("{ok}Prima\r\n") << "OK"
                                      << "OK";
        QTest::newRow("longer key") << QByteArray("{OK.}Prima\r\n") << "OK"
                                    << "OK";
        QTest::newRow("empty entry stays English") << QByteArray("{OK}\r\n") << "OK"
                                                   << "OK";
        // The lookup stops at the first line with the key. That entry is empty, so the English
        // text is used, and the filled entry after it is not tried.
        QTest::newRow("empty first entry still wins") << QByteArray("{OK}\r\n{OK}Prima\r\n") << "OK"
                                                      << "OK";
        QTest::newRow("first entry wins") << QByteArray("{OK}Eins\r\n{OK}Zwei\r\n") << "OK"
                                          << "Eins";
        QTest::newRow("byte-order mark skipped") << QByteArray("\xEF\xBB\xBF{OK}Prima\r\n") << "OK"
                                                 << "Prima";
        // Everything after the closing brace is taken as it stands: braces, a backslash with an n,
        // and placeholders.
        QTest::newRow("nothing unescaped") << QByteArray("{OK}{x}\\n%s\r\n") << "OK"
                                           << "{x}\\n%s";
        // The line begins with the text in braces, {a}b}, so it matches. The translation is then
        // taken from behind the first closing brace, which leaves b}X and not X.
        QTest::newRow("cut at the first closing brace") << QByteArray("{a}b}X\r\n") << "a}b"
                                                        << "b}X";
        QTest::newRow("UTF-8 text") << QByteArray("{About %s}\xC3\x9C"
                                                  "ber %s\r\n")
                                    << "About %s"
                                    << "\u00dcber %s";
        QTest::newRow("LF and CR line ends") << QByteArray("{Info}I\n{Send}S\r{OK}Prima") << "OK"
                                             << "Prima";
        QTest::newRow("comments and blank lines ignored") << QByteArray("; German\r\n\r\n# OK\r\n{OK}Prima\r\n") << "OK"
                                                          << "Prima";
        QTest::newRow("no entry") << QByteArray("{Info}I\r\n") << "OK"
                                  << "OK";
    }
    void translate() {
        QFETCH(QByteArray, file);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Fixture f;
        SelectGerman(f, file);
        QCOMPARE(TranslateText(text), expected);
    }

    // A language file that is listed and exists but cannot be opened fails loudly, with the
    // file already active and the table empty, so the program goes on in English.
    void unreadableLanguageFile() {
        // Root passes permission checks, so the file would open and no error would be thrown.
        if (::geteuid() == 0)
            QSKIP("root reads a file whatever its permissions");
        Fixture f;
        f.add("LanguageCodes.csv", "1031,German.lang.txt\r\n");
        f.add("German.lang.txt");
        // With only the owner's write permission left, the file is still listed and still exists,
        // but opening it for reading fails.
        QVERIFY(QFile::setPermissions(f.languages() + "/German.lang.txt", QFileDevice::WriteOwner));
        QVERIFY_THROWS_EXCEPTION(Error, SelectLanguageFile(f.dir.path(), 1031));
        QCOMPARE(ActiveLanguageFile, f.languages() + "/German.lang.txt");
        QVERIFY(LanguageTable.isEmpty());
        QCOMPARE(TranslateText("OK"), QString("OK"));
    }

    // Only regular files count as found: a named pipe or a socket under the name of the table or
    // of a language file is passed over quietly, without waiting for a pipe's writer.
    void entriesThatAreNoFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("pipe"); // else a socket
        QTest::newRow("language file is a pipe") << "German.lang.txt" << true;
        QTest::newRow("table is a pipe") << "LanguageCodes.csv" << true;
        QTest::newRow("language file is a socket") << "German.lang.txt" << false;
    }
    void entriesThatAreNoFiles() {
        QFETCH(QString, name);
        QFETCH(bool, pipe);
        Fixture f;
        f.add("LanguageCodes.csv", "1031,German.lang.txt\r\n");
        f.add("German.lang.txt");
        const QString path = f.languages() + '/' + name;
        // The regular file makes way for a pipe or a socket of the same name; the other file of
        // the pair stays valid, so only the replaced entry can stop the selection.
        QVERIFY(QFile::remove(path));
        const QByteArray native = QFile::encodeName(path);
        if (pipe) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path field has a small fixed size. Strictly less leaves room for the ending
            // zero, which the zeroed structure already holds after the copied bytes.
            QVERIFY(size_t(native.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, native.constData(), native.size());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            // Binding makes the entry in the folder, and closing the descriptor does not remove
            // it, so a socket file remains for the test.
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        }
        // Should the selection wait for a writer after all, one comes after a while, so that the
        // test fails instead of hanging.
        std::atomic<bool> done{false};
        // Written by the watchdog and read only after join().
        std::atomic<bool> rescued{false};
        // Waits up to 100 times 100 ms, about 10 seconds, and looks at done between the steps, so
        // that a quick selection does not hold up the test.
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done && pipe) {
                rescued = true;
                // Opening a pipe for writing without blocking fails at once when nobody reads it,
                // so the watchdog cannot hang itself. If the selection is waiting, the open
                // succeeds and releases it, and the close then gives it the end of the file.
                const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        // An exception must not leave the function here: destroying a thread that was not joined
        // ends the whole program. For the same reason the checks come after join().
        try {
            SelectLanguageFile(f.dir.path(), 1031);
        } catch (...) {
        }
        done = true;
        watchdog.join();
        QVERIFY2(!rescued, "the selection waited for the pipe's writer");
        // Holds for each row: without a readable table no file is chosen, and without the language
        // file the name in the table leads nowhere.
        QVERIFY(ActiveLanguageFile.isEmpty());
        QVERIFY(!LanguageFileList.contains(name));
        QCOMPARE(TranslateText("OK"), QString("OK"));
    }

    void languageIdOfLocale_data() {
        QTest::addColumn<QByteArray>("lcAll"); // null: not set
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<unsigned>("expected");
        // A null value means that the variable is removed, while an empty one is set to nothing.
        // The second row relies on the difference: an empty LC_ALL gives way to LC_MESSAGES.
        const QByteArray unset;
        QTest::newRow("LC_ALL first") << QByteArray("de_DE.UTF-8") << QByteArray("fr_FR") << QByteArray("tr_TR")
                                      << 1031u;
        QTest::newRow("empty LC_ALL is not set")
            << QByteArray("") << QByteArray("fr_FR.UTF-8") << QByteArray("tr_TR") << 1036u;
        QTest::newRow("LANG last") << unset << unset << QByteArray("tr_TR.UTF-8") << 1055u;
        QTest::newRow("modifier") << unset << unset << QByteArray("de_DE@euro") << 1031u;
        QTest::newRow("Brazil") << QByteArray("pt_BR.UTF-8") << unset << unset << 1046u;
        QTest::newRow("Spain") << QByteArray("es_ES.UTF-8") << unset << unset << 3082u;
        QTest::newRow("China") << QByteArray("zh_CN.UTF-8") << unset << unset << 2052u;
        QTest::newRow("Japan") << QByteArray("ja_JP.UTF-8") << unset << unset << 1041u;
        QTest::newRow("C locale is English") << QByteArray("C.UTF-8") << unset << unset << 1033u;
        QTest::newRow("POSIX locale is English") << QByteArray("POSIX") << unset << unset << 1033u;
        QTest::newRow("nothing set is English") << unset << unset << unset << 1033u;
        // Zero stands for a locale without an identifier, unlike C, POSIX or no setting at all,
        // which count as English.
        QTest::newRow("unknown language") << QByteArray("xx_YY") << unset << unset << 0u;
    }
    void languageIdOfLocale() {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(unsigned, expected);
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const QByteArray values[] = {lcAll, lcMessages, lang};
        QByteArray saved[3];
        for (int i = 0; i < 3; ++i) {
            // qgetenv() gives a null array for a variable that is not set, which is how the loop
            // below knows to remove it again instead of setting it to empty.
            saved[i] = qgetenv(names[i]);
            if (values[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], values[i]);
        }
        // The result is kept until the environment is restored, since a failing QCOMPARE would
        // return and skip the restoring.
        const unsigned id = platform::UserDefaultUILanguage();
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
        QCOMPARE(id, expected);
    }

    // The shipped table maps every Windows language identifier that names a locale of its own
    // (ICU's table of identifiers, both ways) whose language has a file; Chinese only in the
    // simplified script, which is the one its file holds.
    void codeTableCoversEveryIdentifier() {
        const QMap<QString, QString> fileOfLanguage{{"de", "German"},   {"fr", "French"},           {"es", "Spanish"},
                                                    {"it", "Italian"},  {"pt", "PortugueseBrazil"}, {"nl", "Dutch"},
                                                    {"pl", "Polish"},   {"tr", "Turkish"},          {"ru", "Russian"},
                                                    {"ja", "Japanese"}, {"zh", "ChineseSimplified"}};
        QMap<unsigned, QString> expected;
        // Tries all 16-bit values except 0.
        for (unsigned id = 1; id <= 0xFFFF; ++id) {
            char name[ULOC_FULLNAME_CAPACITY] = {};
            UErrorCode status = U_ZERO_ERROR;
            const int32_t length = uloc_getLocaleForLCID(id, name, sizeof name, &status);
            // The way back from name to identifier must give the same number. This drops values
            // for which ICU merely falls back to a related locale.
            if (U_FAILURE(status) || length <= 0 || uloc_getLCID(name) != id)
                continue; // no identifier, or one that ICU reads as another
            char language[ULOC_LANG_CAPACITY] = {};
            char likely[ULOC_FULLNAME_CAPACITY] = {};
            char script[ULOC_SCRIPT_CAPACITY] = {};
            status = U_ZERO_ERROR;
            // The three calls share one status: an ICU function does nothing when it is entered
            // with a failure, so the single check after them covers them all.
            uloc_getLanguage(name, language, sizeof language, &status);
            // Most names carry no script, so the likely one is filled in first: zh_CN becomes
            // zh_Hans_CN and zh_TW becomes zh_Hant_TW. Only then can the script tell simplified
            // from traditional Chinese.
            uloc_addLikelySubtags(name, likely, sizeof likely, &status);
            uloc_getScript(likely, script, sizeof script, &status);
            QVERIFY(U_SUCCESS(status));
            const QString file = fileOfLanguage.value(QString::fromLatin1(language));
            if (file.isEmpty() || (file == "ChineseSimplified" && qstrcmp(script, "Hans") != 0))
                continue;
            expected.insert(id, file + ".lang.txt");
        }
        QMap<unsigned, QString> shipped;
        const QString folder = QStringLiteral(PADWRIGHT_BIN_DIR "/Languages");
        // A line whose code is not a number lands under 0. The expected identifiers start at 1, so
        // such a line makes the comparison fail.
        for (const QString& line : SplitLines(DecodeTextFile(ReadAll(folder + "/LanguageCodes.csv"))))
            shipped.insert(line.section(',', 0, 0).toUInt(), line.section(',', 1));
        // Comparing whole maps finds missing identifiers and surplus ones alike.
        QCOMPARE(shipped, expected);

        // The identifiers of a few locales reach their file through the table.
        const QList<std::pair<const char*, const char*>> locales{
            {"es_US.UTF-8", "Spanish"}, {"es_419", "Spanish"},       {"fr_MC.UTF-8", "French"},
            {"ru_MD.UTF-8", "Russian"}, {"zh", "ChineseSimplified"}, {"pt_PT.UTF-8", "PortugueseBrazil"},
            {"de_IT.UTF-8", "German"}}; // a region without an identifier of its own: the language's
        for (const auto& [locale, file] : locales)
            QCOMPARE(shipped.value(platform::LanguageIdOfLocale(locale)), QString(file) + ".lang.txt");
        // Taiwan uses the traditional script, for which there is no file, so its identifier must
        // be absent and the program stays in English.
        QVERIFY(!shipped.contains(platform::LanguageIdOfLocale("zh_TW.UTF-8")));
    }

    // The folder that the build puts beside the executables, as a user gets it.
    void shippedLanguages() {
        const QString bin = PADWRIGHT_BIN_DIR;
        QVERIFY(QFile::exists(bin + "/license.txt"));
        const QString folder = bin + "/Languages";
        const QStringList table = SplitLines(DecodeTextFile(ReadAll(folder + "/LanguageCodes.csv")));
        QVERIFY(!table.isEmpty());
        QMap<unsigned, QString> codes;
        for (const QString& line : table) {
            const QStringList parts = line.split(',');
            // Stricter than the selection, which would accept a comma in the file name.
            QCOMPARE(parts.size(), 2);
            bool ok = false;
            const unsigned code = parts[0].toUInt(&ok);
            // Writing the number out again must give the same text. 01031 would parse as 1031 but
            // is matched as text when a file is selected, so that line would never be found.
            QVERIFY2(ok && QString::number(code) == parts[0], qPrintable(line));
            QVERIFY2(!codes.contains(code), qPrintable(line));
            QVERIFY2(QFile::exists(folder + '/' + parts[1]), qPrintable(line));
            codes.insert(code, parts[1]);
        }
        // A fixed list that does not depend on ICU's data: one main identifier for each language.
        const QMap<unsigned, QString> required{{1031, "German"},   {1036, "French"},           {3082, "Spanish"},
                                               {1040, "Italian"},  {1046, "PortugueseBrazil"}, {1043, "Dutch"},
                                               {1045, "Polish"},   {1055, "Turkish"},          {1049, "Russian"},
                                               {1041, "Japanese"}, {2052, "ChineseSimplified"}};
        for (auto it = required.begin(); it != required.end(); ++it)
            QCOMPARE(codes.value(it.key()), it.value() + ".lang.txt");

        // The other direction: starts from the files on disk, so that one which no code leads to
        // is found as well.
        const QStringList files = QDir(folder).entryList({"*.lang.txt"}, QDir::Files);
        QVERIFY(files.size() >= 11);
        for (const QString& file : files) {
            // Several codes may lead to one file, and key() returns the first of them, which is
            // enough to select it. Without a match it returns 0.
            const unsigned code = codes.key(file);
            QVERIFY2(code != 0, qPrintable(file + " is not in the table"));
            SelectLanguageFile(bin, code);
            QCOMPARE(ActiveLanguageFile, folder + '/' + file);
            // Every entry is a text the program translates, given once.
            QSet<QString> seen;
            for (const QString& line : std::as_const(LanguageTable)) {
                if (!line.startsWith('{'))
                    continue;
                // For {OK}Prima the closing brace is at index 3, so two characters are taken from
                // index 1, giving OK.
                const QString key = line.mid(1, line.indexOf('}') - 1);
                // Since the first entry wins, a second one with the same key would never be shown.
                QVERIFY2(!seen.contains(key), qPrintable(file + ": " + key + " twice"));
                seen.insert(key);
            }
            // An entry for a text that is no longer in the program's list makes the count too
            // high; a missing one is named by the loop below.
            QCOMPARE(seen.size(), int(texts::kTranslatedTexts.size()));
            for (const char* key : texts::kTranslatedTexts) {
                const QString english = QString::fromUtf8(key);
                const QString translated = TranslateText(english);
                QVERIFY2(seen.contains(english), qPrintable(file + ": no entry for " + english));
                // TranslateText() returns the English text for an absent or empty entry, so
                // equality points to a gap. OK and Info are excepted, as they may be the same word
                // in another language.
                QVERIFY2(translated != english || english == "OK" || english == "Info",
                         qPrintable(file + ": " + english + " is not translated"));
                // Spaces at the ends are not trimmed by the lookup and would reach the user.
                QVERIFY2(translated == translated.trimmed(), qPrintable(file + ": spaces around " + english));
            }
            // The placeholder must come through translation exactly once, neither lost nor
            // doubled.
            QCOMPARE(TranslateText("About %s").count("%s"), 1);
        }
    }
};

// Makes a main() with a QCoreApplication, so no display is needed. The .moc file is included after
// it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLanguage)
#include "TestLanguage.moc"
