#include "TestSupport.h"
#include "run/RunOutputs.h"

#include <QTest>
#include <condition_variable>
#include <mutex>

using namespace padwright;
using namespace padwright::test;

// The checksums a run's files get as they are finished, and the manifests made of them.
class TestRunOutputs : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    FileReport File(std::size_t number, const QString& name, const QByteArray& bytes) {
        WriteAll(m_dir.filePath(name), bytes);
        return {number, ToPath(m_dir.filePath(name)), std::uint64_t(bytes.size()), 0.0, {}};
    }

    RunSummary Summary(RunSummary::Outcome outcome = RunSummary::Outcome::Completed) {
        RunSummary summary;
        summary.outcome = outcome;
        summary.target.folder = (m_dir.path() + "/").toStdString();
        return summary;
    }

    // Holds the hashing thread on the first file it reports until released, and records what it reports.
    class Gate {
    public:
        RunOutputs::Hashed hashed() {
            return [this](const FileReport& file, const FileDigest* digest, const std::string&) {
                std::unique_lock lock(m_mutex);
                m_told.push_back(digest ? file.number : 0);
                m_hashing = true;
                m_changed.notify_all();
                m_changed.wait(lock, [&] { return m_released; });
            };
        }
        void waitForHashing() {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [&] { return m_hashing; });
        }
        void release() {
            std::lock_guard lock(m_mutex);
            m_released = true;
            m_changed.notify_all();
        }
        std::vector<std::size_t> told() {
            std::lock_guard lock(m_mutex);
            return m_told;
        }

    private:
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_hashing = false, m_released = false;
        std::vector<std::size_t> m_told;
    };

    static QStringList Paths(const Manifest& manifest) {
        QStringList paths;
        for (const ManifestEntry& e : manifest.entries)
            paths << QString::fromStdString(e.path + " " + std::to_string(e.size) + " " + e.sha256.substr(0, 8));
        return paths;
    }

private slots:
    // In list order; complete only when the run completed and every file could be hashed.
    void manifestOfARun() {
        RunSettings settings;
        settings.content.size = 3;
        settings.content.exactSize = true;
        RunOutputs outputs(settings);
        outputs.add(File(1, "a.txt", "abc"));
        outputs.add({2, ToPath(m_dir.filePath("gone.txt")), 5, 0.0, {}});
        outputs.add(File(3, "b.json", ""));
        outputs.finish();
        QCOMPARE(outputs.pending(), std::size_t(0));
        outputs.ended(Summary());
        const Manifest m = outputs.manifest();
        QCOMPARE(m.folder, (m_dir.path() + "/").toStdString());
        QCOMPARE(Paths(m), (QStringList{"a.txt 3 ba7816bf", "b.json 0 e3b0c442"}));
        QCOMPARE(m.entries[1].type, std::string("json"));
        using Setting = std::pair<std::string, std::string>;
        QCOMPARE(m.settings[0], Setting("text_size", "3"));
        QCOMPARE(m.settings[1], Setting("exact_size", "yes"));
        QVERIFY(!m.complete); // gone.txt could not be read
        // A size for each name: every size, in the order first written.
        for (const std::int64_t size : {2048, 1024, 2048, 7, 1024})
            settings.names.push_back(NameRecord{"a.txt", size});
        QCOMPARE(RunOutputs(settings).manifest().settings[0], Setting("text_size", "2048,1024,7"));
        // A mode for each name as well: both modes, and both the character and the line.
        settings.content.exactSize = false;
        settings.names = {};
        settings.names.push_back(NameRecord{"a.txt", 5, ContentMode::Lines});
        settings.names.push_back(NameRecord{"b.txt", 6, ContentMode::Lines});
        settings.names.push_back(NameRecord{"c.txt", 7, ContentMode::Char});
        QCOMPARE(RunOutputs(settings).manifest().settings, (std::vector<Setting>{{"text_size", "5,6,7"},
                                                                                 {"exact_size", "no"},
                                                                                 {"mode", "line,character"},
                                                                                 {"character", "A"},
                                                                                 {"line", "Hello World!"},
                                                                                 {"conversion", "by extension"},
                                                                                 {"dpi", "96"}}));

        for (const auto outcome :
             {RunSummary::Outcome::Completed, RunSummary::Outcome::Stopped, RunSummary::Outcome::Failed}) {
            RunOutputs all(settings);
            all.add(File(1, "a.txt", "abc"));
            all.finish();
            QVERIFY(!all.manifest().complete); // not before the run has ended
            all.ended(Summary(outcome));
            QCOMPARE(all.manifest().complete, outcome == RunSummary::Outcome::Completed);
        }
    }

    // Cancelling drops the files not started; the one being hashed is finished and kept.
    void cancel() {
        Gate gate;
        RunOutputs outputs(RunSettings{}, gate.hashed());
        outputs.add(File(1, "1.txt", "x"));
        gate.waitForHashing();
        outputs.add(File(2, "2.txt", "y"));
        outputs.add(File(3, "3.txt", "z"));
        QCOMPARE(outputs.pending(), std::size_t(2));
        outputs.cancel();
        QCOMPARE(outputs.pending(), std::size_t(0));
        gate.release();
        outputs.finish();
        QCOMPARE(gate.told(), std::vector<std::size_t>{1});
        outputs.ended(Summary());
        const Manifest m = outputs.manifest();
        QCOMPARE(Paths(m), QStringList{"1.txt 1 2d711642"});
        QVERIFY(!m.complete);
    }

    // A manifest asked for while files are still being hashed waits for them (a cancel leaves them
    // to it) and is written once the last is, told with what became of it; one asked for once every
    // file is hashed is written at once, and its failure thrown.
    void manifestWaitsForTheLastChecksums() {
        Gate gate;
        std::mutex mutex;
        std::vector<SavedManifest> settled;
        RunOutputs outputs(RunSettings{}, gate.hashed(), [&](const std::vector<SavedManifest>& saved) {
            std::lock_guard lock(mutex);
            settled.insert(settled.end(), saved.begin(), saved.end());
        });
        outputs.add(File(1, "1.txt", "x"));
        gate.waitForHashing();
        outputs.add(File(2, "2.txt", "y"));
        outputs.ended(Summary());
        const QString saved = m_dir.filePath("m.json"), failed = m_dir.filePath("none/m.csv");
        QVERIFY(!outputs.saveManifest(ToPath(saved)));
        QVERIFY(!outputs.saveManifest(ToPath(failed)));
        outputs.cancel();
        QVERIFY(!outputs.idle());
        QVERIFY(!QFile::exists(saved));
        gate.release();
        outputs.finish();
        QVERIFY(outputs.idle());

        QCOMPARE(settled.size(), std::size_t(2));
        QCOMPARE(settled[0].path, ToPath(saved));
        QVERIFY(!settled[0].error);
        QCOMPARE(settled[1].path, ToPath(failed));
        QVERIFY(settled[1].error && QString::fromStdString(settled[1].error->what()).contains("none/m.csv"));
        const Manifest m = LoadManifest(ToPath(saved));
        QCOMPARE(Paths(m), (QStringList{"1.txt 1 2d711642", "2.txt 1 a1fce436"}));
        QVERIFY(m.complete);

        settled.clear();
        QVERIFY(outputs.saveManifest(ToPath(m_dir.filePath("now.sha256"))));
        QCOMPARE(LoadManifest(ToPath(m_dir.filePath("now.sha256"))).entries.size(), std::size_t(2));
        QVERIFY_THROWS_EXCEPTION(Error, outputs.saveManifest(ToPath(failed)));
        QVERIFY(settled.empty());
    }
};

QTEST_MAIN(TestRunOutputs)
#include "TestRunOutputs.moc"
