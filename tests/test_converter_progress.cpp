/*
 * Checks how ffmpeg's text output becomes a progress fraction, first line by line and then as a
 * stream. reads_lines() gives each sample line to both parse_duration_line() and
 * parse_progress_time(). follows_a_stream() feeds a ConverterProgressReader with pieces cut at
 * arbitrary places and collects the fraction each time feed() returns true. The reader needs the
 * length before a time can mean anything, so the header always comes first in the streams. Only
 * bytes in memory are used, with no process and no files.
 */
#include "conversion/converter_progress.h"

#include <QTest>

#include <optional>

namespace {

// -1 stands for nothing.
double or_none(std::optional<double> value)
{
    // Lets one plain double column hold both cases. It works because no accepted clock is
    // negative.
    return value.value_or(-1.0);
}

} // namespace

class TestConverterProgress : public QObject
{
    Q_OBJECT
private slots:
    void reads_lines_data();
    void reads_lines();
    void follows_a_stream_data();
    void follows_a_stream();
};

// Lines as converters from 2014 to today write them.
void TestConverterProgress::reads_lines_data()
{
    // Both parsers see every line, so a row also proves that the other one ignores it; in no row
    // do both find a value.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("time");
    QTest::newRow("duration, 5.1") << QByteArray("  Duration: 00:00:03.02, start: 0.000000, "
                                                 "bitrate: 201 kb/s")
                                   << 3.02 << -1.0;
    // 2 * 3600 + 15 * 60 + 30.5 = 8130.5 seconds.
    QTest::newRow("duration of a lecture")
        << QByteArray("  Duration: 02:15:30.50, start: 0.000000, bitrate: 1207 kb/s") << 8130.5
        << -1.0;
    // The hours may take more than two digits: 100 * 3600 = 360000.
    QTest::newRow("duration of days")
        << QByteArray("  Duration: 100:00:00.00, start: 0.000000") << 360000.0 << -1.0;
    QTest::newRow("duration unknown") << QByteArray("  Duration: N/A, start: 0.000000, bitrate: "
                                                    "705 kb/s")
                                      << -1.0 << -1.0;
    // A tag of one stream, written in capitals with spaces before the colon, must not pass for the
    // length of the file.
    QTest::newRow("a stream's DURATION tag")
        << QByteArray("      DURATION        : 00:00:03.023000000") << -1.0 << -1.0;
    QTest::newRow("progress, 4.1") << QByteArray("frame=   48 fps=0.0 q=28.0 size=       0kB "
                                                 "time=00:00:01.96 bitrate=   0.2kbits/s "
                                                 "speed=3.91x    ")
                                   << -1.0 << 1.96;
    QTest::newRow("progress, 5.1 with dup and drop")
        << QByteArray("frame=    2 fps=0.0 q=0.0 size=       0kB time=00:00:00.06 "
                      "bitrate=   5.5kbits/s dup=1 drop=0 speed=1.36x    ")
        << -1.0 << 0.06;
    QTest::newRow("last progress, 7.0") << QByteArray("frame=    5 fps=0.0 q=-1.0 Lsize=      "
                                                      "10KiB time=00:00:03.00 bitrate=  "
                                                      "27.2kbits/s speed= 283x")
                                        << -1.0 << 3.0;
    // 1 * 3600 + 56 * 60 + 28.05 = 6988.05. The elapsed clock at the end has the same look and
    // must not be taken for the time.
    QTest::newRow("progress, 7.1 with elapsed")
        << QByteArray("frame= 2890 fps= 96 q=28.0 size=    3584KiB time=01:56:28.05 "
                      "bitrate= 250.1kbits/s speed=3.21x elapsed=0:36:17.50    ")
        << -1.0 << 6988.05;
    // With sound alone the line starts at "size=", so a leading "frame=" cannot be required.
    QTest::newRow("progress without a picture")
        << QByteArray("size=      18kB time=00:00:02.02 bitrate=  74.4kbits/s speed=13.8x    ")
        << -1.0 << 2.02;
    QTest::newRow("progress before the first frame")
        << QByteArray("frame=    0 fps=0.0 q=0.0 size=       0KiB time=N/A bitrate=N/A "
                      "speed=N/A    ")
        << -1.0 << -1.0;
    // The clock is negative here, which counts as no time at all and not as a position before the
    // start.
    QTest::newRow("progress without a time yet")
        << QByteArray("frame=    1 fps=0.0 q=0.0 size=       0kB time=-577014:32:22.77 "
                      "bitrate=  -0.0kbits/s speed=N/A    ")
        << -1.0 << -1.0;
    // Minutes run to 59 only. A clock outside its range is refused, not converted to 4500 seconds.
    QTest::newRow("a clock with 75 minutes")
        << QByteArray("  Duration: 00:75:00.00, start: 0.000000, bitrate: 201 kb/s") << -1.0
        << -1.0;
    QTest::newRow("progress with 75 seconds") << QByteArray(
        "frame=   48 fps=0.0 q=28.0 size=       0kB time=00:00:75.00 bitrate=   0.2kbits/s")
                                              << -1.0 << -1.0;
    // The text matches a length line in full but stands in the middle of the line, so the place
    // where it starts has to count too.
    QTest::newRow("a file named like the length")
        << QByteArray("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/clips/Duration: 00:00:01.00, "
                      "start: 0.mp4':")
        << -1.0 << -1.0;
    QTest::newRow("a file named like progress")
        << QByteArray("Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/clips/time=00:00:09.00.mp4':")
        << -1.0 << -1.0;
    // Holds both "frame=" and a well-formed time, yet begins with a message prefix, so it is no
    // progress line.
    QTest::newRow("an error naming a time")
        << QByteArray("[mp4 @ 0x55] frame= time=00:00:09.00 is out of order") << -1.0 << -1.0;
}

void TestConverterProgress::reads_lines()
{
    QFETCH(QByteArray, line);
    QFETCH(double, duration);
    QFETCH(double, time);
    QCOMPARE(or_none(parse_duration_line(line)), duration);
    QCOMPARE(or_none(parse_progress_time(line)), time);
}

void TestConverterProgress::follows_a_stream_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces"); // as the reads return them
    QTest::addColumn<QList<double>>("fractions");  // reported, in order
    // The length is one hour, 3600 seconds, which makes 15 minutes 0.25 and 30 minutes 0.5. The
    // DURATION tag further down differs slightly and comes later, so it would show if it replaced
    // the length.
    const QByteArray header = "ffmpeg version 4.1 Copyright (c) 2000-2018 the FFmpeg developers\n"
                              "Input #0, matroska,webm, from 'lecture.mkv':\n"
                              "  Metadata:\n    ENCODER         : Lavf58.20.100\n"
                              "  Duration: 01:00:00.00, start: 0.000000, bitrate: 201 kb/s\n"
                              "    Stream #0:0: Video: h264 (High), yuv420p, 1280x720\n"
                              "    Metadata:\n      DURATION        : 00:59:59.960000000\n"
                              "Stream mapping:\n  Stream #0:0 -> #0:0 (h264 (native) -> h264 "
                              "(libx264))\nPress [q] to stop, [?] for help\n";
    // Progress lines end in a carriage return alone, as ffmpeg rewrites the same terminal line;
    // waiting for a line feed would hold every update back.
    const QByteArray at_15_minutes = "frame=22500 fps=250 q=28.0 size=   27000kB time=00:15:00.00 "
                                     "bitrate= 245.8kbits/s speed=  10x    \r";
    const QByteArray at_30_minutes = "frame=45000 fps=250 q=28.0 size=   54000kB time=00:30:00.00 "
                                     "bitrate= 245.8kbits/s speed=  10x    \r";
    // The first 0.0 comes from the header: once the length is known, a fraction is reported even
    // without a time.
    QTest::newRow("whole lines") << QList<QByteArray>{header, at_15_minutes, at_30_minutes}
                                 << QList<double>{0.0, 0.25, 0.5};
    // Five pieces give three reports. The second piece completes the length line but not the
    // progress line, so it yields 0.0 and not 0.25; the third ends no line and yields nothing; the
    // fourth completes the 15 minutes.
    QTest::newRow("cut inside a line and inside the time")
        << QList<QByteArray>{header.left(150),
                             header.mid(150) + at_15_minutes.left(60),
                             at_15_minutes.mid(60, 5),
                             at_15_minutes.mid(65) + at_30_minutes.left(3),
                             at_30_minutes.mid(3)}
        << QList<double>{0.0, 0.25, 0.5};
    // The carriage return already ends the line and gives 0.25. The line feed after it ends an
    // empty line, which must neither report again nor disturb the next update.
    QTest::newRow("cut between carriage return and line feed")
        << QList<QByteArray>{header + at_15_minutes.chopped(1), "\r\n", at_30_minutes}
        << QList<double>{0.0, 0.25, 0.5};
    // One call reports at most once and keeps the newest value, so 0.0 and 0.25 are passed over.
    QTest::newRow("two updates in one read")
        << QList<QByteArray>{header + at_15_minutes + at_30_minutes} << QList<double>{0.5};
    // Going back to 15 minutes is dropped, and so is the second 30, because it only equals what
    // was reported before.
    QTest::newRow("an update saying no more tells nothing")
        << QList<QByteArray>{header, at_30_minutes, at_15_minutes, at_30_minutes}
        << QList<double>{0.0, 0.5};
    // 3600.4 of 3600 seconds is slightly more than the whole, as the last update can run past the
    // stated length.
    const QByteArray past_the_end = "frame=90010 fps=250 q=-1.0 Lsize=  108000kB "
                                    "time=01:00:00.40 bitrate= 245.8kbits/s speed=  10x    \n";
    // The value is held at 0.999, so reading the output never claims completion.
    QTest::newRow("whole only once the converter ends")
        << QList<QByteArray>{header, past_the_end} << QList<double>{0.0, 0.999};
    // The input's name comes before its length, and may read like it.
    QTest::newRow("a file named like the length")
        << QList<QByteArray>{"Input #0, mov,mp4,m4a,3gp,3g2,mj2, from "
                             "'/clips/Duration: 00:00:01.00, start: 0.mp4':\n"
                                 + header,
                             at_15_minutes}
        << QList<double>{0.0, 0.25};
    // Without a length there is nothing to divide by, so neither the header nor the time leads to
    // a report.
    QTest::newRow("length unknown")
        << QList<QByteArray>{QByteArray(header).replace("01:00:00.00", "N/A"), at_15_minutes}
        << QList<double>{};
    // A length of zero is handled like an unknown one, which avoids dividing by it.
    QTest::newRow("length of nothing")
        << QList<QByteArray>{QByteArray(header).replace("01:00:00.00", "00:00:00.00"), at_15_minutes}
        << QList<double>{};
    // A chatty converter's megabytes without a line end do not pile up, nor hide what follows.
    QTest::newRow("endless line, then progress") << QList<QByteArray>{header,
                                                                      QByteArray(1 << 20, 'x'),
                                                                      QByteArray(1 << 20, 'x'),
                                                                      "\n" + at_30_minutes}
                                                 << QList<double>{0.0, 0.5};
}

void TestConverterProgress::follows_a_stream()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<double>, fractions);
    ConverterProgressReader reader;
    QList<double> reported;
    for (const QByteArray &piece : pieces) {
        // A true result means there is a new fraction, and only then is the optional read.
        if (reader.feed(piece))
            reported << *reader.fraction();
    }
    QCOMPARE(reported, fractions);
}

// No application object is created, since nothing tested here needs an event loop.
QTEST_APPLESS_MAIN(TestConverterProgress)
#include "test_converter_progress.moc"
