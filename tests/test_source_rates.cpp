/*
 * Checks how the picture and sound rates of a source are read from FFmpeg's error stream, and
 * which rates the output gets for them. For the reading, small helpers build such a stream, which
 * goes to SourceDescriptionReader in pieces of several sizes before its rates are compared. For
 * the choice, rates go straight to output_rates_for, where an empty result means that the source's
 * rate stays. Both are driven by tables: a slot ending in _data fills the rows, and the slot it is
 * named after runs once for each row. The last test walks through a range of sample rates instead.
 */
#include "conversion/source_rates.h"

#include <QTest>

// Qt Test stores column values by metatype, so both optional types must be declared before
// addColumn and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<FrameRate>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// What a converter writes before its first frame: its source's streams, those it takes, and then
// that it converts.
QByteArray description(const QByteArrayList &stream_lines, const QList<int> &taken)
{
    QByteArray text = "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/in/clip.mp4':\n"
                      "  Metadata:\n"
                      "    major_brand     : isom\n"
                      "  Duration: 00:00:01.00, start: 0.000000, bitrate: 4469 kb/s\n"
                      + stream_lines.join('\n') + "\nStream mapping:\n";
    // Only the source index changes from line to line: taken {1, 3} gives "Stream #0:1 -> #0:0"
    // and "Stream #0:3 -> #0:0". A sound stream is also written as h264 here, so a reader has to
    // go by the index and not by the codec named in the mapping.
    for (const int index : taken)
        text += "  Stream #0:" + QByteArray::number(index)
                + " -> #0:0 (h264 (native) -> h264 "
                  "(libx264))\n";
    // A line after the mapping shows that no further stream will be mapped; the "not yet whole"
    // row cuts exactly this one off.
    return text + "Press [q] to stop, [?] for help\n";
}

// A picture stream as FFmpeg 5.1 describes it, and one as 4.1 does, with its codec time base.
QByteArray video(int index, const QByteArray &rates)
{
    // The rates argument holds FFmpeg's own fields: fps is the average rate, tbr the stream's own
    // rate and tbn its time base. Leaving one out gives the rows that test the fallbacks.
    return "  Stream #0:" + QByteArray::number(index)
           + "[0x1](und): Video: h264 (High) (avc1 / 0x31637661), "
             "yuv420p(tv, bt709, progressive), 1920x1080 [SAR 1:1 DAR 16:9], 4370 kb/s, "
           + rates + " (default)";
}
// Differs from video() in its deeper indent, the lack of a stream id and the tbc field at the end.
// It is always stream 0.
QByteArray old_video(const QByteArray &rates)
{
    return "    Stream #0:0(und): Video: h264 (Constrained Baseline) (avc1 / 0x31637661), "
           "yuv420p, 320x240, 4370 kb/s, "
           + rates + ", 480 tbc (default)";
}
QByteArray audio(int index, const QByteArray &rate_and_layout)
{
    return "  Stream #0:" + QByteArray::number(index) + ": Audio: flac, " + rate_and_layout
           + ", s32 (24 bit)";
}

// Returns the optional rather than a plain FrameRate, because a value streamed into a row must
// have exactly the type of its column.
std::optional<FrameRate> rate(qint64 numerator, qint64 denominator = 1)
{
    return FrameRate{numerator, denominator};
}

} // namespace

class TestSourceRates : public QObject
{
    Q_OBJECT
private slots:
    void rates_from_the_description_data();
    void rates_from_the_description();
    void output_rates_data();
    void output_rates();
    void sound_at_any_rate_comes_out_at_one_the_phone_takes();
};

// A row gives the error stream, whether the reader should call the description complete, and the
// two rates it should find, in the order of the columns. An empty optional means that no such rate
// is found.
void TestSourceRates::rates_from_the_description_data()
{
    QTest::addColumn<QByteArray>("error_stream");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<std::optional<FrameRate>>("frame_rate");
    QTest::addColumn<std::optional<int>>("sample_rate");
    const std::optional<FrameRate> none;
    const std::optional<int> silent;

    QTest::newRow("slow motion, 5.1")
        << description({video(0, "240 fps, 240 tbr, 15360 tbn"), audio(1, "48000 Hz, stereo")},
                       {0, 1})
        << true << rate(240) << std::optional(48000);
    // The helper adds 480 tbc, twice the real rate, which must not be taken for it.
    QTest::newRow("slow motion, 4.1")
        << description({old_video("240 fps, 240 tbr, 15360 tbn")}, {0}) << true << rate(240)
        << silent;
    // FFmpeg prints two decimals, but the exact NTSC fraction is wanted: 60000/1001 is 59.9401,
    // shown as 59.94.
    QTest::newRow("NTSC double rate")
        << description({video(0, "59.94 fps, 59.94 tbr, 1k tbn")}, {0}) << true << rate(60000, 1001)
        << silent;
    // 24000/1001 is 23.976, shown as 23.98; reading that as 2398/100 would give a slightly wrong
    // rate.
    QTest::newRow("NTSC film") << description({video(0, "23.98 fps, 23.98 tbr, 24k tbn")}, {0})
                               << true << rate(24000, 1001) << silent;
    // Not an NTSC rate, so the decimal itself counts, in lowest terms: 1250/100 becomes 25/2.
    QTest::newRow("a rate that is a plain decimal")
        << description({video(0, "12.50 fps, 12.50 tbr, 25 tbn")}, {0}) << true << rate(25, 2)
        << silent;
    // A variable rate: FFmpeg keeps the stream's own rate, not the average.
    QTest::newRow("variable phone clip")
        << description({video(0, "24.32 fps, 30 tbr, 90k tbn")}, {0}) << true << rate(30) << silent;
    // A container's clock taken for the picture's rate, far above an ordinary average.
    QTest::newRow("own rate is the container's clock")
        << description({video(0, "29.97 fps, 1k tbr, 1k tbn")}, {0}) << true << rate(30000, 1001)
        << silent;
    QTest::newRow("PAL double rate behind the container's clock")
        << description({video(0, "50 fps, 1k tbr, 1k tbn")}, {0}) << true << rate(50) << silent;
    // With the same 1k tbr, an average of 50 wins in the row above, but one of 70 does not, so the
    // tbr stands and is read as 1000.
    QTest::newRow("an average of 70 is the picture's own")
        << description({video(0, "70 fps, 1k tbr, 1k tbn")}, {0}) << true << rate(1000) << silent;
    // 210 is more than eight times the average and is still kept, unlike the 1k of the rows above.
    QTest::newRow("an own rate of 210 is no container's clock")
        << description({video(0, "25 fps, 210 tbr, 1k tbn")}, {0}) << true << rate(210) << silent;
    // Without a tbr the average is used; the 90k time base must not be mistaken for a rate.
    QTest::newRow("only an average")
        << description({video(0, "25 fps, 90k tbn")}, {0}) << true << rate(25) << silent;
    QTest::newRow("no rate at all")
        << description({video(0, "90k tbn")}, {0}) << true << none << silent;
    // The k stands for a thousand, and with no average to fall back on the 1000 is kept.
    QTest::newRow("a rate in thousands")
        << description({video(0, "1k tbr, 1k tbn")}, {0}) << true << rate(1000) << silent;
    QTest::newRow("sound without a picture")
        << description({audio(0, "192000 Hz, 2 channels (FL+LFE)")}, {0}) << true << none
        << std::optional(192000);
    // Streams 0 and 2 come first and have the higher rates, but the mapping takes 1 and 3. A
    // reader that used the first or the highest rate would report 60 and 96000.
    QTest::newRow("only the streams taken count")
        << description({video(0, "60 fps, 60 tbr, 1k tbn"),
                        video(1, "25 fps, 25 tbr, 1k tbn"),
                        audio(2, "96000 Hz, stereo"),
                        audio(3, "44100 Hz, 5.1")},
                       {1, 3})
        << true << rate(25) << std::optional(44100);
    // The cover is among the streams taken, yet its 90k tbr must not come out as 90000 frames a
    // second.
    QTest::newRow("a cover picture has no rate")
        << description({"  Stream #0:0: Video: mjpeg (Baseline), yuvj420p(pc), 600x600, 90k tbr, "
                        "90k tbn (attached pic)",
                        audio(1, "44100 Hz, stereo")},
                       {0, 1})
        << true << none << std::optional(44100);
    QTest::newRow("lines ended by a carriage return")
        << description({video(0, "50 fps, 50 tbr, 1k tbn"), audio(1, "88200 Hz, mono")}, {0, 1})
               .replace('\n', "\r\n")
        << true << rate(50) << std::optional(88200);
    // The output's own streams, described after the source's, are not the source's.
    QTest::newRow("the output's streams")
        << QByteArray("Input #0, matroska, from 'a.mkv':\n" + video(0, "25 fps, 25 tbr, 1k tbn")
                      + "\nOutput #0, mp4, to 'out.mp4':\n" + video(0, "240 fps, 240 tbr, 1k tbn")
                      + "\nStream mapping:\n  Stream #0:0 -> #0:0 (h264 (native) -> h264 "
                        "(libx264))\nframe=    1 fps=0.0 q=0.0 size=       0kB\r")
        << true << rate(25) << silent;
    // The text of a stream line stands behind a colon within the title. The mapping takes stream
    // 0, so believing it would give a rate of 240.
    QTest::newRow("not indented: a title's further lines, not a stream")
        << QByteArray("Input #0, matroska, from 'a.mkv':\n"
                      "  Metadata:\n"
                      "    title           : x\n"
                      "                    : Stream #0:0: Video: h264, 320x240, 240 tbr\n"
                      "Stream mapping:\n  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n"
                      "Press [q] to stop, [?] for help\n")
        << true << none << silent;
    // Names and metadata keys are written as they are, line breaks and all.
    QTest::newRow("a line break in the source's name")
        << description({video(0, "25 fps, 25 tbr, 1k tbn")}, {0})
               .replace("'/in/clip.mp4'", "'/v/a\n  Stream #0:0: Video: h264, 240 tbr.mkv'")
        << true << rate(25) << silent;
    // The key contains a false line for stream 0, which is really the sound. If it were believed,
    // the rate would be 240 and not the 25 of stream 1.
    QTest::newRow("a line break in a metadata key")
        << description({audio(0, "48000 Hz, stereo"),
                        "    Metadata:\n"
                        "      x\n"
                        "  Stream #0:0: Video: h264, 320x240, 240 tbr, 1k tbn: y",
                        video(1, "25 fps, 25 tbr, 1k tbn")},
                       {0, 1})
        << true << rate(25) << std::optional(48000);
    // The 32 bytes cut off are the closing line with its line break. The mapping is there but
    // nothing follows it, so the description is not complete, although the rate is already known.
    QTest::newRow("not yet whole")
        << description({video(0, "60 fps, 60 tbr, 1k tbn")}, {0}).chopped(32) << false << rate(60)
        << silent;
    // There is no input description at all, so the reader must never report that it is complete.
    QTest::newRow("a file the converter cannot read")
        << QByteArray("/in/broken.mp4: Invalid data found when processing input\n") << false << none
        << silent;
    QTest::newRow("nothing said") << QByteArray() << false << none << silent;
    // The 2 MiB hold no line break, so the description's first line is stuck to their end. Nothing
    // is expected to be found, although a whole description follows.
    QTest::newRow("a flood before the description")
        << QByteArray(2 * 1024 * 1024, 'x') + description({video(0, "60 fps, 60 tbr, 1k tbn")}, {0})
        << false << none << silent;
}

// Read whole, and read as it comes: in pieces cut anywhere, a line's end in one and its start in
// the piece before.
void TestSourceRates::rates_from_the_description()
{
    QFETCH(QByteArray, error_stream);
    QFETCH(bool, complete);
    QFETCH(std::optional<FrameRate>, frame_rate);
    QFETCH(std::optional<int>, sample_rate);
    // The whole stream at once, then single bytes, then sevens, which cut lines at changing
    // places. Each size gets a new reader, so nothing carries over.
    for (const qsizetype piece_size : {error_stream.size(), qsizetype(1), qsizetype(7)}) {
        SourceDescriptionReader reader;
        // For the empty stream the first piece size is 0, but the loop is not entered then and so
        // cannot spin. The last piece may be shorter: 10 bytes in sevens are read as 7 and 3.
        for (qsizetype at = 0; at < error_stream.size(); at += piece_size)
            reader.feed(QByteArrayView(error_stream)
                            .sliced(at)
                            .first(qMin(piece_size, error_stream.size() - at)));
        QCOMPARE(reader.complete(), complete);
        const SourceRates rates = reader.rates();
        // Presence is compared first, and a failed QCOMPARE leaves the function, so the values
        // below are read only when both sides have one.
        QCOMPARE(rates.frame_rate.has_value(), frame_rate.has_value());
        if (frame_rate) {
            // Numerator and denominator are compared one by one, so an equal but unreduced
            // fraction such as 1250/100 would fail against 25/2.
            QCOMPARE(rates.frame_rate->numerator, frame_rate->numerator);
            QCOMPARE(rates.frame_rate->denominator, frame_rate->denominator);
        }
        QCOMPARE(rates.sample_rate, sample_rate);
    }
}

// Each source column is followed by the output expected for it. An empty source means an unknown
// rate, an empty output that the source's rate is kept.
void TestSourceRates::output_rates_data()
{
    QTest::addColumn<std::optional<FrameRate>>("source_frame_rate");
    QTest::addColumn<std::optional<FrameRate>>("frame_rate");
    QTest::addColumn<std::optional<int>>("source_sample_rate");
    QTest::addColumn<std::optional<int>>("sample_rate");
    const std::optional<FrameRate> kept_rate;
    const std::optional<int> kept_sound;

    struct Picture
    {
        const char *name;
        std::optional<FrameRate> source, output;
    };
    // The rate is divided by the smallest whole number that brings it to 30 or at most 1 % above,
    // and a result above 30 becomes exactly 30. So 100 / 3 = 33.3 is too high and 100 / 4 gives
    // 25; 60.05 / 2 = 30.025 becomes 30; 1000 / 33 = 30.303 is just over the 30.3 allowed, so 1000
    // / 34 = 500/17 is used.
    const Picture pictures[]{
        {"240 fps", rate(240), rate(30)},
        {"120 fps", rate(120), rate(30)},
        {"100 fps", rate(100), rate(25)},
        {"60 fps", rate(60), rate(30)},
        {"59.94 fps", rate(60000, 1001), rate(30000, 1001)},
        {"50 fps", rate(50), rate(25)},
        {"48 fps", rate(48), rate(24)},
        {"31 fps", rate(31), rate(31, 2)},
        {"30.5 fps, more than 1 % above 30", rate(61, 2), rate(61, 4)},
        {"30.3 fps, 1 % above 30", rate(303, 10), rate(30)},
        {"30.01 fps, a clock a little off", rate(3001, 100), rate(30)},
        {"60.05 fps, a little above twice 30", rate(1201, 20), rate(30)},
        {"a container's clock", rate(1000), rate(500, 17)},
        {"30 fps", rate(30), kept_rate},
        {"29.97 fps", rate(30000, 1001), kept_rate},
        {"25 fps", rate(25), kept_rate},
        {"24 fps", rate(24), kept_rate},
        {"15 fps", rate(15), kept_rate},
        {"12.5 fps", rate(25, 2), kept_rate},
        {"unknown", kept_rate, kept_rate},
    };
    // The sound stays unknown in these rows, so they also check that a picture rate alone brings
    // about no sample rate.
    for (const Picture &picture : pictures)
        QTest::newRow(picture.name) << picture.source << picture.output << kept_sound << kept_sound;

    struct Sound
    {
        const char *name;
        std::optional<int> source, output;
    };
    // Above 48000, multiples of 44100 go down to 44100 and the others to 48000: 352800 is 8 times
    // 44100, while 64000 is no multiple of it. Below that, a rate the phone does not take goes up
    // to the next one it does, as 25000 does to 32000, so no part of the sound's range is lost.
    const Sound sounds[]{
        {"384 kHz", 384'000, 48'000},
        {"352.8 kHz", 352'800, 44'100},
        {"192 kHz", 192'000, 48'000},
        {"176.4 kHz", 176'400, 44'100},
        {"96 kHz", 96'000, 48'000},
        {"88.2 kHz", 88'200, 44'100},
        {"64 kHz, which AAC takes and the phone does not", 64'000, 48'000},
        {"50 kHz", 50'000, 48'000},
        {"48 kHz", 48'000, kept_sound},
        {"a little below 48 kHz", 47'999, 48'000},
        {"44.1 kHz", 44'100, kept_sound},
        {"a little below 44.1 kHz", 44'056, 44'100},
        {"37.8 kHz, a CD-ROM's", 37'800, 44'100},
        {"32 kHz", 32'000, kept_sound},
        {"25 kHz", 25'000, 32'000},
        {"24 kHz", 24'000, kept_sound},
        {"22.05 kHz", 22'050, kept_sound},
        {"16 kHz", 16'000, kept_sound},
        {"12 kHz", 12'000, kept_sound},
        {"11.025 kHz", 11'025, kept_sound},
        {"8 kHz", 8'000, kept_sound},
        {"7.35 kHz, which AAC takes and the phone does not", 7'350, 8'000},
        {"4 kHz", 4'000, 8'000},
        {"no sound", kept_sound, kept_sound},
    };
    // Here the picture rate is unknown, and must stay so in the output.
    for (const Sound &sound : sounds)
        QTest::newRow(sound.name) << kept_rate << kept_rate << sound.source << sound.output;
}

void TestSourceRates::output_rates()
{
    QFETCH(std::optional<FrameRate>, source_frame_rate);
    QFETCH(std::optional<FrameRate>, frame_rate);
    QFETCH(std::optional<int>, source_sample_rate);
    QFETCH(std::optional<int>, sample_rate);
    // Both rates go in with one call, so a row also shows whether one of them affects the other.
    const OutputRates output = output_rates_for({source_frame_rate, source_sample_rate});
    QCOMPARE(output.frame_rate.has_value(), frame_rate.has_value());
    if (frame_rate) {
        QCOMPARE(output.frame_rate->numerator, frame_rate->numerator);
        QCOMPARE(output.frame_rate->denominator, frame_rate->denominator);
    }
    QCOMPARE(output.sample_rate, sample_rate);
}

// Whatever the source's rate, the AAC encoder takes the sound's and the phone plays it: an encoder
// that refuses a rate fails the whole film.
void TestSourceRates::sound_at_any_rate_comes_out_at_one_the_phone_takes()
{
    // An output rate outside this list fails the test, even if an AAC encoder would take it, as
    // with 64000 and 7350.
    const QList<int>
        phone_aac_rates{8'000, 11'025, 12'000, 16'000, 22'050, 24'000, 32'000, 44'100, 48'000};
    // In steps of 25 the walk meets every rate in the list, 11025 and 22050 included, as well as
    // the values just beside them.
    for (int source = 1'000; source <= 400'000; source += 25) {
        const std::optional<int> output = output_rates_for({std::nullopt, source}).sample_rate;
        // An empty result leaves the source's rate, so that rate must then be in the list itself:
        // 24000 stays, while 25000 has to come back as 32000.
        const int rate = output.value_or(source);
        QVERIFY2(phone_aac_rates.contains(rate),
                 qPrintable(QString("%1 Hz comes out at %2 Hz").arg(source).arg(rate)));
        // Lower only where the phone cannot play it.
        if (source <= 48'000)
            QVERIFY2(rate >= source, qPrintable(QString::number(source)));
    }
}

// Nothing here uses widgets, so a main with only a QCoreApplication is enough and no display is
// needed.
QTEST_GUILESS_MAIN(TestSourceRates)
#include "test_source_rates.moc"
