#include "SmallDisk.h"
#include "TestSupport.h"
#include "content/office/Automation.h"
#include "formats/FormatTable.h"
#include "run/FilesInFlight.h"
#include "run/GenerationRun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/resource.h>

using namespace padwright;
using namespace padwright::test;

namespace {

// Records what a run tells, from whichever thread tells it.
class Recorder : public RunObserver {
public:
    std::function<void(std::size_t number, std::uint64_t done)> onProgress;

    void fileStarted(std::size_t number, std::size_t, const std::filesystem::path&, std::uint64_t) override {
        std::lock_guard lock(m_mutex);
        started.push_back(number);
    }
    void progress(std::size_t number, std::uint64_t done, std::uint64_t) override {
        if (onProgress)
            onProgress(number, done);
    }
    void fileFinished(const FileReport& file) override {
        std::lock_guard lock(m_mutex);
        finished.push_back(QString::fromStdString(file.path.filename().string()));
    }

    std::vector<std::size_t> started;
    QStringList finished;

private:
    std::mutex m_mutex;
};

RunSettings Settings(const QString& folder, const QStringList& names, std::int64_t size, unsigned jobs) {
    RunSettings s;
    s.folder = folder.toStdString();
    for (const QString& n : names)
        s.names.push_back(n.toStdString());
    s.content.size = size;
    s.jobs = jobs;
    return s;
}

// The content of each file of a detached run, as it was handed over.
class Collector : public RunObserver {
public:
    void fileFinished(const FileReport& file) override {
        paths.push_back(QString::fromStdString(file.path.generic_string()));
        QByteArray bytes;
        if (file.content) {
            const platform::MappedFile map(*file.content);
            bytes = QByteArray(map.data().data(), qsizetype(map.data().size()));
        }
        contents.push_back(bytes);
        sizes.push_back(file.size);
    }
    QStringList paths;
    std::vector<QByteArray> contents;
    std::vector<std::uint64_t> sizes;
};

// Points TMPDIR at folder until it goes.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const QString& folder)
        : m_was(qEnvironmentVariableIsSet("TMPDIR")), m_previous(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", folder.toLocal8Bit());
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;
    ~TemporaryFolderAt() {
        if (m_was)
            qputenv("TMPDIR", m_previous);
        else
            qunsetenv("TMPDIR");
    }

private:
    bool m_was;
    QByteArray m_previous;
};

QStringList Names(const std::vector<FileReport>& files) {
    QStringList names;
    for (const FileReport& f : files)
        names << QString::fromStdString(f.path.filename().string());
    return names;
}

} // namespace

class TestGenerationRun : public QObject {
    Q_OBJECT

private slots:
    // The same files with the same names whatever the number of files written at once; a failure
    // stops the run where a one-at-a-time run would stop.
    void batches_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QStringList>("kept");     // the folder afterwards
        QTest::addColumn<QStringList>("reported"); // finished files, in list order
        QTest::addColumn<QString>("failure");      // a text the failure holds; empty: completed
        const QStringList all{"a.txt", "b.txt", "a.txt", "", "  ", "c.zip"};
        for (unsigned jobs : {1u, 2u}) {
            const QByteArray j = " at " + QByteArray::number(jobs);
            QTest::newRow("completes" + j) << all << qint64(1000) << QStringList{"a (2).txt", "a.txt", "b.txt", "c.zip"}
                                           << QStringList{"a.txt", "b.txt", "a (2).txt", "c.zip"} << QString();
            // A folder of the name cannot be claimed: the names after it are never written.
            QTest::newRow("claim fails" + j)
                << QStringList{"big.txt", "b.txt", "dir", "c.txt", "d.txt"} << qint64(8 << 20)
                << QStringList{"b.txt", "big.txt"} << QStringList{"big.txt", "b.txt"} << "dir";
            // A name that climbs out of the folder fails as the system's refusal of a name would.
            QTest::newRow("name leads out" + j)
                << QStringList{"big.txt", "b.txt", "sub/../../out.txt", "c.txt"} << qint64(8 << 20)
                << QStringList{"b.txt", "big.txt"} << QStringList{"big.txt", "b.txt"} << "leads out of the folder";
            // The conversion fails after the plain text was written: that text stays, as it does alone.
            QTest::newRow("conversion fails" + j)
                << QStringList{"big.txt", "x.doc", "c.txt", "d.txt"} << qint64(8 << 20)
                << QStringList{"big.txt", "x.doc"} << QStringList{"big.txt"} << "Microsoft Word could not be started";
            // A later file done before the failing one goes again: a one-at-a-time run never made it.
            QTest::newRow("later file removed" + j)
                << QStringList{"x.doc", "small.txt"} << qint64(32 << 20) << QStringList{"x.doc"} << QStringList{}
                << "Microsoft Word could not be started";
        }
    }
    void batches() {
        QFETCH(QStringList, names);
        QFETCH(qint64, size);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, reported);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("dir");
        qputenv(office::kNoServersVariable, "1");
        const unsigned jobs = QByteArray(QTest::currentDataTag()).endsWith("2") ? 2 : 1;
        GenerationRun run(Settings(dir.path(), names, size, jobs));
        Recorder recorder;
        const RunSummary summary = run.run(recorder);
        qunsetenv(office::kNoServersVariable);

        QCOMPARE(FileNames(dir.path()), kept);
        QCOMPARE(Names(summary.files), reported);
        QCOMPARE(recorder.finished, reported);
        QCOMPARE(summary.count, std::size_t(names.size() - names.filter(QRegularExpression("^\\s*$")).size()));
        if (failure.isEmpty()) {
            QCOMPARE(summary.outcome, RunSummary::Outcome::Completed);
            QVERIFY(!summary.failure);
        } else {
            QCOMPARE(summary.outcome, RunSummary::Outcome::Failed);
            QVERIFY2(QString(summary.failure->what()).contains(failure), summary.failure->what());
        }
        std::uint64_t bytes = 0;
        for (const FileReport& f : summary.files)
            bytes += f.size;
        QCOMPARE(summary.bytes, bytes);
        for (const QString& name : kept) // finished, or the failing file's plain text
            QCOMPARE(QFileInfo(dir.filePath(name)).size(),
                     name.endsWith(".zip") ? QFileInfo(dir.filePath(name)).size() : size);
    }

    // A stop cuts the file being written and removes it; the finished files stay.
    void stopInTheMiddle_data() {
        QTest::addColumn<unsigned>("jobs");
        QTest::newRow("one at a time") << 1u;
        QTest::newRow("two at once") << 2u;
    }
    void stopInTheMiddle() {
        QFETCH(unsigned, jobs);
        QTemporaryDir dir;
        const QStringList names{"first.txt", "second.txt", "third.txt", "fourth.txt"};
        Recorder recorder;
        GenerationRun stopped(Settings(dir.path(), names, 64 << 20, jobs));
        recorder.onProgress = [&](std::size_t number, std::uint64_t done) {
            if (number == 2 && done > 0)
                stopped.stop();
        };
        const RunSummary summary = stopped.run(recorder);
        QCOMPARE(summary.outcome, RunSummary::Outcome::Stopped);
        QVERIFY(!summary.removed.empty());
        for (const auto& path : summary.removed)
            QVERIFY(!std::filesystem::exists(path));
        const QStringList left = FileNames(dir.path());
        QVERIFY2(!left.contains("second.txt"), qPrintable(left.join(',')));
        QCOMPARE(left, Names(summary.files));
        for (const QString& name : left)
            QCOMPARE(QFileInfo(dir.filePath(name)).size(), qint64(64 << 20));
        QVERIFY(!left.contains("third.txt") && !left.contains("fourth.txt"));
        if (jobs == 1)
            QCOMPARE(left, QStringList{"first.txt"});
    }

    // A sub-folder of the run swapped for a symbolic link to another folder while its file is written
    // leads nowhere: what the run does to the file afterwards (removing it after a stop, renaming a
    // finished conversion over it, giving a document made from the filler the claimed name, writing
    // the plain text in place of a document that failed) is done to it in the folder it was made in,
    // now under another name, and the file of the same name in the other folder stays as it was.
    void linkSwappedIntoTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<qint64>("fullAfter"); // bytes; 0: the disk never fills
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("left"); // how the file in the moved folder starts; null: gone
        const int completed = int(RunSummary::Outcome::Completed);
        QTest::newRow("removal after a stop")
            << "x.txt" << false << true << qint64(0) << int(RunSummary::Outcome::Stopped) << QByteArray();
        QTest::newRow("rename of a conversion")
            << "x.xlsx" << false << false << qint64(0) << completed << QByteArray("PK");
        QTest::newRow("document from the filler")
            << "x.docx" << false << false << qint64(0) << completed << QByteArray("PK");
        QTest::newRow("exact-size document") << "x.zip" << true << false << qint64(0) << completed << QByteArray("PK");
        QTest::newRow("plain-text fallback")
            << "x.pdf" << false << false << qint64(2000) << int(RunSummary::Outcome::Failed)
            << QByteArray(""); // the full disk took the text too
    }
    void linkSwappedIntoTheFolder() {
        QFETCH(QString, name);
        QFETCH(bool, exact);
        QFETCH(bool, stop);
        QFETCH(qint64, fullAfter);
        QFETCH(int, outcome);
        QFETCH(QByteArray, left);
        QTemporaryDir dir, elsewhere;
        const QByteArray precious = "not the run's\n";
        WriteAll(elsewhere.filePath(name), precious);
        RunSettings settings = Settings(dir.path(), {"sub/" + name}, 8 << 20, 1);
        settings.content.mode = ContentMode::Lines; // a sheet holds a line in a cell
        settings.content.exactSize = exact;
        GenerationRun run(settings);
        Recorder recorder;
        bool swapped = false;
        recorder.onProgress = [&](std::size_t, std::uint64_t) {
            if (std::exchange(swapped, true))
                return;
            QVERIFY(QDir(dir.path()).rename("sub", "moved"));
            QVERIFY(QFile::link(elsewhere.path(), dir.filePath("sub")));
            if (stop)
                run.stop();
        };
        std::optional<FailingWrites> full;
        if (fullAfter > 0)
            full.emplace(std::uint64_t(fullAfter));
        const RunSummary summary = run.run(recorder);
        full.reset();

        QVERIFY(swapped);
        QVERIFY2(int(summary.outcome) == outcome, summary.failure ? summary.failure->what() : "no failure");
        QCOMPARE(ReadAll(elsewhere.filePath(name)), precious);
        QCOMPARE(FileNames(elsewhere.path()), QStringList{name});
        if (left.isNull())
            QVERIFY(!QFileInfo::exists(dir.filePath("moved/" + name)));
        else
            QVERIFY(ReadAll(dir.filePath("moved/" + name)).startsWith(left));
        if (exact)
            QCOMPARE(QFileInfo(dir.filePath("moved/" + name)).size(), 8 << 20);
    }

    // The run's folder swapped for a link to another folder once it was checked: the files go into
    // the folder that was checked, under its new name, never into the other one.
    void folderSwappedAfterItsCheck() {
        QTemporaryDir parent, elsewhere;
        const QString folder = parent.filePath("out");
        QVERIFY(QDir().mkdir(folder));
        GenerationRun run(Settings(folder, {"a.txt", "sub/b.txt"}, 1000, 1));
        QCOMPARE(int(run.prepare().status), int(TargetFolder::Status::Ready));
        QVERIFY(QDir(parent.path()).rename("out", "moved"));
        QVERIFY(QFile::link(elsewhere.path(), folder));

        Recorder recorder;
        const RunSummary summary = run.run(recorder);
        QVERIFY2(summary.outcome == RunSummary::Outcome::Completed, summary.failure ? summary.failure->what() : "");
        QVERIFY(FileNames(elsewhere.path()).isEmpty());
        QCOMPARE(QFileInfo(parent.filePath("moved/a.txt")).size(), 1000);
        QCOMPARE(QFileInfo(parent.filePath("moved/sub/b.txt")).size(), 1000);
    }

    // A batch of small files whose names are claimed ahead of the writer ends as a one-at-a-time
    // run does, at the fourth file: the files before it are written, the names claimed after it go
    // again without a word.
    void smallFilesEndAsOneAtATime_data() {
        QTest::addColumn<unsigned>("jobs");
        QTest::addColumn<QString>("ending");
        for (unsigned jobs : {1u, 2u})
            for (const char* ending : {"disk fills", "stopped", "name refused"})
                QTest::addRow("%s at %u", ending, jobs) << jobs << QString(ending);
    }
    void smallFilesEndAsOneAtATime() {
        QFETCH(unsigned, jobs);
        QFETCH(QString, ending);
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QString("n%1.txt").arg(i, 3, 10, QChar('0'));
        if (ending == "name refused")
            QDir(dir.path()).mkdir("n003.txt");
        GenerationRun run(Settings(dir.path(), names, 1000, jobs));
        Recorder recorder;
        recorder.onProgress = [&](std::size_t number, std::uint64_t) {
            if (ending == "stopped" && number == 4)
                run.stop();
        };
        const FailingWrites full(ending == "disk fills" ? 3500 : UINT64_MAX);
        const RunSummary summary = run.run(recorder);

        const QStringList finished{"n000.txt", "n001.txt", "n002.txt"};
        QCOMPARE(Names(summary.files), finished);
        QCOMPARE(recorder.finished, finished);
        QCOMPARE(summary.outcome, ending == "stopped" ? RunSummary::Outcome::Stopped : RunSummary::Outcome::Failed);
        // A stop removes the file it cut; a full disk leaves what it took of the failing file.
        QCOMPARE(FileNames(dir.path()), ending == "disk fills" ? finished + QStringList{"n003.txt"} : finished);
        QCOMPARE(summary.removed.size(), std::size_t(ending == "stopped" ? 1 : 0));
        if (ending == "stopped")
            QCOMPARE(summary.removed[0].filename().string(), std::string("n003.txt"));
        if (ending == "disk fills")
            QCOMPARE(QFileInfo(dir.filePath("n003.txt")).size(), qint64(500));
    }

    // The names claimed ahead of the writer hold files open: under a low limit of open files the
    // batch still completes, as it does one file at a time.
    void smallFilesUnderAnOpenFileLimit() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the sanitizers' runtime opens files of its own to check memory");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the sanitizers' runtime opens files of its own to check memory");
#endif
#endif
        QTemporaryDir dir;
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QString("n%1.txt").arg(i);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit low = old;
        low.rlim_cur = rlim_t(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size() + 16);
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &low), 0);
        const RunSummary summary = GenerationRun(Settings(dir.path(), names, 100, 2)).run();
        setrlimit(RLIMIT_NOFILE, &old);
        QVERIFY2(summary.outcome == RunSummary::Outcome::Completed,
                 summary.failure ? summary.failure->what() : "stopped");
        QCOMPARE(FileNames(dir.path()).size(), 200);
    }

    // Where the disk fills up or the open files run out, a run that writes files at once keeps the
    // files, and the failure, that a one-at-a-time run keeps: a file that fails for want of room
    // while others are in flight is tried again on its own.
    void wantOfRoomAsOneAtATime_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("disk"); // a disk that fills up at the third file, else few open files
        const QStringList text{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};
        const QStringList documents{"a.pdf", "b.rtf", "c.json", "d.docx", "e.zip", "f.pdf"};
        QTest::newRow("full disk, text") << text << qint64(400000) << true;
        QTest::newRow("full disk, documents") << documents << qint64(300000) << true;
        QTest::newRow("open files, documents") << documents << qint64(300000) << false;
    }
    void wantOfRoomAsOneAtATime() {
        QFETCH(QStringList, names);
        QFETCH(qint64, size);
        QFETCH(bool, disk);
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        QTemporaryDir dir;
        // What a run of jobs left in its folder: the outcome, then "name size sha256" per file.
        const QString folder = dir.filePath("out");
        const auto run = [&](unsigned jobs) {
            QDir(folder).removeRecursively();
            const RunSummary summary = GenerationRun(Settings(folder, names, size, jobs)).run();
            QStringList left{summary.failure ? QString::fromUtf8(summary.failure->what()) : "completed"};
            for (const QString& name : FileNames(folder))
                left << name + " " + QString::number(QFileInfo(folder + "/" + name).size()) + " " +
                            QCryptographicHash::hash(ReadAll(folder + "/" + name), QCryptographicHash::Sha256).toHex();
            return left;
        };
        std::uint64_t room = 2; // files open at once: the name claimed and the document made for it
        if (disk) {
            // Room for the first two files as written on a roomy disk, and half of the third.
            run(1);
            room = std::uint64_t(QFileInfo(folder + "/" + names[0]).size() + QFileInfo(folder + "/" + names[1]).size() +
                                 QFileInfo(folder + "/" + names[2]).size() / 2);
        }
        const auto arm = [&] {
            if (disk)
                platform::WriteFault::diskOf(room);
            else
                platform::WriteFault::openFilesAtMost(room);
        };
        arm();
        const QStringList alone = run(1);
        platform::WriteFault::clear();
        QVERIFY2(disk ? alone[0].contains("No space left on device") : alone[0] == "completed", qPrintable(alone[0]));
        QCOMPARE(alone.size() - 1, disk ? 3 : names.size()); // two files and what the third took
        for (int round = 0; round < 3; ++round) {
            arm();
            const QStringList many = run(6);
            platform::WriteFault::clear();
            QCOMPARE(many, alone);
        }
        qunsetenv("SOURCE_DATE_EPOCH");
    }

    // Progress goes on while a document is converted: once the plain text is complete, the run says
    // the conversion begins, and the conversion tells how much of the text it has read, all before
    // the file is reported finished. A file without a conversion says nothing after its text. A
    // document made from the filler as it is generated (any size of .docx or .zip, and an exact
    // size) has no text written out: the conversion is all its progress.
    void progressCoversTheConversion_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<bool>("exactSize");
        QTest::addColumn<bool>("textFirst");
        QTest::newRow("doc") << "big.doc" << true << false << true;
        QTest::newRow("docx") << "big.docx" << true << false << false;
        QTest::newRow("zip") << "big.zip" << true << false << false;
        QTest::newRow("zip of an exact size") << "big.zip" << true << true << false;
        QTest::newRow("plain") << "big.txt" << false << false << true;
    }
    void progressCoversTheConversion() {
        QFETCH(QString, name);
        QFETCH(bool, converted);
        QFETCH(bool, exactSize);
        QFETCH(bool, textFirst);
        QTemporaryDir dir;
        RunSettings settings = Settings(dir.path(), {name}, 40 << 20, 1);
        settings.content.exactSize = exactSize;
        GenerationRun run(settings);
        struct Watcher : RunObserver {
            std::vector<std::pair<std::uint64_t, std::uint64_t>> conversion; // (done, total)
            std::uint64_t text = 0;                                          // the text's size
            bool textFirst = true;
            bool textComplete = false, finished = false, misplaced = false;
            int conversions = 0;
            void progress(std::size_t, std::uint64_t done, std::uint64_t total) override {
                misplaced = misplaced || finished || (textComplete && !conversions) || (!textFirst && !conversions);
                if (conversions)
                    conversion.emplace_back(done, total);
                if (!textFirst && conversions && !text)
                    text = total;
                if (textFirst && !textComplete && total > 0 && done == total) {
                    textComplete = true;
                    text = total;
                }
            }
            void converting(std::size_t number) override {
                misplaced = misplaced || number != 1 || (textFirst && !textComplete) || finished;
                ++conversions;
            }
            void fileFinished(const FileReport&) override { finished = true; }
        } watcher;
        watcher.textFirst = textFirst;
        const RunSummary summary = run.run(watcher);
        QCOMPARE(summary.outcome, RunSummary::Outcome::Completed);
        QCOMPARE(watcher.textComplete, textFirst);
        QVERIFY(!watcher.misplaced);
        // Once; a file of an exact size may take another go when its first document misses the size.
        QCOMPARE(watcher.conversions > 0, converted);
        QVERIFY(exactSize || watcher.conversions <= 1);
        if (!converted)
            return;
        const qint64 written = QFileInfo(dir.filePath(name)).size();
        QVERIFY(exactSize ? written == settings.content.size : written != qint64(watcher.text)); // the document
        // From the start of the text, then part of the way through it.
        const std::uint64_t text = watcher.text;
        QVERIFY(text > (8 << 20));
        QVERIFY(watcher.conversion.size() >= 2);
        QCOMPARE(watcher.conversion.front(), std::make_pair(std::uint64_t(0), text));
        QVERIFY(std::any_of(watcher.conversion.begin(), watcher.conversion.end(),
                            [&](const auto& p) { return p.first > 0 && p.first < text && p.second == text; }));
    }

    // A file meant to lie past a limit of its type is finished by the format's error (its plain text
    // kept) and the run goes on; its converting after all, or an error where none was meant, fails.
    void pastLimitOutcomes_data() {
        QTest::addColumn<qint64>("cell"); // characters of the one cell of cell.xlsx
        QTest::addColumn<bool>("pastLimit");
        QTest::addColumn<QString>("failure"); // a text the failure holds; empty: completed
        QTest::newRow("past, as meant") << qint64(32768) << true << QString();
        QTest::newRow("past, but converted") << qint64(32767) << true << "was meant to lie past a limit";
        QTest::newRow("past, not meant") << qint64(32768) << false << "at most 32,767 characters";
    }
    void pastLimitOutcomes() {
        QFETCH(qint64, cell);
        QFETCH(bool, pastLimit);
        QFETCH(QString, failure);
        QTemporaryDir dir;
        RunSettings settings = Settings(dir.path(), {}, 5, 1);
        settings.names.push_back(NameRecord{"cell.xlsx", cell, ContentMode::Char, pastLimit});
        settings.names.push_back(NameRecord{"after.json", 5, ContentMode::Lines});
        const RunSummary summary = GenerationRun(settings).run();
        if (!failure.isEmpty()) {
            QCOMPARE(summary.outcome, RunSummary::Outcome::Failed);
            QVERIFY2(QString(summary.failure->what()).contains(failure), summary.failure->what());
            QCOMPARE(FileNames(dir.path()), QStringList{"cell.xlsx"});
            return;
        }
        QCOMPARE(summary.outcome, RunSummary::Outcome::Completed);
        QCOMPARE(Names(summary.files), (QStringList{"cell.xlsx", "after.json"}));
        QVERIFY2(summary.files[0].limit.find("at most 32,767 characters") != std::string::npos,
                 summary.files[0].limit.c_str());
        QCOMPARE(summary.files[0].size, std::uint64_t(cell));
        QCOMPARE(ReadAll(dir.filePath("cell.xlsx")), QByteArray(int(cell), 'A'));
        QVERIFY(summary.files[1].limit.empty());
        // The second file in its own mode: one line of the line text, as a JSON array.
        QVERIFY2(ReadAll(dir.filePath("after.json")).contains("Hello World!"), ReadAll(dir.filePath("after.json")));
    }

    void folderProblemWritesNothing() {
        QTemporaryDir dir;
        WriteAll(dir.filePath("afile"), "x");
        GenerationRun run(Settings(dir.filePath("afile/sub"), {"a.txt"}, 1, 1));
        const RunSummary summary = run.run();
        QCOMPARE(summary.outcome, RunSummary::Outcome::FolderProblem);
        QCOMPARE(summary.target.status, TargetFolder::Status::CreateFailed);
        QVERIFY(!summary.target.problem().empty());
        QVERIFY(summary.files.empty());
    }

    void progressText() {
        QCOMPARE(QString::fromStdString(ProgressText("Test3.txt", 440401920, 1073741824, 3, 5)),
                 QStringLiteral("Test3.txt: 41 % (420.0 MiB of 1.0 GiB), file 3 of 5"));
        QCOMPARE(QString::fromStdString(ProgressText("e.txt", 0, 0, 1, 1)),
                 QStringLiteral("e.txt: 100 % (0 B of 0 B), file 1 of 1"));
        QCOMPARE(QString::fromStdString(BatchProgressText(3, 20, 15, 8804682957, 21474836480)),
                 QStringLiteral("3 of 20 done, 15 being written: 41 % (8.2 GiB of 20.0 GiB)"));
        // Empty files: the share of the files done.
        QCOMPARE(QString::fromStdString(BatchProgressText(1, 4, 2, 0, 0)),
                 QStringLiteral("1 of 4 done, 2 being written: 25 % (0 B of 0 B)"));
    }

    // What a stopped run left, the files kept after one cut short named whatever their number.
    void stopText_data() {
        QTest::addColumn<std::vector<std::size_t>>("kept"); // the numbers of the files kept
        QTest::addColumn<std::vector<std::size_t>>("cut");
        QTest::addColumn<QString>("text");
        using N = std::vector<std::size_t>;
        QTest::newRow("nothing kept") << N{} << N{1, 2} << "kept: none; cut short and removed: F1, F2";
        QTest::newRow("between files") << N{1, 2} << N{} << "kept: F1, F2";
        QTest::newRow("finished out of order")
            << N{2, 4} << N{1, 3, 5} << "kept: F2, F4; cut short and removed: F1, F3, F5";
        QTest::newRow("a long start") << N{1, 2, 3, 4, 5, 7} << N{6} << "kept: F1 to F5, F7; cut short and removed: F6";
        QTest::newRow("a short start") << N{1, 2, 3, 5} << N{4} << "kept: F1, F2, F3, F5; cut short and removed: F4";
        N many;
        for (std::size_t n = 2; n <= 13; ++n)
            many.push_back(n);
        QTest::newRow("many after the cut")
            << many << N{1} << "kept: F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, and 2 more; cut short and removed: F1";
    }
    void stopText() {
        QFETCH(std::vector<std::size_t>, kept);
        QFETCH(std::vector<std::size_t>, cut);
        QFETCH(QString, text);
        RunSummary summary;
        summary.outcome = RunSummary::Outcome::Stopped;
        const auto path = [](std::size_t n) { return std::filesystem::path("dir/F" + std::to_string(n)); };
        for (std::size_t n : kept)
            summary.files.push_back(FileReport{n, path(n), 0, 0, {}});
        for (std::size_t n : cut)
            summary.removed.push_back(path(n));
        QCOMPARE(QString::fromStdString(
                     StopText(summary, [](const std::filesystem::path& p) { return p.filename().string(); })),
                 text);
    }

    // What a front end shows as a parallel run goes: the one file in flight as it is, several as
    // the whole batch, a file written ahead of those before it counted as done at once.
    void filesInFlightText() {
        FilesInFlight files;
        files.runStarted(4, 4000);
        QCOMPARE(files.text(), std::string());
        files.started(1, 4, "dir/a.txt", 1000);
        files.progress(1, 500, 1000);
        QCOMPARE(files.textWithNames(), std::string("a.txt: 50 % (500 B of 1000 B), file 1 of 4"));
        files.started(2, 4, "dir/b.txt", 1000);
        files.progress(2, 250, 1000);
        QCOMPARE(files.text(), std::string("0 of 4 done, 2 being written: 18 % (750 B of 3.9 KiB)"));
        QCOMPARE(files.textWithNames(), files.text() + "; a.txt, b.txt");
        files.written(2);
        // A file whose progress counts other units than its length (a conversion, an exact size)
        // adds its share of its length.
        files.started(3, 4, "dir/c.doc", 1000);
        files.converting(3);
        files.progress(3, 90, 900);
        QCOMPARE(files.textWithNames(),
                 std::string("1 of 4 done, 2 being written: 40 % (1.6 KiB of 3.9 KiB); a.txt, c.doc (converting)"));
        QVERIFY(!files.progress(2, 1000, 1000)); // written: no longer in flight
        files.written(1);
        QCOMPARE(files.textWithNames(), std::string("c.doc (converting): 10 % (90 B of 900 B), file 3 of 4"));
        files.written(3);
        QCOMPARE(files.text(), std::string());
        // A file set aside is removed to be written again: written ahead of the files before it, it
        // is done no more; once settled it cannot be set aside; in flight, it leaves the flight.
        files.finished(1);
        files.started(4, 4, "dir/d.txt", 1000);
        files.setAside(3);
        files.setAside(1);
        files.started(3, 4, "dir/c.doc", 1000);
        QCOMPARE(files.textWithNames(),
                 std::string("2 of 4 done, 2 being written: 50 % (2.0 KiB of 3.9 KiB); c.doc, d.txt"));
        files.setAside(4);
        QCOMPARE(files.text(), std::string("c.doc: 100 % (0 B of 0 B), file 3 of 4"));
    }

    // A detached run makes each type's file, exact sizes too, as a run into a folder makes it, byte for
    // byte, and hands it over without leaving anything anywhere: not in the folder it was given, the
    // working folder or the temporary folder. Two lines of one name make two files of that name.
    void detachedFilesAreThoseOfAFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exact");
        QTest::newRow("plain text") << "f.txt" << false;
        for (const FileFormat* format : FileFormats())
            for (const bool exact : {false, true}) {
                const std::string extension(format->extension());
                QTest::addRow("%s%s", extension.c_str(), exact ? " exact" : "")
                    << QString::fromStdString("sub/f" + extension) << exact;
            }
    }
    void detachedFilesAreThoseOfAFolder() {
        QFETCH(QString, name);
        QFETCH(bool, exact);
        qputenv("SOURCE_DATE_EPOCH", "1700000000");
        QTemporaryDir folder, working, temporary;
        const QString previous = QDir::currentPath();
        const auto restore = qScopeGuard([&] {
            qunsetenv("SOURCE_DATE_EPOCH");
            QDir::setCurrent(previous);
        });
        RunSettings settings = Settings(folder.path(), {name}, 3000, 1);
        settings.content.mode = ContentMode::Lines;
        settings.content.exactSize = exact;
        const RunSummary inFolder = GenerationRun(settings).run();

        settings.folder = QDir(folder.path()).filePath("unused").toStdString();
        settings.names.push_back(name.toStdString());
        settings.detached = true;
        QVERIFY(QDir::setCurrent(working.path()));
        const TemporaryFolderAt scratch(temporary.path());
        Collector collector;
        const RunSummary detached = GenerationRun(settings).run(collector);
        QCOMPARE(detached.outcome, inFolder.outcome);
        if (inFolder.outcome == RunSummary::Outcome::Completed) {
            const QByteArray expected = ReadAll(QDir(folder.path()).filePath(name));
            QCOMPARE(collector.paths, (QStringList{name, name}));
            QVERIFY(collector.contents[0] == expected && collector.contents[1] == expected);
            QCOMPARE(collector.sizes,
                     (std::vector<std::uint64_t>{std::uint64_t(expected.size()), std::uint64_t(expected.size())}));
        } else {
            QCOMPARE(detached.failure->kind(), inFolder.failure->kind());
        }
        QCOMPARE(FileNames(working.path()), QStringList{});
        QCOMPARE(FileNames(temporary.path()), QStringList{});
        QVERIFY(!QFileInfo::exists(QString::fromStdString(settings.folder)));
    }

    // A detached file too large for memory goes into the system's temporary folder, where it has no
    // name: where that folder is missing, only such a file fails.
    void detachedLargeFileInTheTemporaryFolder_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("folderThere");
        QTest::addColumn<bool>("completes");
        const auto large = qint64(platform::File::kScratchInMemoryAtMost) + 1;
        QTest::newRow("small, no folder") << qint64(1000) << false << true;
        QTest::newRow("large") << large << true << true;
        QTest::newRow("large, no folder") << large << false << false;
    }
    void detachedLargeFileInTheTemporaryFolder() {
        QFETCH(qint64, size);
        QFETCH(bool, folderThere);
        QFETCH(bool, completes);
        QTemporaryDir temporary;
        const QString folder = folderThere ? temporary.path() : temporary.filePath("missing");
        const TemporaryFolderAt scratch(folder);
        RunSettings settings = Settings({}, {"big.txt"}, size, 1);
        settings.detached = true;
        struct Sizes : RunObserver {
            void fileFinished(const FileReport& file) override {
                const platform::MappedFile map(*file.content);
                handed = map.data().size();
                allA = map.data().find_first_not_of('A') == std::string_view::npos;
            }
            std::size_t handed = 0;
            bool allA = false;
        } sizes;
        const RunSummary summary = GenerationRun(settings).run(sizes);
        if (!completes) {
            QCOMPARE(summary.outcome, RunSummary::Outcome::Failed);
            QVERIFY2(QString(summary.failure->what()).contains("big.txt"), summary.failure->what());
            return;
        }
        QCOMPARE(summary.outcome, RunSummary::Outcome::Completed);
        QCOMPARE(qint64(sizes.handed), size);
        QVERIFY(sizes.allA);
        QCOMPARE(FileNames(temporary.path()), QStringList{});
    }

    // A detached run refuses what needs a file in a folder, damage or a stream of its file, before
    // it makes anything: the stream's sink is never written.
    void detachedRunRefusesWhatNeedsAFolder() {
        struct Untouched : platform::ByteSink {
            void write(const char*, std::size_t size) override { written += size; }
            std::size_t written = 0;
        } sink;
        for (const bool damaged : {true, false}) {
            RunSettings settings = Settings({}, {"f.txt"}, 100, 1);
            settings.detached = true;
            if (damaged)
                settings.content.damage.kind = Damage::Kind::Junk;
            else
                settings.stream = &sink;
            Collector collector;
            QVERIFY_THROWS_EXCEPTION(Error, GenerationRun(settings).run(collector));
            QCOMPARE(collector.paths, QStringList{});
        }
        QCOMPARE(sink.written, std::size_t(0));
    }

    // Scratch files in memory share one budget: past it, the next go to the temporary folder (here a
    // folder that is missing, so that making one fails) until one in memory goes.
    void scratchFilesInMemoryShareOneBudget() {
        QTemporaryDir temporary;
        const TemporaryFolderAt scratch(temporary.filePath("missing"));
        constexpr std::uint64_t each = platform::File::kScratchInMemoryAtMost;
        std::vector<platform::File> held;
        for (std::uint64_t i = 0; i < platform::File::kScratchMemoryAtMost / each; ++i)
            held.push_back(platform::File::createScratch("held.txt", each));
        QVERIFY_THROWS_EXCEPTION(Error, platform::File::createScratch("past.txt", 1));
        held.pop_back();
        platform::File again = platform::File::createScratch("again.txt", each);
        again.write("abc");
        again.close();
        QCOMPARE(platform::MappedFile(again).data(), std::string_view("abc"));
    }

    // The run tells the whole batch first, each file's length as it starts, and each file as it is
    // written, ahead of the files before it that are still being written.
    void runTellsTheBatch() {
        QTemporaryDir dir;
        RunSettings settings = Settings(dir.path(), {}, 0, 3);
        for (const NameRecord& item :
             {NameRecord{"big.txt", 64 << 20}, NameRecord{"", 0}, NameRecord{"s1.txt", 10}, NameRecord{"s2.txt", 20}})
            settings.names.push_back(item);
        struct Watcher : RunObserver {
            std::mutex mutex;
            std::condition_variable changed;
            std::vector<std::pair<std::size_t, std::uint64_t>> runs, started;
            std::vector<std::size_t> written, finished;
            bool inOrder = true; // the batch before its files, each file written before it is finished
            void runStarted(std::size_t count, std::uint64_t bytes) override {
                std::lock_guard lock(mutex);
                runs.emplace_back(count, bytes);
                inOrder = inOrder && started.empty();
            }
            void fileStarted(std::size_t number, std::size_t, const std::filesystem::path&,
                             std::uint64_t size) override {
                std::lock_guard lock(mutex);
                started.emplace_back(number, size);
            }
            // The big file waits until both small ones are written.
            void progress(std::size_t number, std::uint64_t, std::uint64_t) override {
                std::unique_lock lock(mutex);
                if (number == 1)
                    changed.wait_for(lock, std::chrono::seconds(30), [this] { return written.size() == 2; });
            }
            void fileWritten(std::size_t number) override {
                std::lock_guard lock(mutex);
                written.push_back(number);
                changed.notify_all();
            }
            void fileFinished(const FileReport& file) override {
                std::lock_guard lock(mutex);
                inOrder = inOrder && std::count(written.begin(), written.end(), file.number) == 1;
                finished.push_back(file.number);
            }
        } watcher;
        const RunSummary summary = GenerationRun(settings).run(watcher);
        QCOMPARE(summary.outcome, RunSummary::Outcome::Completed);
        QVERIFY(watcher.inOrder);
        QCOMPARE(watcher.runs, (std::vector<std::pair<std::size_t, std::uint64_t>>{{3, (64 << 20) + 30}}));
        std::sort(watcher.started.begin(), watcher.started.end());
        QCOMPARE(watcher.started,
                 (std::vector<std::pair<std::size_t, std::uint64_t>>{{1, 64 << 20}, {2, 10}, {3, 20}}));
        QCOMPARE(watcher.written.back(), std::size_t(1));
        QCOMPARE(watcher.finished, (std::vector<std::size_t>{1, 2, 3}));
    }
};

QTEST_GUILESS_MAIN(TestGenerationRun)
#include "TestGenerationRun.moc"
