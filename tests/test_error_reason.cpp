#include "conversion/converter.h"
#include "conversion/error_reason.h"

#include <QTest>

// What the converters' error streams mean. Each stream is the tail of what the converters named in
// its row write, paths shortened: those of 4.1 and 5.1 as they ran here, those of 7 and later in
// the messages those versions write.
class TestErrorReason : public QObject
{
    Q_OBJECT
private slots:
    void reason_names_the_error_data();
    void reason_names_the_error();
    void frame_rate_option_from_the_probe_data();
    void frame_rate_option_from_the_probe();
};

void TestErrorReason::reason_names_the_error_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("reason");
    QTest::newRow("4.1: an option it does not know yet")
        << QByteArray("  libswresample   3.  4.100 /  3.  4.100\n"
                      "  libpostproc    55.  4.100 / 55.  4.100\n"
                      "Unrecognized option 'fps_mode'.\n"
                      "Error splitting the argument list: Option not found\n")
        << "Unrecognized option 'fps_mode'.";
    QTest::newRow("9: an option it no longer knows")
        << QByteArray("  libswscale     10.  1.101 / 10.  1.101\n"
                      "  libswresample   7.  1.101 /  7.  1.101\n"
                      "Unrecognized option 'vsync'.\n"
                      "Error splitting the argument list: Option not found\n")
        << "Unrecognized option 'vsync'.";
    QTest::newRow("4.1 and 5.1: no libx264")
        << QByteArray("  Stream #0:0: Video: mpeg4 (Simple Profile) (FMP4 / 0x34504D46), yuv420p, "
                      "320x240 [SAR 1:1 DAR 4:3], 696 kb/s, 25 fps, 25 tbr, 25 tbn\n"
                      "Unknown encoder 'libx264'\n")
        << "Unknown encoder 'libx264'";
    QTest::newRow("7 and later: no libx264")
        << QByteArray("[vost#0:0 @ 0x55d8c0e1a2c0] Unknown encoder 'libx264'\n"
                      "[vost#0:0 @ 0x55d8c0e1a2c0] Error selecting an encoder\n"
                      "Error opening output file /out/.tavrin-1-a.mp4.\n"
                      "Error opening output files: Encoder not found\n")
        << "Unknown encoder 'libx264'";
    QTest::newRow("4.1 and 5.1: a damaged input")
        << QByteArray("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x56244e6ac840] Format mov,mp4,m4a,3gp,3g2,mj2 "
                      "detected only with low score of 1, misdetection possible!\n"
                      "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x56244e6ac840] moov atom not found\n"
                      "/in/broken.mp4: Invalid data found when processing input\n")
        << "/in/broken.mp4: Invalid data found when processing input";
    QTest::newRow("7 and later on Windows: a damaged input")
        << QByteArray("-vsync is deprecated. Use -fps_mode\r\n"
                      "[in#0 @ 000002bcecaf8340] Error opening input: Invalid data found when "
                      "processing input\r\n"
                      "Error opening input file C:\\in\\broken.mp4.\r\n"
                      "Error opening input files: Invalid data found when processing input\r\n")
        << "Error opening input: Invalid data found when processing input";
    QTest::newRow("5.1: subtitles it cannot read")
        << QByteArray("[Parsed_subtitles_0 @ 0x55ff929fa080] Shaper: FriBidi 1.0.8 (SIMPLE)\n"
                      "[Parsed_subtitles_0 @ 0x55ff929fa080] Unable to open /tmp/tavrin-a1.srt\n"
                      "[AVFilterGraph @ 0x55ff929f89c0] Error initializing filter 'subtitles' "
                      "with args 'filename=/tmp/tavrin-a1.srt'\n"
                      "Error reinitializing filters!\n"
                      "Failed to inject frame into filter network: Invalid data found when "
                      "processing input\n"
                      "Error while processing the decoded data for stream #0:0\n"
                      "Conversion failed!\n")
        << "Unable to open /tmp/tavrin-a1.srt";
    QTest::newRow("the disk filled up midway")
        << QByteArray(
               "frame=   12 fps=0.0 q=28.0 size=       0kB time=00:00:00.40 bitrate=   0.9kbits/s"
               " speed=0.79x    \rframe=   25 fps= 24 q=28.0 size=     256kB time=00:00:00.92 "
               "bitrate=2270.1kbits/s speed=0.89x    \r"
               "av_interleaved_write_frame(): No space left on device\n"
               "Error writing trailer of /out/.tavrin-1-a.mp4: No space left on device\n"
               "frame=   25 fps= 23 q=28.0 Lsize=     256kB time=00:00:00.96 bitrate=2184.5kbits/s"
               " speed=0.88x    \n"
               "video:250kB audio:5kB subtitle:0kB other streams:0kB global headers:0kB "
               "muxing overhead: unknown\n"
               "Conversion failed!\n")
        << "Error writing trailer of /out/.tavrin-1-a.mp4: No space left on device";
    QTest::newRow("an error after a progress update on its line")
        << QByteArray("frame=    1 fps=0.0 q=0.0 size=       0kB\r"
                      "/in/a.mp4: Invalid data found when processing input\n"
                      "Conversion failed!\n")
        << "/in/a.mp4: Invalid data found when processing input";
    QTest::newRow("only the generic line")
        << QByteArray("Error opening output files: Encoder not found\n")
        << "Error opening output files: Encoder not found";
    QTest::newRow("nothing but the closing line") << QByteArray("Conversion failed!\n") << "";
    QTest::newRow("silent") << QByteArray() << "";
}

void TestErrorReason::reason_names_the_error()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, reason);
    QCOMPARE(converter_error_reason(stream), reason);
}

void TestErrorReason::frame_rate_option_from_the_probe_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("option");
    QTest::newRow("4.1 does not know -fps_mode")
        << QByteArray("Unrecognized option 'fps_mode'.\n"
                      "Error splitting the argument list: Option not found\n")
        << int(FrameRateOption::Vsync);
    QTest::newRow("4.1 on Windows")
        << QByteArray("Unrecognized option 'fps_mode'.\r\n"
                      "Error splitting the argument list: Option not found\r\n")
        << int(FrameRateOption::Vsync);
    QTest::newRow("5.1 takes it") << QByteArray(
        "Trailing option(s) found in the command: may be ignored.\n")
                                  << int(FrameRateOption::FpsMode);
    QTest::newRow("says nothing") << QByteArray() << int(FrameRateOption::FpsMode);
    QTest::newRow("fails otherwise")
        << QByteArray("cfr: No such file or directory\n") << int(FrameRateOption::FpsMode);
}

void TestErrorReason::frame_rate_option_from_the_probe()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, option);
    QCOMPARE(int(frame_rate_option_from_probe(stream)), option);
}

QTEST_GUILESS_MAIN(TestErrorReason)
#include "test_error_reason.moc"
