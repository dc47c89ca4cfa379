#include "TestConfig.h"
#include "TestSupport.h"
#include "formats/FormatTable.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cmath>

using namespace padwright;
using namespace padwright::test;

namespace {
const QString kCli = QStringLiteral(PADWRIGHT_BIN_DIR "/padwright-cli");

QString Extension(const FileFormat& format) {
    return QString::fromLatin1(format.extension().data(), qsizetype(format.extension().size()));
}

// ffprobe's view of a file: each stream as "type,codec,sample rate or width x height", one a line.
QByteArray Streams(const QString& path, QByteArray& errors) {
    const ProcessResult r =
        Run("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name,sample_rate,width,height", "-of",
                        "csv=p=0", path});
    errors += r.err;
    return r.out.trimmed();
}

// The samples of a lossless sound as its own tools decode them: 8-bit unsigned, raw.
QByteArray DecodedSamples(const QString& path) {
    if (path.endsWith(".wav"))
        return Run("sox", {path, "-t", "raw", "-e", "unsigned", "-b", "8", "-"}).out;
    return Run("flac", {"-s", "-d", "-c", "--force-raw-format", "--endian=little", "--sign=unsigned", path}).out;
}
} // namespace

class TestMedia : public QObject {
    Q_OBJECT

private slots:
    // Every sound and video type of the table, from Lines, random and a tiny text, and at an exact
    // size: the independent readers find its one stream and decode it without an error; the lossless
    // sounds give back the plain text's bytes. Files made before it in the same run must not change it:
    // a later file of a run is converted from its written text, with the encoders used once already.
    void readersOpenEveryType_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<qint64>("exactSize");
        QTest::addColumn<QStringList>("before");
        for (const FileFormat* format : FileFormats()) {
            if (format->family != Family::Sound && format->family != Family::Video)
                continue;
            const QString ext = Extension(*format);
            const QByteArray e = ext.toLatin1();
            QTest::addRow("%s, lines", e.constData())
                << ext << QStringList{"-s", "30000", "-l", "Hello, sound!"} << 0ll << QStringList{};
            QTest::addRow("%s, random", e.constData())
                << ext << QStringList{"-s", "20000", "--random", "--seed", "3"} << 0ll << QStringList{};
            QTest::addRow("%s, 10 bytes", e.constData()) << ext << QStringList{"-s", "10"} << 0ll << QStringList{};
            QTest::addRow("%s, exact", e.constData())
                << ext << QStringList{"-s", "70000", "--exact-size", "--random"} << 70000ll << QStringList{};
        }
        // A line holding a break is no filler made on the fly: the .wav is read from the written text.
        QTest::newRow(".wav, a line holding a break")
            << ".wav" << QStringList{"-s", "30001", "-l", "one\ntwo"} << 0ll << QStringList{};
        QTest::newRow(".opus, exact, second of a run")
            << ".opus" << QStringList{"-j1", "-s", "64KB", "--exact-size"} << 65536ll << QStringList{"a.opus"};
    }
    void readersOpenEveryType() {
        QFETCH(QString, extension);
        QFETCH(QStringList, settings);
        QFETCH(qint64, exactSize);
        QFETCH(QStringList, before);
        QTemporaryDir dir;
        const QString path = dir.filePath("m" + extension);
        const bool video = extension == ".mp4" || extension == ".mov" || extension == ".mkv" || extension == ".webm";
        QStringList args = settings;
        if (video)
            args << "--frame"
                 << "64x48";
        const ProcessResult made =
            Run(kCli, args + QStringList{"-f", dir.path()} + before + QStringList{"m" + extension});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        if (exactSize > 0) {
            QCOMPARE(QFileInfo(path).size(), exactSize);
            for (const QString& name : before)
                QCOMPARE(QFileInfo(dir.filePath(name)).size(), exactSize);
        }

        QByteArray errors;
        const QByteArray streams = Streams(path, errors);
        QCOMPARE(streams.count('\n'), 0); // one stream
        QVERIFY2(streams.contains(video ? ",video," : ",audio,"), streams.constData());
        if (video)
            QVERIFY2(streams.endsWith(",64,48"), streams.constData());
        const ProcessResult decoded = Run("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
        errors += decoded.err;
        QVERIFY2(decoded.exitCode == 0 && errors.isEmpty(), errors.constData());
        const ProcessResult info = Run("mediainfo", {"--Inform=General;%Format%", path});
        QVERIFY2(info.exitCode == 0 && !info.out.trimmed().isEmpty(), info.err.constData());

        if (extension == ".wav") {
            const ProcessResult soxi = Run("soxi", {path});
            QVERIFY2(soxi.exitCode == 0 && soxi.out.contains("Sample Rate    : 44100"), soxi.err.constData());
        } else if (extension == ".flac") {
            const ProcessResult test = Run("flac", {"-t", "-s", path});
            QVERIFY2(test.exitCode == 0 && test.err.isEmpty(), test.err.constData());
        } else if (extension == ".opus") {
            const ProcessResult opus = Run("opusinfo", {path});
            QVERIFY2(opus.exitCode == 0 && !opus.out.contains("WARNING") && !opus.err.contains("WARNING"),
                     opus.out.constData());
        }
        if (extension == ".wav" || extension == ".flac") {
            // The text those settings write as a plain file.
            const ProcessResult plain =
                Run(kCli, QStringList(settings).replaceInStrings("--exact-size", "--random") +
                              QStringList{"--no-convert", "-f", dir.path(), "plain" + extension});
            QVERIFY2(plain.exitCode == 0, plain.err.constData());
            if (exactSize == 0)
                QCOMPARE(DecodedSamples(path), ReadAll(dir.filePath("plain" + extension)));
            else
                QVERIFY(ReadAll(dir.filePath("plain" + extension)).startsWith(DecodedSamples(path)));
        }
    }

    // Sample rates, frame sizes and frame rates the codecs cannot take are wrong usage, naming the range.
    void wrongMediaSettings_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("range");
        const QString rates = "from 8000 to 192000", frames = "even whole number from 16 to 8192",
                      fps = "from 1 to 240";
        QTest::newRow("rate 0") << QStringList{"--sample-rate", "0"} << rates;
        QTest::newRow("rate negative") << QStringList{"--sample-rate", "-44100"} << rates;
        QTest::newRow("rate too high") << QStringList{"--sample-rate", "192001"} << rates;
        QTest::newRow("fps 0") << QStringList{"--fps", "0"} << fps;
        QTest::newRow("fps negative") << QStringList{"--fps", "-25"} << fps;
        QTest::newRow("frame 99999x1") << QStringList{"--frame", "99999x1"} << frames;
        QTest::newRow("frame odd") << QStringList{"--frame", "641x360"} << frames;
        QTest::newRow("frame without height") << QStringList{"--frame", "640"} << frames;
        QTest::newRow("frame 0x0") << QStringList{"--frame", "0x0"} << frames;
    }
    void wrongMediaSettings() {
        QFETCH(QStringList, args);
        QFETCH(QString, range);
        QTemporaryDir dir;
        const ProcessResult r = Run(kCli, args + QStringList{"-f", dir.path(), "a.wav"});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(QString::fromUtf8(r.err).contains(range), r.err.constData());
        QCOMPARE(FileNames(dir.path()), QStringList{});
    }

    // A manifest records what the sounds and videos were made with, and only where the run has them.
    void manifestRecordsTheMediaSettings() {
        QTemporaryDir dir;
        const auto settingsOf = [&](const QStringList& names) {
            const ProcessResult r =
                Run(kCli, QStringList{"-s", "100", "--sample-rate", "22050", "--frame", "32x16", "--fps", "12", "-f",
                                      dir.path(), "--manifest", dir.filePath("m.json")} +
                              names);
            [&] { QVERIFY2(r.exitCode == 0, r.err.constData()); }();
            return QJsonDocument::fromJson(ReadAll(dir.filePath("m.json"))).object().value("settings").toObject();
        };
        QJsonObject settings = settingsOf({"a.wav", "b.mkv"});
        QCOMPARE(settings.value("sample_rate").toString(), QString("22050"));
        QCOMPARE(settings.value("frame").toString(), QString("32x16"));
        QCOMPARE(settings.value("fps").toString(), QString("12"));
        settings = settingsOf({"c.opus"});
        QCOMPARE(settings.value("sample_rate").toString(), QString("22050"));
        QVERIFY(!settings.contains("frame") && !settings.contains("fps"));
        settings = settingsOf({"d.txt", "e.pdf"});
        QVERIFY(!settings.contains("sample_rate") && !settings.contains("frame"));
    }

    // Each sound and video says in the manifest, and in --json, how long it lasts, which the independent
    // readers agree with: a sound its samples' rate and duration (ffprobe's, and the samples decoded:
    // by sox for the types it reads, as ffmpeg 5.1 loses samples of a FLAC stream of tiny frames and at
    // a Vorbis stream's end; by ffmpeg for .mp3 and .opus, whose ffprobe figure counts the codec's
    // padding too), a video its frame size, frame rate, frames (as ffprobe counts them) and duration.
    void manifestRecordsEachFilesLength_data() {
        QTest::addColumn<QString>("extension");
        for (const FileFormat* format : FileFormats())
            if (format->family == Family::Sound || format->family == Family::Video)
                QTest::newRow(format->extension().data()) << Extension(*format);
    }
    void manifestRecordsEachFilesLength() {
        QFETCH(QString, extension);
        QTemporaryDir dir;
        const QString path = dir.filePath("m" + extension);
        const ProcessResult made = Run(kCli, {"-s", "30001", "--sample-rate", "32000", "--frame", "32x16", "--json",
                                              "--manifest", dir.filePath("m.json"), "-f", dir.path(), "m" + extension});
        QVERIFY2(made.exitCode == 0, made.err.constData());
        const QJsonObject entry =
            QJsonDocument::fromJson(ReadAll(dir.filePath("m.json"))).object().value("files").toArray().at(0).toObject();
        QJsonObject printed = QJsonDocument::fromJson(made.out.split('\n').at(0)).object();
        // --json prints what the manifest says, with its path as given, the time it took, and no checksum.
        printed.remove("seconds");
        printed.insert("path", entry.value("path"));
        printed.insert("sha256", entry.value("sha256"));
        QVERIFY2(printed == entry, QJsonDocument(printed).toJson().constData());

        const auto probe = [&](const QStringList& args) {
            const ProcessResult r =
                Run("ffprobe", QStringList{"-v", "error"} + args + QStringList{"-of", "csv=p=0", path});
            return r.out.trimmed();
        };
        const double duration = entry.value("duration").toDouble(-1);
        if (entry.contains("sample_rate")) {
            QCOMPARE(entry.value("sample_rate").toInt(), 32000);
            QVERIFY(!entry.contains("fps") && !entry.contains("width"));
            QCOMPARE(duration, 0.93753); // 30,001 samples at 32,000 a second: 0.93753125
            // Opus decodes at 48 kHz whatever its input's rate: its length is exact to a sample of either.
            const double rate = probe({"-show_entries", "stream=sample_rate"}).toDouble();
            QCOMPARE(rate, extension == ".opus" ? 48000.0 : 32000.0);
            const bool padded = extension == ".mp3" || extension == ".opus";
            const ProcessResult decoded =
                padded ? Run("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-ac", "1", "-"})
                       : Run("sox", {path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-"});
            QVERIFY2(decoded.exitCode == 0 && decoded.err.isEmpty(), decoded.err.constData());
            const qint64 samples = decoded.out.size() / 2;
            const double tolerance = extension == ".opus" ? 1 / 32000.0 + 1 / rate : 0.5 / rate;
            QVERIFY2(std::abs(double(samples) / rate - duration) <= tolerance, qPrintable(QString::number(samples)));
            if (!padded)
                QCOMPARE(probe({"-show_entries", "format=duration"}).toDouble(), 0.937531);
        } else {
            QCOMPARE(entry.value("width").toInt(), 32);
            QCOMPARE(entry.value("height").toInt(), 16);
            QCOMPARE(entry.value("fps").toInt(), 25);
            QCOMPARE(entry.value("frames").toInt(), 59); // 30,001 bytes in frames of 512 pixels
            QCOMPARE(duration, 2.36);
            QCOMPARE(probe({"-count_frames", "-show_entries", "stream=nb_read_frames"}).toInt(), 59);
            QCOMPARE(probe({"-show_entries", "format=duration"}).toDouble(), 2.36);
        }
    }

    // The sample rate asked for is the one the file has; an exact size that is odd cannot be a WAV
    // (its chunks are whole 16-bit words) and fails naming the sizes on either side.
    void sampleRateAndOddWavSize() {
        QTemporaryDir dir;
        ProcessResult r = Run(kCli, {"-s", "8000", "--sample-rate", "8000", "-f", dir.path(), "r.flac", "r.ogg"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QByteArray errors;
        QCOMPARE(Streams(dir.filePath("r.flac"), errors), QByteArray("flac,audio,8000"));
        QCOMPARE(Streams(dir.filePath("r.ogg"), errors), QByteArray("vorbis,audio,8000"));
        r = Run(kCli, {"-s", "1001", "--exact-size", "-f", dir.path(), "odd.wav"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains("1000 and 1002 bytes"), r.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestMedia)
#include "TestMedia.moc"
