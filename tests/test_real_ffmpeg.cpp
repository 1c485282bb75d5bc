#include "conversion/batch.h"
#include "conversion/converter.h"
#include "conversion/profile.h"
#include "phone_clip.h"
#include "test_files.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

double mean(const QByteArray &bytes, qsizetype from, qsizetype length)
{
    double sum = 0;
    for (qsizetype i = from; i < from + length; ++i)
        sum += quint8(bytes.at(i));
    return sum / double(length);
}

} // namespace

// Runs the program's batch with a real converter: Debian's ffmpeg, or the one that
// $TAVRIN_TEST_CONVERTER names, which must take the frame rate option $TAVRIN_TEST_FRAME_RATE_OPTION
// ("-fps_mode" unless set). Clips are made and checked with Debian's ffmpeg and ffprobe.
class TestRealFfmpeg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void converter_gets_the_frame_rate_option_it_knows();
    void phone_clips_data();
    void phone_clips();
    void damaged_input_says_why();

private:
    QString ffmpeg, ffprobe, converter;
    QTemporaryDir inputs, outputs;
    QMap<QString, QString> outputs_by_input;
};

// Converts every generated clip in one batch, the way the window does.
void TestRealFfmpeg::initTestCase()
{
    ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ffprobe = QStandardPaths::findExecutable("ffprobe");
    QVERIFY2(!ffmpeg.isEmpty() && !ffprobe.isEmpty(), "ffmpeg and ffprobe must be installed");
    converter = qEnvironmentVariable("TAVRIN_TEST_CONVERTER", ffmpeg);
    qInfo() << "converter:" << converter;

    struct Clip
    {
        QString name;
        QString video; // lavfi source
        bool audio;
        QStringList encoding;
    };
    const QList<Clip> clips{
        {"wide 1080p.mp4",
         "testsrc2=size=1920x1080:rate=25:duration=1",
         true,
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"}},
        {"four-three.avi", "testsrc2=size=640x480:rate=25:duration=1", false, {"-c:v", "mpeg4"}},
        {"ten-bit.mkv",
         "testsrc2=size=640x360:rate=25:duration=1",
         true,
         {"-c:v", "ffv1", "-pix_fmt", "yuv420p10le", "-c:a", "flac"}},
        {"camera 422.mov",
         "testsrc2=size=640x360:rate=25:duration=1",
         false,
         {"-c:v", "ffv1", "-pix_fmt", "yuv422p"}},
        {"camera 10-bit 422.mov",
         "testsrc2=size=1280x720:rate=50:duration=1",
         true,
         {"-c:v", "ffv1", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s24le"}},
        {"screen rgb.mov",
         "testsrc2=size=640x360:rate=25:duration=1",
         false,
         {"-c:v", "qtrle", "-pix_fmt", "rgb24"}},
        {"חופשה בים.mov",
         "testsrc2=size=480x270:rate=25:duration=1",
         true,
         {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
    };
    QStringList files;
    for (const Clip &clip : clips) {
        QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", clip.video};
        if (clip.audio)
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << "sine=frequency=440:duration=1";
        arguments << clip.encoding << inputs.filePath(clip.name);
        run(ffmpeg, arguments);
        QVERIFY2(QFile::exists(inputs.filePath(clip.name)), qPrintable(clip.name));
        files << inputs.filePath(clip.name);
    }

    BatchRunner runner(converter);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(files, outputs.path()));
    QVERIFY(finished.wait(300'000));
    const auto report = finished.first().first().value<BatchReport>();
    for (const FailedFile &failure : report.failures)
        qWarning() << failure.name << failure.detail;
    QVERIFY(report.failures.isEmpty());
    QCOMPARE(report.success, int(clips.size()));
}

void TestRealFfmpeg::converter_gets_the_frame_rate_option_it_knows()
{
    const std::atomic_bool no_abort{false};
    const QStringList vector = CONVERSION_PROFILE(converter,
                                                  "in.mp4",
                                                  "out.mp4",
                                                  probe_frame_rate_option(converter, no_abort));
    QCOMPARE(vector.at(26), qEnvironmentVariable("TAVRIN_TEST_FRAME_RATE_OPTION", "-fps_mode"));
}

void TestRealFfmpeg::phone_clips_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("has_audio");
    QTest::addColumn<bool>("letterboxed");
    QTest::newRow("16:9 1080p, stereo") << "wide 1080p_nokia.mp4" << true << true;
    QTest::newRow("4:3, no audio") << "four-three_nokia.mp4" << false << false;
    QTest::newRow("10-bit") << "ten-bit_nokia.mp4" << true << true;
    QTest::newRow("4:2:2") << "camera 422_nokia.mp4" << false << true;
    QTest::newRow("10-bit 4:2:2, 50 fps") << "camera 10-bit 422_nokia.mp4" << true << true;
    QTest::newRow("RGB") << "screen rgb_nokia.mp4" << false << true;
    QTest::newRow("hebrew name") << "חופשה בים_nokia.mp4" << true << true;
}

void TestRealFfmpeg::phone_clips()
{
    QFETCH(QString, output);
    QFETCH(bool, has_audio);
    QFETCH(bool, letterboxed);
    const QString path = outputs.filePath(output);
    QVERIFY2(QFile::exists(path), qPrintable(path));

    const QStringList faults = phone_clip_faults(ffprobe, path, has_audio);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));

    // A wide picture is fitted to 320 x 180 with black bars of 30 rows above and below.
    const QByteArray frame = run(
        ffmpeg,
        {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    QCOMPARE(frame.size(), 320 * 240);
    const double top = mean(frame, 2 * 320, 24 * 320);
    const double bottom = mean(frame, 214 * 320, 24 * 320);
    const double middle = mean(frame, 60 * 320, 120 * 320);
    QVERIFY(middle > 40);
    if (letterboxed) {
        QVERIFY2(top < 20 && bottom < 20, qPrintable(QString("%1 %2").arg(top).arg(bottom)));
    } else {
        QVERIFY2(top > 40, qPrintable(QString::number(top)));
    }
}

// A file that is no video at all fails with the converter's own words for it.
void TestRealFfmpeg::damaged_input_says_why()
{
    QTemporaryDir folder;
    const QString damaged = folder.filePath("broken.mp4");
    QVERIFY(write_file(damaged, QByteArray(64 * 1024, '\x5a')));
    BatchRunner runner(converter);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start({damaged}, folder.path()));
    QVERIFY(finished.wait(60'000));
    const auto report = finished.first().first().value<BatchReport>();
    QCOMPARE(report.failures.size(), 1);
    QCOMPARE(report.failures.first().why, ConversionOutcome::ConverterFailed);
    QCOMPARE(report.failures.first().detail, damaged + ": Invalid data found when processing input");
    QCOMPARE(entries_of(folder.path()), QStringList{"broken.mp4"});
}

QTEST_GUILESS_MAIN(TestRealFfmpeg)
#include "test_real_ffmpeg.moc"
