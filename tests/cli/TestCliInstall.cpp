#include "AppIdentity.h"
#include "BuildInfo.h"
#include "ProgramFiles.h"
#include "TestConfig.h"
#include "TestSupport.h"
#include "formats/FormatTable.h"
#include "i18n/Language.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace padwright;
using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");
const QString kSource = QStringLiteral(PADWRIGHT_SOURCE_DIR);
const QString kBuild = QStringLiteral(PADWRIGHT_BUILD_DIR);
const QString kCompletions = kSource + "/resources/completions/";

using OptionSet = QSet<QString>;

// The options --help lists, short and long forms: "-f", "--folder" ...
OptionSet HelpOptions() {
    const ProcessResult r = Run(kCli, {"--help"});
    const QString help = QString::fromUtf8(r.out);
    const QString options = help.mid(help.indexOf("\nOptions:\n"));
    OptionSet found;
    static const QRegularExpression line("^  (?:(-\\w), )?\\s*(--[\\w-]+)", QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(options); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty())
            found << m.captured(1);
        found << m.captured(2);
    }
    return found;
}

OptionSet Words(const QByteArray& text) {
    OptionSet words;
    for (const QString& w : QString::fromUtf8(text).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        words << w;
    return words;
}
} // namespace

// The manual, the shell completions and the installed tree.
class TestCliInstall : public QObject {
    Q_OBJECT

private slots:
    void manualNamesEveryOption() {
        const OptionSet options = HelpOptions();
        QVERIFY2(options.size() >= 18 && options.contains("-s") && options.contains("--strict"),
                 qPrintable(QStringList(options.values()).join(' ')));
        const ProcessResult man = Run("gzip", {"-dc", kBuild + "/resources/man/padwright-cli.1.gz"});
        QCOMPARE(man.exitCode, 0);
        // The roff text without its font changes and escaped dashes.
        const QString text = QString::fromUtf8(man.out).remove(QRegularExpression("\\\\f[BIRP]")).replace("\\-", "-");
        QVERIFY2(text.contains(".TH \"padwright-cli\" \"1\"") && text.contains("EXIT STATUS"), man.out.constData());
        for (const QString& option : options)
            QVERIFY2(
                text.contains(QRegularExpression("(^|[\\s,])" + QRegularExpression::escape(option) + "([\\s,=]|$)")),
                qPrintable(option));
        QVERIFY(QFileInfo(kBuild + "/resources/man/padwright.1.gz").size() > 0);
    }

    // Each shell offers exactly the options of --help.
    void completionsOfferEveryOption() {
        const OptionSet options = HelpOptions();
        ProcessResult r = Run("bash", {"-c",
                                       "source \"$0\"; COMP_WORDS=(padwright-cli -); COMP_CWORD=1; _padwright_cli; "
                                       "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                       kCompletions + "padwright-cli.bash"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(Words(r.out), options);
        r = Run("bash", {"-c",
                         "source \"$0\"; COMP_WORDS=(padwright-cli --fo); COMP_CWORD=1; _padwright_cli; "
                         "printf '%s\\n' \"${COMPREPLY[@]}\"",
                         kCompletions + "padwright-cli.bash"});
        QCOMPARE(Words(r.out), (OptionSet{"--folder", "--formula"}));

        r = Run("fish", {"-c", "source $argv[1]; complete -C'padwright-cli -'; complete -C'padwright-cli --'",
                         kCompletions + "padwright-cli.fish"});
        QCOMPARE(r.exitCode, 0);
        OptionSet fish;
        for (const QString& line : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts))
            fish << line.section('\t', 0, 0);
        QCOMPARE(fish, options);

        r = Run("zsh", {"-n", kCompletions + "_padwright-cli"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QString zsh = QString::fromUtf8(ReadAll(kCompletions + "_padwright-cli"));
        for (const QString& option : options)
            QVERIFY2(zsh.contains(QRegularExpression("[{,'(*]" + QRegularExpression::escape(option) + "[+=\\[,}]")),
                     qPrintable(option));
    }

    // The README, the manual pages, --help and the completions list the types of the format table, in
    // its order, and no other; the completions offer a name with each of them.
    void typesListedAsInTheTable() {
        QStringList extensions;
        for (const FileFormat* format : FileFormats())
            extensions << QString::fromLatin1(format->extension().data(), qsizetype(format->extension().size()));
        // The extensions one after another, apart only by blanks, commas, quotes and "or", and none after.
        QString list;
        for (const QString& extension : extensions)
            list += (list.isEmpty() ? "" : "(?:[\\s,'\"]|\\bor\\b)+") + QRegularExpression::escape(extension) + "\\b";
        const QRegularExpression listed(list + "(?!(?:[\\s,'\"]|\\bor\\b)*\\.[a-z])");
        const QStringList files{"README.md",
                                "resources/man/padwright-cli.1.scd",
                                "resources/man/padwright.1.scd",
                                "resources/completions/padwright-cli.bash",
                                "resources/completions/_padwright-cli",
                                "resources/completions/padwright-cli.fish"};
        for (const QString& file : files)
            QVERIFY2(QString::fromUtf8(ReadAll(kSource + "/" + file)).contains(listed), qPrintable(file));
        QVERIFY(QString::fromUtf8(Run(kCli, {"--help"}).out).contains(listed));

        QStringList offered = extensions;
        for (QString& extension : offered)
            extension.prepend("rep");
        ProcessResult r = Run("bash", {"-c",
                                       "source \"$0\"; COMP_WORDS=(padwright-cli rep); COMP_CWORD=1; _padwright_cli; "
                                       "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                       kCompletions + "padwright-cli.bash"});
        QCOMPARE(Words(r.out), OptionSet(offered.begin(), offered.end()));
        r = Run("fish", {"-c", "source $argv[1]; complete -C'padwright-cli rep'", kCompletions + "padwright-cli.fish"});
        OptionSet fish;
        for (const QString& line : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts))
            fish << line.section('\t', 0, 0);
        QCOMPARE(fish, OptionSet(offered.begin(), offered.end()));
    }

    // `cmake --install` lays the files out as the file-system layout wants them, and the installed
    // programs find their files there.
    void installedTree() {
        QTemporaryDir root;
        const ProcessResult install =
            Run("env", {"DESTDIR=" + root.path(), CMAKE_COMMAND, "--install", kBuild, "--prefix", "/usr"});
        QVERIFY2(install.exitCode == 0, install.err.constData());
        const QString usr = root.path() + "/usr";
        const QString id = QStringLiteral(PADWRIGHT_APP_ID);
        const QStringList expected{
            "bin/padwright",
            "bin/padwright-cli",
            "share/padwright/Languages/LanguageCodes.csv",
            "share/padwright/Languages/German.lang.txt",
            "share/doc/padwright/license.txt",
            "share/doc/padwright/README.md",
            "share/applications/" + id + ".desktop",
            "share/icons/hicolor/scalable/apps/padwright.svg",
            "share/metainfo/" + id + ".metainfo.xml",
            "share/man/man1/padwright.1.gz",
            "share/man/man1/padwright-cli.1.gz",
            "share/bash-completion/completions/padwright-cli",
            "share/zsh/vendor-completions/_padwright-cli",
            "share/fish/vendor_completions.d/padwright-cli.fish",
        };
        for (const QString& file : expected)
            QVERIFY2(QFileInfo(usr + "/" + file).isFile(), qPrintable(file));
        QVERIFY(!QFileInfo::exists(usr + "/bin/Languages") && !QFileInfo::exists(usr + "/bin/license.txt"));

        ProcessResult r = Run("desktop-file-validate", {usr + "/share/applications/" + id + ".desktop"});
        QVERIFY2(r.exitCode == 0 && r.out.isEmpty() && r.err.isEmpty(), r.out + r.err);
        r = Run("appstreamcli",
                {"validate", "--no-net", "--pedantic", usr + "/share/metainfo/" + id + ".metainfo.xml"});
        QVERIFY2(r.exitCode == 0, r.out + r.err);
        r = Run(usr + "/bin/padwright-cli", {"--version"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("padwright-cli (Padwright) "));

        // The installed program's files, and the build tree's beside the executables.
        QCOMPARE(LanguageFolderFor(usr + "/bin"), usr + "/share/padwright/Languages");
        QCOMPARE(LicenseFileFor(usr + "/bin"), usr + "/share/doc/padwright/license.txt");
        QCOMPARE(LanguageFolderFor(PADWRIGHT_BIN_DIR), PADWRIGHT_BIN_DIR "/Languages");
        QCOMPARE(LicenseFileFor(PADWRIGHT_BIN_DIR), PADWRIGHT_BIN_DIR "/license.txt");
        QCOMPARE(QString::fromStdString(LocalReadme(ToPath(usr + "/bin"))), usr + "/share/doc/padwright/README.md");
        SelectLanguageFile(usr + "/bin", 1031);
        QCOMPARE(ActiveLanguageFile, usr + "/share/padwright/Languages/German.lang.txt");
        QVERIFY(TranslateText("File not found!") != "File not found!");
        // Neither there: the path beside the executable, as before.
        QCOMPARE(LanguageFolderFor(root.path()), root.path() + "/Languages");
        QCOMPARE(LicenseFileFor(root.path()), root.path() + "/license.txt");
    }
};

QTEST_GUILESS_MAIN(TestCliInstall)
#include "TestCliInstall.moc"
