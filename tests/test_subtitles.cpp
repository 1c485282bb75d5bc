#include "conversion/source_rates.h"
#include "conversion/subtitles.h"
#include "test_files.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>

Q_DECLARE_METATYPE(SubtitleEncoding)
Q_DECLARE_METATYPE(QList<SubtitleTrack>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(SubtitlesLeftOut)

namespace {

const QString HEBREW_CUE = "1\r\n00:00:01,000 --> 00:00:02,500\r\nשלום – עולם, מה נשמע?\r\n\r\n";
// The same cue in the Windows Hebrew code page: the dash is one of the bytes ISO-8859-8 leaves
// unused.
const QByteArray HEBREW_CUE_1255 = "1\r\n00:00:01,000 --> 00:00:02,500\r\n"
                                   "\xF9\xEC\xE5\xED \x96 \xF2\xE5\xEC\xED, \xEE\xE4 "
                                   "\xF0\xF9\xEE\xF2?\r\n\r\n";
const QString HEBREW_PLAIN_CUE = "1\n00:00:01,000 --> 00:00:02,500\nשלום עולם\n";
const QByteArray HEBREW_PLAIN_CUE_8859_8 = "1\n00:00:01,000 --> 00:00:02,500\n"
                                           "\xF9\xEC\xE5\xED \xF2\xE5\xEC\xED\n";
const QString WESTERN_CUE = "1\n00:00:01,000 --> 00:00:02,500\nDéjà vu – Müller à l'été\n";
const QByteArray WESTERN_CUE_1252 = "1\n00:00:01,000 --> 00:00:02,500\n"
                                    "D\xE9j\xE0 vu \x96 M\xFCller \xE0 l'\xE9t\xE9\n";

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding, bool byte_order_mark)
{
    QStringEncoder encoder(encoding,
                           byte_order_mark ? QStringConverter::Flag::WriteBom
                                           : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

SubtitleTrack track(const QString &codec, const QString &language, bool is_default = false)
{
    return {codec, language, is_default};
}

} // namespace

class TestSubtitles : public QObject
{
    Q_OBJECT
private slots:
    void encodings_data();
    void encodings();
    void sidecar_choice_data();
    void sidecar_choice();
    void sidecar_finder_sees_a_changed_folder();
    void track_choice_data();
    void track_choice();
    void tracks_from_the_description_data();
    void tracks_from_the_description();
    void filter_values_data();
    void filter_values();
    void copy_is_utf8_data();
    void copy_is_utf8();
    void copy_says_why_not_data();
    void copy_says_why_not();
};

void TestSubtitles::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SubtitleEncoding>("encoding");
    QTest::addColumn<QString>("text");
    QTest::newRow("UTF-8") << HEBREW_CUE.toUtf8() << SubtitleEncoding::Utf8 << HEBREW_CUE;
    QTest::newRow("UTF-8 with a byte-order mark")
        << encoded(HEBREW_CUE, QStringConverter::Utf8, true) << SubtitleEncoding::Utf8
        << HEBREW_CUE;
    QTest::newRow("UTF-16, little-endian") << encoded(HEBREW_CUE, QStringConverter::Utf16LE, true)
                                           << SubtitleEncoding::Utf16LittleEndian << HEBREW_CUE;
    QTest::newRow("UTF-16, big-endian") << encoded(HEBREW_CUE, QStringConverter::Utf16BE, true)
                                        << SubtitleEncoding::Utf16BigEndian << HEBREW_CUE;
    QTest::newRow("UTF-16 without a byte-order mark")
        << encoded(HEBREW_CUE, QStringConverter::Utf16LE, false)
        << SubtitleEncoding::Utf16LittleEndian << HEBREW_CUE;
    QTest::newRow("Windows-1255") << HEBREW_CUE_1255 << SubtitleEncoding::Windows1255 << HEBREW_CUE;
    QTest::newRow("ISO-8859-8") << HEBREW_PLAIN_CUE_8859_8 << SubtitleEncoding::Iso8859_8
                                << HEBREW_PLAIN_CUE;
    QTest::newRow("Windows-1252") << WESTERN_CUE_1252 << SubtitleEncoding::Windows1252
                                  << WESTERN_CUE;
    QTest::newRow("plain English is UTF-8")
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\nHello\n") << SubtitleEncoding::Utf8
        << QString("1\n00:00:01,000 --> 00:00:02,000\nHello\n");
    QTest::newRow("Hebrew with an English name in it")
        << QByteArray("\xF9\xEC\xE5\xED John, \xEE\xE4 \xF0\xF9\xEE\xF2")
        << SubtitleEncoding::Iso8859_8 << QString("שלום John, מה נשמע");
}

// Whatever the encoding, the text read is the text written, and the user chooses nothing.
void TestSubtitles::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(SubtitleEncoding, encoding);
    QFETCH(QString, text);
    QCOMPARE(detect_subtitle_encoding(bytes), encoding);
    QCOMPARE(decode_subtitles(bytes, encoding), text);
}

void TestSubtitles::sidecar_choice_data()
{
    QTest::addColumn<QString>("video");
    QTest::addColumn<QStringList>("folder");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("same name") << "Film.2019.mkv" << QStringList{"Film.2019.mkv", "Film.2019.srt"}
                               << "Film.2019.srt";
    QTest::newRow("Hebrew before no language")
        << "Film.2019.mkv" << QStringList{"Film.2019.srt", "Film.2019.heb.srt", "Film.2019.mkv"}
        << "Film.2019.heb.srt";
    for (const QString &part : QStringList{"he", "heb", "hebrew", "HEB", "Hebrew"})
        QTest::newRow(qPrintable("language part " + part))
            << "a.mp4" << QStringList{"a.mp4", "a.srt", "a." + part + ".ass"}
            << "a." + part + ".ass";
    QTest::newRow("other languages are not taken")
        << "a.mp4" << QStringList{"a.en.srt", "a.eng.srt", "a.fr.ass"} << "";
    QTest::newRow("SubRip before SubStation Alpha")
        << "a.mp4" << QStringList{"a.ssa", "a.ass", "a.srt"} << "a.srt";
    QTest::newRow("SubStation Alpha alone") << "a.mp4" << QStringList{"a.ssa"} << "a.ssa";
    QTest::newRow("extension in capitals") << "a.MP4" << QStringList{"a.HEB.SRT"} << "a.HEB.SRT";
    QTest::newRow("another video's subtitles")
        << "Film.mkv" << QStringList{"Film 2.srt", "Film2.srt", "Film.2.srt", "Fil.srt"} << "";
    QTest::newRow("not subtitles") << "a.mp4" << QStringList{"a.txt", "a.srt.bak", "a.nfo"} << "";
    QTest::newRow("a folder named as subtitles") << "a.mp4" << QStringList{"a.srt/"} << "";
    QTest::newRow("a video without an extension")
        << "clip" << QStringList{"clip", "clip.srt"} << "clip.srt";
    QTest::newRow("Hebrew names") << "סרט טוב.mkv" << QStringList{"סרט טוב.he.srt"}
                                  << "סרט טוב.he.srt";
}

// The subtitle file taken from those beside the video, or none.
void TestSubtitles::sidecar_choice()
{
    QFETCH(QString, video);
    QFETCH(QStringList, folder);
    QFETCH(QString, chosen);
    QTemporaryDir files;
    for (const QString &name : folder) {
        if (name.endsWith('/'))
            QVERIFY(QDir(files.path()).mkdir(name));
        else
            QVERIFY(write_file(files.filePath(name), {}));
    }
    SidecarFinder finder;
    QCOMPARE(finder.subtitles_for(files.filePath(video)),
             chosen.isEmpty() ? QString() : files.filePath(chosen));
    QCOMPARE(finder.subtitles_for(files.filePath("gone/" + video)), QString());
    QCOMPARE(sidecar_subtitles_among(video, folder), chosen);
}

// A folder is read once for all its videos, and again once it has changed: subtitles saved beside
// a video while the batch runs are found when its turn comes.
void TestSubtitles::sidecar_finder_sees_a_changed_folder()
{
    QTemporaryDir files;
    make_files(files.path(), {"a.mkv", "b.mkv", "b.srt"});
    SidecarFinder finder;
    QCOMPARE(finder.subtitles_for(files.filePath("a.mkv")), QString());
    QVERIFY(write_file(files.filePath("a.heb.srt"), {}));
    QVERIFY(QFile::remove(files.filePath("b.srt")));
    // As a later change to the folder, however quickly this one came.
    const auto folder = std::filesystem::path(QFile::encodeName(files.path()).toStdString());
    std::filesystem::last_write_time(folder,
                                     std::filesystem::last_write_time(folder)
                                         + std::chrono::seconds(1));
    QCOMPARE(finder.subtitles_for(files.filePath("a.mkv")), files.filePath("a.heb.srt"));
    QCOMPARE(finder.subtitles_for(files.filePath("b.mkv")), QString());
}

void TestSubtitles::track_choice_data()
{
    QTest::addColumn<QList<SubtitleTrack>>("tracks");
    QTest::addColumn<std::optional<int>>("chosen");
    QTest::newRow("none") << QList<SubtitleTrack>{} << std::optional<int>();
    QTest::newRow("Hebrew before the default")
        << QList{track("subrip", "eng", true), track("subrip", "heb")} << std::optional(1);
    QTest::newRow("the default without Hebrew")
        << QList{track("subrip", "fre"), track("ass", "eng", true)} << std::optional(1);
    QTest::newRow("neither Hebrew nor default")
        << QList{track("subrip", "eng"), track("subrip", "")} << std::optional<int>();
    QTest::newRow("pictures of text are not taken") << QList{track("dvd_subtitle", "heb", true),
                                                             track("hdmv_pgs_subtitle", "heb"),
                                                             track("mov_text", "eng", true)}
                                                    << std::optional(2);
    QTest::newRow("counted among subtitle tracks")
        << QList{track("dvd_subtitle", "eng"), track("webvtt", "he")} << std::optional(1);
}

void TestSubtitles::track_choice()
{
    QFETCH(QList<SubtitleTrack>, tracks);
    QFETCH(std::optional<int>, chosen);
    QCOMPARE(chosen_subtitle_track(tracks), chosen);
}

void TestSubtitles::tracks_from_the_description_data()
{
    QTest::addColumn<QByteArray>("streams");
    QTest::addColumn<QList<SubtitleTrack>>("tracks");
    const QByteArray picture = "  Stream #0:0: Video: h264 (High), yuv420p, 640x360, 25 fps, 25 "
                               "tbr, 1k tbn\n";
    QTest::newRow("FFmpeg 5.1") << picture
                                       + "  Stream #0:1(eng): Subtitle: subrip (default)\n"
                                         "  Stream #0:2(heb): Subtitle: subrip\n"
                                << QList{track("subrip", "eng", true), track("subrip", "heb")};
    QTest::newRow("FFmpeg 4.1, untagged") << QByteArray(
        "    Stream #0:0: Video: mpeg2video (Main), yuv420p, 720x576, 25 fps, 25 tbr\n"
        "    Stream #0:1: Subtitle: dvd_subtitle\n")
                                          << QList{track("dvd_subtitle", "")};
    QTest::newRow("newer, with ids and long names")
        << picture
               + "  Stream #0:1[0x2](heb): Subtitle: mov_text (tx3g / 0x67337874), 0 kb/s "
                 "(default)\n"
                 "  Stream #0:2[0x3](eng): Subtitle: subrip (srt) (forced)\n"
        << QList{track("mov_text", "heb", true), track("subrip", "eng")};
    QTest::newRow("the output's streams are not the source's")
        << picture + "Output #0, mp4, to 'out.mp4':\n  Stream #0:1(heb): Subtitle: mov_text\n"
        << QList<SubtitleTrack>{};
}

// The converter's own description of its source tells which subtitle tracks it has.
void TestSubtitles::tracks_from_the_description()
{
    QFETCH(QByteArray, streams);
    QFETCH(QList<SubtitleTrack>, tracks);
    SourceDescriptionReader reader;
    reader.feed("Input #0, matroska,webm, from '/in/film.mkv':\n"
                "  Duration: 00:00:02.00, start: 0.000000, bitrate: 100 kb/s\n"
                + streams + "Stream mapping:\n  Stream #0:0 -> #0:0 (h264 -> h264)\n");
    QVERIFY(reader.feed("Press [q] to stop, [?] for help\n"));
    QCOMPARE(reader.subtitle_tracks(), tracks);
}

void TestSubtitles::filter_values_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "/tmp/a.srt"
                           << "/tmp/a.srt";
    QTest::newRow("Hebrew and spaces") << "/סרטים/סרט טוב.srt"
                                       << "/סרטים/סרט טוב.srt";
    QTest::newRow("drive letter") << R"(C:\Users\Dana\a.srt)"
                                  << R"(C\\:\\\\Users\\\\Dana\\\\a.srt)";
    QTest::newRow("apostrophe") << "it's.srt"
                                << R"(it\\\'s.srt)";
    QTest::newRow("brackets, comma, semicolon") << "[a],b;c"
                                                << R"(\[a\]\,b\;c)";
    QTest::newRow("colon") << "a:b"
                           << R"(a\\:b)";
}

// A path is one value of one filter option however it is written: the filter graph's and the
// option's separators in it are escaped, each for its own parser.
void TestSubtitles::filter_values()
{
    QFETCH(QString, value);
    QFETCH(QString, escaped);
    QCOMPARE(filter_option_value(value), escaped);
}

void TestSubtitles::copy_is_utf8_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("Windows-1255 SubRip") << "a.heb.srt" << HEBREW_CUE_1255 << HEBREW_CUE;
    QTest::newRow("UTF-16 SubStation Alpha")
        << "a.ass"
        << encoded("[Script Info]\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"
                   "שלום\n",
                   QStringConverter::Utf16LE,
                   true)
        << QString("[Script Info]\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,"
                   "שלום\n");
}

// The converter is given a UTF-8 copy of the subtitles, with their extension, which goes with
// the copy.
void TestSubtitles::copy_is_utf8()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir folder;
    QVERIFY(write_file(folder.filePath(name), bytes));
    QString copy_path;
    {
        const SubtitleCopy copy(folder.filePath(name));
        QVERIFY(!copy.problem());
        copy_path = copy.path();
        QCOMPARE(QFileInfo(copy_path).suffix(), QFileInfo(name).suffix());
        QCOMPARE(read_all(copy_path), text.toUtf8());
    }
    QVERIFY(!QFile::exists(copy_path));
}

void TestSubtitles::copy_says_why_not_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<SubtitlesLeftOut>("why");
    QTest::newRow("empty") << "a.srt" << QByteArray()
                           << SubtitlesLeftOut{SubtitleProblem::NotSubtitles, "a.srt", {}};
    QTest::newRow("no timings") << "a.srt" << QByteArray("1\nHello\n\n2\nthere\n")
                                << SubtitlesLeftOut{SubtitleProblem::NotSubtitles, "a.srt", {}};
    QTest::newRow("a picture named .srt")
        << "a.srt" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-->", 20)
        << SubtitlesLeftOut{SubtitleProblem::NotSubtitles, "a.srt", {}};
    QTest::newRow("SubStation Alpha without events")
        << "a.ass" << QByteArray("[Script Info]\nTitle: x\n")
        << SubtitlesLeftOut{SubtitleProblem::NotSubtitles, "a.ass", {}};
    QTest::newRow("a folder") << "a.srt" << QByteArray()
                              << SubtitlesLeftOut{SubtitleProblem::Unreadable,
                                                  "a.srt",
                                                  "Is a directory"};
}

void TestSubtitles::copy_says_why_not()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(SubtitlesLeftOut, why);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    if (why.why == SubtitleProblem::Unreadable)
        QVERIFY(QDir(folder.path()).mkdir(name));
    else
        QVERIFY(write_file(path, bytes));
    const SubtitleCopy copy(path);
    QCOMPARE(copy.path(), QString());
    QVERIFY(copy.problem());
    QCOMPARE(copy.problem()->why, why.why);
    QCOMPARE(copy.problem()->subtitles, why.subtitles);
    if (!why.detail.isEmpty())
        QVERIFY2(!copy.problem()->detail.isEmpty(), "the system's reason is kept");
}

QTEST_GUILESS_MAIN(TestSubtitles)
#include "test_subtitles.moc"
