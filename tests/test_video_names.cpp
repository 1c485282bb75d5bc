/*
 * Checks which files the program takes for videos, first by name and then, for an ending that
 * program sources share, by their first bytes. The name and content checks are tables of rows,
 * each run by the slot that follows it. The two list checks keep what users read in step with the
 * code: the chooser's filter is compared with a written-out string, and the README with
 * VIDEO_EXTENSIONS, both including the order.
 */
#include "dnd/video_names.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestVideoNames : public QObject
{
    Q_OBJECT
private slots:
    void video_names_data();
    void video_names();
    void chooser_filter_lists_the_same_endings();
    void readme_lists_the_same_endings();
    void transport_stream_heads_data();
    void transport_stream_heads();
};

void TestVideoNames::video_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_video");
    QTest::newRow("mp4") << "a.mp4" << true;
    QTest::newRow("upper case") << "CLIP.MOV" << true;
    QTest::newRow("mixed case wmv") << "x.WmV" << true;
    QTest::newRow("every ending") << "a.avi" << true;
    QTest::newRow("mkv") << "a.mkv" << true;
    QTest::newRow("site download") << "lesson 12.webm" << true;
    QTest::newRow("dvd") << "VTS_01_1.VOB" << true;
    QTest::newRow("camcorder card") << "00001.MTS" << true;
    QTest::newRow("blu-ray") << "00002.m2ts" << true;
    QTest::newRow("old phone") << "VID0001.3gp" << true;
    QTest::newRow("cdma phone") << "clip.3G2" << true;
    QTest::newRow("flash") << "a.flv" << true;
    QTest::newRow("flash h.264") << "a.f4v" << true;
    QTest::newRow("mpeg-1") << "clip.mpg" << true;
    QTest::newRow("mpeg-2") << "clip.mpeg" << true;
    // The name alone is enough for this check, although source files share the ending. Telling
    // them apart is left to starts_as_transport_stream, tested below.
    QTest::newRow("tv recording by its name") << "news.ts" << true;
    QTest::newRow("ogg") << "a.ogv" << true;
    QTest::newRow("asf") << "a.asf" << true;
    QTest::newRow("real") << "a.rm" << true;
    QTest::newRow("real vbr") << "a.RMVB" << true;
    QTest::newRow("dv") << "tape.dv" << true;
    QTest::newRow("divx") << "film.divx" << true;
    QTest::newRow("mxf") << "studio.MXF" << true;
    QTest::newRow("itunes") << "a.m4v" << true;
    QTest::newRow("sound only") << "song.mp3" << false;
    QTest::newRow("subtitles") << "lesson.srt" << false;
    // A name that is nothing but an ending still counts as a video.
    QTest::newRow("ending alone") << ".mp4" << true;
    // What counts is how the name ends, so an ending followed by another one does not make a
    // video.
    QTest::newRow("ending inside the name") << "a.mp4.txt" << false;
    QTest::newRow("ts inside another ending") << "a.tsx" << false;
    QTest::newRow("no dot") << "amp4" << false;
    // "results" ends in the letters "ts", so a comparison that left out the dot would take it for
    // a recording.
    QTest::newRow("no dot before ts") << "results" << false;
    QTest::newRow("hebrew") << "סרט.MKV" << true;
}

void TestVideoNames::video_names()
{
    QFETCH(QString, name);
    QFETCH(bool, is_video);
    QCOMPARE(is_video_name(name), is_video);
}

// The five most common endings first, in the order users have always seen them.
void TestVideoNames::chooser_filter_lists_the_same_endings()
{
    QCOMPARE(video_files_filter(),
             QString("Video Files (*.mp4 *.avi *.mkv *.mov *.wmv *.m4v *.webm *.flv *.f4v *.3gp "
                     "*.3g2 *.mpg *.mpeg *.vob *.ts *.mts *.m2ts *.ogv *.asf *.rm *.rmvb *.dv "
                     "*.divx *.mxf)"));
}

// Users read in the README which files are taken: the same list, in the same order.
void TestVideoNames::readme_lists_the_same_endings()
{
    QFile readme(README);
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The greedy pattern runs over the line breaks of the paragraph to its last full stop, so the
    // dots inside endings such as .mp4 do not cut it short. Each further line needs at least one
    // character, so a blank line ends the match.
    const QRegularExpression list(
        u"Videos are files whose names end in ([^\\n]*(\\n[^\\n]+)*)\\."_qs);
    const QRegularExpressionMatch found = list.match(text);
    QVERIFY2(found.hasMatch(), "the README names the endings");
    QStringList listed;
    // Endings count where they stand in backquotes. The capture keeps the dot, as VIDEO_EXTENSIONS
    // does, but not the quotes.
    const QRegularExpression ending(u"`(\\.[0-9a-z]+)`"_qs);
    for (auto each = ending.globalMatch(found.captured(1)); each.hasNext();)
        listed << each.next().captured(1);
    QCOMPARE(listed, VIDEO_EXTENSIONS());
}

void TestVideoNames::transport_stream_heads_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("is_stream");
    // Two whole packets of 188 bytes, where 0x47, the sync byte of a transport stream, opens each
    // one. The filler is another value, so no other position can pass for a sync byte.
    QByteArray packets(2 * 188, '\xff');
    packets[0] = packets[188] = 0x47;
    // In this form four bytes of time code precede each 188-byte packet, making 192. The sync
    // bytes therefore stand at 4 and at 4 + 192 = 196.
    QByteArray timed_packets(2 * 192, '\0');
    timed_packets[4] = timed_packets[196] = 0x47;
    QTest::newRow("188-byte packets") << packets << true;
    QTest::newRow("192-byte packets, a time code before each") << timed_packets << true;
    // Both kinds of stream must be recognised from the head that the program reads. To include the
    // timed stream's second sync byte at 196, that head must be at least 197 bytes long, and the
    // plain packets limit it to 2 * 188 = 376 here.
    QTest::newRow("as much as is read") << packets.first(TRANSPORT_STREAM_HEAD) << true;
    QTest::newRow("timed, as much as is read")
        << timed_packets.first(TRANSPORT_STREAM_HEAD) << true;
    // The first 188 bytes end just before the second sync byte. One sync byte alone is not
    // accepted, since it is also the letter G.
    QTest::newRow("one packet only") << packets.first(188) << false;
    // Works on a copy, because replace changes the array in place and the original is the model
    // for other rows.
    QTest::newRow("second sync byte missing")
        << QByteArray(packets).replace(188, 1, "\x48") << false;
    QTest::newRow("typescript source")
        << QByteArray("import { Component } from '@angular/core';\n").repeated(6) << false;
    // Its first byte is G, the same as the sync byte. Each line has 21 bytes, so offset 188 is 8 *
    // 21 + 20, a line break, and the second check must turn the text down. The 252 bytes are long
    // enough for that offset to exist.
    QTest::newRow("typescript that begins with G")
        << QByteArray("GREETING = 'shalom';\n").repeated(12) << false;
    QTest::newRow("qt translation source")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n")
               .repeated(3)
        << false;
    // An empty file has no byte to look at, so the answer must come from the length.
    QTest::newRow("empty") << QByteArray() << false;
}

void TestVideoNames::transport_stream_heads()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, is_stream);
    QCOMPARE(starts_as_transport_stream(head), is_stream);
}

QTEST_GUILESS_MAIN(TestVideoNames)
#include "test_video_names.moc"
