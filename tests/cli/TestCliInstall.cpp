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

// What bash's completion offers for the last word of line (after a blank: a new word) in folder.
OptionSet BashOffers(const QString& line, const QString& folder) {
    const ProcessResult r = Run("bash", {"-c",
                                         "cd \"$1\" && source \"$0\" && read -ra COMP_WORDS <<<\"$2\" && "
                                         "{ [[ $2 != *' ' ]] || COMP_WORDS+=(''); } && "
                                         "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && { _padwright_cli; true; } && "
                                         "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                         kCompletions + "padwright-cli.bash", folder, line});
    return r.exitCode == 0 ? Words(r.out) : OptionSet{"(failed) " + QString::fromUtf8(r.err)};
}

// What fish offers, the words without their descriptions.
OptionSet FishOffers(const QString& line, const QString& folder) {
    const ProcessResult r = Run("fish", {"-c", "cd $argv[2]; and source $argv[1]; and complete -C$argv[3]",
                                         kCompletions + "padwright-cli.fish", folder, line});
    OptionSet words;
    for (const QString& entry : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts))
        words << entry.section('\t', 0, 0);
    return r.exitCode == 0 ? words : OptionSet{"(failed) " + QString::fromUtf8(r.err)};
}

// What zsh's completion system offers at a Tab typed at the end of line, in an interactive zsh on
// a pseudo-terminal: each match compadd is given.
OptionSet ZshOffers(const QString& line, const QString& folder) {
    QTemporaryDir scratch;
    const QString matches = scratch.filePath("matches");
    const ProcessResult r =
        Run("zsh", {"-fc",
                    "zmodload zsh/zpty && cd $2 && zpty z zsh -f -i && "
                    "zpty -w z \"PS1='<''P''>'; fpath=($1 \\$fpath); autoload -Uz compinit; compinit -u -D; "
                    "compadd() { local -a m; builtin compadd -O m \\\"\\$@\\\"; print -rl -- \\$m >>$3; "
                    "builtin compadd \\\"\\$@\\\"; }; print RE''ADY\" && "
                    "zpty -r -m z reply '*READY*<P>' && zpty -n -w z \"$4\"$'\\t' && "
                    "zpty -n -w z $'\\x15'\"print DO''NE\"$'\\n' && zpty -r -m z reply '*DONE*' && zpty -d z",
                    "zsh", kCompletions, folder, matches, line});
    OptionSet words = Words(ReadAll(matches));
    return r.exitCode == 0 ? words : OptionSet{"(failed) " + QString::fromUtf8(r.err)};
}

// The options the usage lines of a command's --help name: "padwright-cli suite names [-f DIR] ..."
// gives -f and --manifest.
OptionSet UsageOptions(const QStringList& helpArgs, const QString& command) {
    const ProcessResult r = Run(kCli, helpArgs);
    QStringList usages;
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        if (line.startsWith("Usage:") || line.startsWith("       padwright-cli"))
            usages << line;
        else if (line.startsWith("    ") && !usages.isEmpty())
            usages.last() += line;
        else
            break;
    }
    OptionSet options;
    static const QRegularExpression option("(?<![\\w-])--?[a-z][\\w-]*");
    for (const QString& usage : usages)
        if (usage.contains("padwright-cli " + command + " ") || usage.endsWith("padwright-cli " + command))
            for (auto it = option.globalMatch(usage); it.hasNext();)
                options << it.next().captured();
    return options;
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
        QTemporaryDir empty;
        QCOMPARE(BashOffers("padwright-cli -", empty.path()), options);
        QCOMPARE(BashOffers("padwright-cli --fo", empty.path()), (OptionSet{"--folder", "--formula"}));
        QCOMPARE(FishOffers("padwright-cli -", empty.path()) + FishOffers("padwright-cli --", empty.path()), options);

        ProcessResult r = Run("zsh", {"-n", kCompletions + "_padwright-cli"});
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
        QTemporaryDir empty;
        const OptionSet expected(offered.begin(), offered.end());
        QCOMPARE(BashOffers("padwright-cli rep", empty.path()), expected);
        QCOMPARE(FishOffers("padwright-cli rep", empty.path()), expected);
    }

    // verify, serve, suite and manifest: each shell offers a command's own options once it is the
    // first word, its arguments where it takes them, and the commands in place of a first name.
    void commandsCompleteTheirOwnWords() {
        const OptionSet suiteCommon{"-f", "--folder", "--manifest", "-j", "--jobs", "-h", "--help"};
        const struct {
            QString command;
            QStringList help;
            OptionSet options;
        } commands[] = {
            {"verify", {"verify", "--help"}, {"-f", "--folder", "-h", "--help"}},
            {"serve", {"serve", "--help"}, {"--listen", "--max-size", "-j", "--jobs", "-h", "--help"}},
            {"suite upload", {"suite", "--help"}, suiteCommon + OptionSet{"--limit", "--types", "--password"}},
            {"suite names", {"suite", "--help"}, suiteCommon},
            {"manifest", {"manifest", "--help"}, {"-h", "--help"}},
        };
        QTemporaryDir folder;
        for (const auto& c : commands) {
            // Every option its usage names is offered, and the command knows every option offered.
            const OptionSet usage = UsageOptions(c.help, c.command);
            QVERIFY2(c.options.contains(usage) && (!usage.isEmpty() || c.command == "manifest"), qPrintable(c.command));
            for (const QString& option : c.options) {
                const ProcessResult r = Run(kCli, c.command.split(' ') + QStringList{option});
                QVERIFY2(!r.err.contains("unknown option"), qPrintable(c.command + " " + option));
            }
            const QString line = "padwright-cli " + c.command + " -";
            QCOMPARE(BashOffers(line, folder.path()), c.options);
            QCOMPARE(FishOffers(line, folder.path()), c.options);
            QCOMPARE(ZshOffers(line, folder.path()) - OptionSet{""}, c.options);
        }

        for (const char* name : {"a.json", "b.csv", "c.sha256", "d.txt"})
            WriteAll(folder.filePath(name), "x");
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        const OptionSet manifests{"a.json", "b.csv", "c.sha256", "sub"};
        const struct {
            QString line;
            OptionSet words;
        } lines[] = {
            {"padwright-cli suite ", {"upload", "names"}},
            {"padwright-cli suite -f sub n", {"names"}},
            {"padwright-cli suite names ", {}},
            {"padwright-cli manifest ", {"merge"}},
            {"padwright-cli verify ", manifests},
            {"padwright-cli manifest merge a.json ", manifests},
            {"padwright-cli serve ", {}},
        };
        // The words but the options (zsh offers those where no argument is left), folders without
        // their slash.
        const auto arguments = [](const OptionSet& words) {
            OptionSet plain;
            for (const QString& word : words)
                if (!word.isEmpty() && !word.startsWith('-'))
                    plain << (word.endsWith('/') ? word.chopped(1) : word);
            return plain;
        };
        for (const auto& a : lines) {
            QCOMPARE(arguments(BashOffers(a.line, folder.path())), a.words);
            QCOMPARE(arguments(FishOffers(a.line, folder.path())), a.words);
            QCOMPARE(arguments(ZshOffers(a.line, folder.path())), a.words);
        }
        const OptionSet first = BashOffers("padwright-cli s", folder.path());
        QVERIFY(first.contains("serve") && first.contains("suite") && first.contains("s.pdf") && first.contains("sub"));
        QVERIFY(FishOffers("padwright-cli s", folder.path()).contains(OptionSet{"serve", "suite", "s.pdf"}));
        QVERIFY(ZshOffers("padwright-cli s", folder.path()).contains(OptionSet{"serve", "suite", "s.pdf"}));
        // A list of types goes on after its last comma.
        for (const char* line : {"padwright-cli suite upload --types pdf,do", "padwright-cli --types pdf,do"}) {
            QCOMPARE(BashOffers(line, folder.path()), (OptionSet{"pdf,doc", "pdf,docx"}));
            QCOMPARE(FishOffers(line, folder.path()), (OptionSet{"pdf,doc", "pdf,docx"}));
        }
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
            "lib/python3/dist-packages/padwright/__init__.py",
            "lib/python3/dist-packages/padwright/pytest_plugin.py",
        };
        for (const QString& file : expected)
            QVERIFY2(QFileInfo(usr + "/" + file).isFile(), qPrintable(file));
        QVERIFY(!QFileInfo::exists(usr + "/bin/Languages") && !QFileInfo::exists(usr + "/bin/license.txt"));
        // The Python module's metadata, where pytest finds the plugin.
        const QString site = usr + "/lib/python3/dist-packages/";
        const QStringList info = QDir(site).entryList({"padwright-*.dist-info"}, QDir::Dirs);
        QCOMPARE(info.size(), 1);
        QVERIFY(
            ReadAll(site + info[0] + "/entry_points.txt").contains("[pytest11]\npadwright = padwright.pytest_plugin"));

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
