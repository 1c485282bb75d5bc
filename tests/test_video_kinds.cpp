/*
 * Makes a one-second clip of each listed kind with the installed ffmpeg, drops their folder onto a
 * real window and checks that the batch turns them all into clips without faults. The preparation
 * runs once before the test and leaves the tool paths and the filled folder in the class's fields.
 * The test then follows a user's path: drop, output folder, Convert, summary. The KINDS table ties
 * both halves together, since it gives the input files, the number of videos to find and the names
 * of the outputs.
 */
#include "app/tavrin.h"
#include "conversion/converter_download.h"
#include "dnd/video_names.h"
#include "phone_clip.h"
#include "test_files.h"
#include "window_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One clip of each kind people keep, made the way the devices and sites that write it do.
struct Kind
{
    // The file name also picks the container, because ffmpeg goes by the ending of its output
    // unless the encoding sets a format with -f or -target.
    const char *name;
    const char *picture; // lavfi test picture: size and rate
    // These arguments go after both inputs and just before the output path, which is where ffmpeg
    // reads them as settings of the output file.
    QStringList encoding;
};

const QList<Kind> KINDS{
    {"lesson.mp4",
     "size=640x360:rate=25",
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
    {"home video.avi",
     "size=640x480:rate=25",
     {"-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame"}},
    {"series.mkv",
     "size=640x360:rate=24",
     {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "libvorbis"}},
    {"iphone.MOV",
     "size=640x360:rate=30",
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
    {"windows media.wmv", "size=320x240:rate=25", {"-c:v", "wmv2", "-c:a", "wmav2"}},
    {"itunes.m4v",
     "size=640x360:rate=25",
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "ipod"}},
    {"site download.webm",
     "size=640x360:rate=25",
     {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}},
    {"flash.flv", "size=320x240:rate=25", {"-c:v", "flv", "-c:a", "libmp3lame", "-ar", "44100"}},
    {"flash h264.f4v",
     "size=640x360:rate=25",
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f", "f4v"}},
    {"old phone.3gp",
     "size=176x144:rate=15",
     {"-c:v", "h263", "-c:a", "aac", "-ac", "1", "-ar", "8000", "-b:a", "12k"}},
    {"cdma phone.3g2",
     "size=176x144:rate=15",
     {"-c:v", "mpeg4", "-c:a", "aac", "-ac", "1", "-ar", "16000"}},
    {"video cd.mpg", "size=352x288:rate=25", {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}},
    {"super video cd.mpeg",
     "size=480x576:rate=25",
     {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}},
    {"VTS_01_1.VOB", "size=720x576:rate=25", {"-target", "pal-dvd", "-b:v", "2M"}},
    {"tv recording.ts",
     "size=720x576:rate=25",
     {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"}},
    {"00001.MTS",
     "size=1440x1080:rate=25",
     {"-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "ac3",
      "-f",
      "mpegts",
      "-mpegts_m2ts_mode",
      "1"}},
    {"blu-ray.m2ts",
     "size=1920x1080:rate=25",
     {"-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p",
      "-c:a",
      "ac3",
      "-f",
      "mpegts",
      "-mpegts_m2ts_mode",
      "1"}},
    {"open.ogv", "size=640x360:rate=25", {"-c:v", "libtheora", "-c:a", "libvorbis"}},
    {"media.asf", "size=320x240:rate=25", {"-c:v", "wmv1", "-c:a", "wmav1"}},
    {"real.rm",
     "size=320x240:rate=25",
     {"-c:v", "rv10", "-c:a", "real_144", "-ar", "8000", "-ac", "1"}},
    {"real vbr.rmvb",
     "size=320x240:rate=25",
     {"-c:v", "rv20", "-c:a", "real_144", "-ar", "8000", "-ac", "1", "-f", "rm"}},
    {"camcorder tape.dv",
     "size=720x576:rate=25",
     {"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ar", "48000", "-ac", "2"}},
    {"film.divx",
     "size=640x480:rate=25",
     {"-c:v", "mpeg4", "-vtag", "DIVX", "-c:a", "libmp3lame", "-f", "avi"}},
    {"studio.mxf",
     "size=720x576:rate=25",
     {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p", "-b:v", "10M", "-c:a", "pcm_s16le", "-ar", "48000"}},
};

// Gives the output name that the test expects for an input. Just the last ending is cut and spaces
// stay, so "VTS_01_1.VOB" becomes "VTS_01_1_nokia.mp4".
QString output_name(const QString &input)
{
    return QFileInfo(input).completeBaseName() + "_nokia.mp4";
}

} // namespace

// Every kind of video file people have, with sound, dropped as one folder onto the window and
// converted by Debian's ffmpeg through the program's own batch.
class TestVideoKinds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dropped_folder_of_every_kind_converts_whole();

private:
    QString ffmpeg, ffprobe;
    // Both folders live as long as the test object and are deleted with it, so the inputs made in
    // initTestCase are still there for the test slot.
    QTemporaryDir inputs, outputs;
    QString folder;
};

// Qt Test calls this slot by its name once, before the others, and runs none of them if a check
// here fails. It therefore holds what the conversion test takes for granted: the tools are
// installed and a clip of each kind exists.
void TestVideoKinds::initTestCase()
{
    ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ffprobe = QStandardPaths::findExecutable("ffprobe");
    QVERIFY2(!ffmpeg.isEmpty() && !ffprobe.isEmpty(), "ffmpeg and ffprobe must be installed");
    // The program's list is copied before sorting because its own order matters elsewhere, as in
    // the file chooser's filter. Here the order is put aside and just the contents are compared.
    QStringList endings, taken = VIDEO_EXTENSIONS();
    // The suffix comes without its dot and in the case of the file name, so "iphone.MOV" must
    // become ".mov" to be comparable.
    for (const Kind &kind : KINDS)
        endings << '.' + QFileInfo(kind.name).suffix().toLower();
    endings.sort();
    taken.sort();
    QCOMPARE(endings, taken); // a clip for every ending the program takes

    // The folder's name has Hebrew letters and spaces, so the drop, the search and the converter's
    // arguments must all cope with such a path.
    folder = inputs.filePath("הורדות ודיסקים");
    QVERIFY(QDir().mkpath(folder));
    for (const Kind &kind : KINDS) {
        const QString path = QDir(folder).filePath(kind.name);
        // Two generated inputs are used, a moving test picture and a tone, each one second long.
        // ffmpeg takes one picture and one sound stream from them by default, so the clips have
        // sound.
        run(ffmpeg,
            QStringList{"-v",
                        "error",
                        "-f",
                        "lavfi",
                        "-i",
                        QString("testsrc2=%1:duration=1").arg(kind.picture),
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:duration=1"}
                + kind.encoding + QStringList{path});
        // Stops at the kind that ffmpeg could not make and names it, instead of letting it turn up
        // later as a failed conversion.
        QVERIFY2(QFileInfo(path).size() > 0, kind.name);
    }
    // Program sources that share the ending of TV recordings are no videos.
    QVERIFY(write_file(QDir(folder).filePath("player.ts"), "export const volume = 0.8;\n"));
    // Neither of the two .ts files starts like a transport stream, so they must be told from "tv
    // recording.ts" by content. If one were taken, the window would hold 25 files instead of 24.
    QVERIFY(write_file(
        QDir(folder).filePath("tavrin_he.ts"),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"));
}

// Goes from the drop to the finished outputs in one window, then judges the outputs from outside
// with ffprobe.
void TestVideoKinds::dropped_folder_of_every_kind_converts_whole()
{
    ScriptedDialogs dialogs;
    QTemporaryDir program_folder; // nothing beside the program: the converter on the search path
    Tavrin window(dialogs, program_folder.filePath("ffmpeg"), ConverterDownload{});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.handle_drop({folder});
    // The files are waited for, up to 30 seconds, while the event loop runs, rather than expected
    // as soon as handle_drop returns.
    QTRY_COMPARE_WITH_TIMEOUT(window.file_paths().size(), KINDS.size(), 30'000);
    // The right count while a search still runs would prove little, since more files could join.
    // With the search over, the number is final.
    QVERIFY(!window.searching());
    // The answer must be queued before select_folder asks for it.
    dialogs.folder_answers << outputs.path();
    window.select_folder();
    const WindowWidgets ui(window);
    QTest::mouseClick(ui.btn_convert, Qt::LeftButton);
    QVERIFY(window.batch_running());
    // The first message is the batch's summary. The limit of ten minutes leaves time for the large
    // pictures, up to 1920x1080, on a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 600'000);

    const ScriptedDialogs::Message summary = dialogs.messages.first();
    // On failure the details are printed, so the log tells which file failed and why.
    QVERIFY2(!summary.warning, qPrintable(summary.details));
    QCOMPARE(summary.text, all_converted_text(int(KINDS.size())));
    // Faults are collected over all the kinds and checked once at the end, so one long run reports
    // them together instead of stopping at the first.
    QStringList expected_outputs, faults;
    for (const Kind &kind : KINDS) {
        const QString output = output_name(kind.name);
        expected_outputs << output;
        for (const QString &fault :
             phone_clip_faults(ffprobe, QDir(outputs.path()).filePath(output), true))
            faults << QString("%1: %2").arg(kind.name, fault);
    }
    // Comparing the whole folder finds both a missing output and a file left behind. Both lists
    // are sorted because KINDS is not in alphabetical order.
    QStringList written = entries_of(outputs.path());
    written.sort();
    expected_outputs.sort();
    QCOMPARE(written, expected_outputs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

QTEST_MAIN(TestVideoKinds)
#include "test_video_kinds.moc"
