#include "TestSupport.h"
#include "run/RunChecksums.h"

#include <QTest>
#include <condition_variable>
#include <mutex>

using namespace padwright;
using namespace padwright::test;

// The checksums a run's files get as they are finished, and the manifest made of them.
class TestRunChecksums : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    FileReport File(std::size_t number, const QString& name, const QByteArray& bytes) {
        WriteAll(m_dir.filePath(name), bytes);
        return {number, ToPath(m_dir.filePath(name)), std::uint64_t(bytes.size()), 0.0, {}};
    }

    RunSummary Summary(RunSummary::Outcome outcome) {
        RunSummary summary;
        summary.outcome = outcome;
        summary.target.folder = (m_dir.path() + "/").toStdString();
        return summary;
    }

    static QStringList Paths(const Manifest& manifest) {
        QStringList paths;
        for (const ManifestEntry& e : manifest.entries)
            paths << QString::fromStdString(e.path + " " + std::to_string(e.size) + " " + e.sha256.substr(0, 8));
        return paths;
    }

private slots:
    // In list order; complete only when the run completed and every file could be hashed.
    void manifestOfARun() {
        RunChecksums checksums;
        checksums.add(File(1, "a.txt", "abc"));
        checksums.add({2, ToPath(m_dir.filePath("gone.txt")), 5, 0.0, {}});
        checksums.add(File(3, "b.json", ""));
        checksums.finish();
        QCOMPARE(checksums.pending(), std::size_t(0));
        ContentSettings content;
        content.size = 3;
        content.exactSize = true;
        const Manifest m = checksums.manifest(Summary(RunSummary::Outcome::Completed), content, {});
        QCOMPARE(Paths(m), (QStringList{"a.txt 3 ba7816bf", "b.json 0 e3b0c442"}));
        QCOMPARE(m.entries[1].type, std::string("json"));
        using Setting = std::pair<std::string, std::string>;
        QCOMPARE(m.settings[0], Setting("text_size", "3"));
        QCOMPARE(m.settings[1], Setting("exact_size", "yes"));
        QVERIFY(!m.complete); // gone.txt could not be read
        // A size for each name: every size, in the order first written.
        const std::vector<std::int64_t> sizes{2048, 1024, 2048, 7, 1024};
        QCOMPARE(checksums.manifest(Summary(RunSummary::Outcome::Completed), content, {}, sizes).settings[0],
                 Setting("text_size", "2048,1024,7"));
        // A mode for each name as well: both modes, and both the character and the line.
        content.exactSize = false;
        const std::vector<ContentMode> modes{ContentMode::Lines, ContentMode::Lines, ContentMode::Char};
        QCOMPARE(checksums.manifest(Summary(RunSummary::Outcome::Completed), content, {}, {5, 6, 7}, modes).settings,
                 (std::vector<Setting>{{"text_size", "5,6,7"},
                                       {"exact_size", "no"},
                                       {"mode", "line,character"},
                                       {"character", "A"},
                                       {"line", "Hello World!"},
                                       {"conversion", "by extension"},
                                       {"dpi", "96"}}));

        RunChecksums all;
        all.add(File(1, "a.txt", "abc"));
        all.finish();
        QVERIFY(all.manifest(Summary(RunSummary::Outcome::Completed), content, {}).complete);
        QVERIFY(!all.manifest(Summary(RunSummary::Outcome::Stopped), content, {}).complete);
        QVERIFY(!all.manifest(Summary(RunSummary::Outcome::Failed), content, {}).complete);
    }

    // Cancelling drops the files not started; the one being hashed is finished and kept.
    void cancel() {
        std::mutex mutex;
        std::condition_variable changed;
        bool hashing = false, release = false;
        std::vector<std::size_t> told;
        RunChecksums checksums([&](const FileReport& file, const FileDigest* digest, const std::string&) {
            std::unique_lock lock(mutex);
            told.push_back(digest ? file.number : 0);
            hashing = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; }); // holds the hashing thread on the first file
        });
        checksums.add(File(1, "1.txt", "x"));
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return hashing; });
        }
        checksums.add(File(2, "2.txt", "y"));
        checksums.add(File(3, "3.txt", "z"));
        QCOMPARE(checksums.pending(), std::size_t(2));
        checksums.cancel();
        QCOMPARE(checksums.pending(), std::size_t(0));
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        checksums.finish();
        QCOMPARE(told, std::vector<std::size_t>{1});
        const Manifest m = checksums.manifest(Summary(RunSummary::Outcome::Completed), {}, {});
        QCOMPARE(Paths(m), QStringList{"1.txt 1 2d711642"});
        QVERIFY(!m.complete);
    }
};

QTEST_MAIN(TestRunChecksums)
#include "TestRunChecksums.moc"
