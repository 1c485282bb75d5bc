#include "conversion/font_widths.h"
#include "conversion/phone_subtitles.h"
#include "conversion/profile.h"
#include "test_files.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <QThread>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<SubtitleCue>)
Q_DECLARE_METATYPE(std::optional<SubtitleProblem>)

namespace {

const QString RLM(QChar(0x200F));

std::optional<FontWidths> program_font()
{
    return FontWidths::from_file(QString(SUBTITLE_FONTS) + '/' + SUBTITLE_FONT_FILE);
}

// The sizes a script's events are drawn at, the phone's own where an event does not say.
QList<int> event_sizes(const QString &script)
{
    static const QRegularExpression size(R"(^Dialogue: (?:[^,\n]*,){9}(?:\{\\fs(\d+)\})?)",
                                         QRegularExpression::MultilineOption);
    QList<int> sizes;
    for (const QRegularExpressionMatch &match : size.globalMatch(script))
        sizes << (match.capturedView(1).isEmpty() ? 26 : match.capturedView(1).toInt());
    return sizes;
}

} // namespace

class TestPhoneSubtitles : public QObject
{
    Q_OBJECT
private slots:
    void cues_data();
    void cues();
    void reading_direction_data();
    void reading_direction();
    void font_widths();
    void long_cues_are_drawn_smaller_data();
    void long_cues_are_drawn_smaller();
    void styled_scripts_keep_their_places();
    void prepared_copies_data();
    void prepared_copies();
    void a_named_pipe_is_never_opened();
};

void TestPhoneSubtitles::cues_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<SubtitleCue>>("cues");
    QTest::newRow("SubRip, Windows lines, two of a cue, italics")
        << "srt"
        << "1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>שלום</i> עולם\r\nשורה שנייה\r\n\r\n"
           "2\r\n01:02:03,040 --> 01:02:04,000\r\n<b>B</b><u>U</u><font color=\"#ff0\">F</font>\r\n"
        << QList<SubtitleCue>{{1000, 2500, "{\\i1}שלום{\\i0} עולם\nשורה שנייה"},
                              {3723040, 3724000, "{\\b1}B{\\b0}{\\u1}U{\\u0}F"}};
    QTest::newRow("SubRip without blank lines, a placement kept, a cue backwards dropped")
        << "srt"
        << "1\n00:00:01,000 --> 00:00:02,000\n{\\an8}Top\n2\n00:00:03,000 --> 00:00:04,000\n"
           "Next\n\n3\n00:00:06,000 --> 00:00:05,000\nBackwards\n\n4\n00:00:07,000 --> "
           "00:00:08,000\n\n"
        << QList<SubtitleCue>{{1000, 2000, "{\\an8}Top"}, {3000, 4000, "Next"}};
    QTest::newRow("WebVTT from a video site")
        << "vtt"
        << "WEBVTT\nKind: captions\nLanguage: iw\n\nNOTE made by a downloader\n\nintro\n"
           "00:01.000 --> 00:02.500 align:start position:0%\n<v Dana><c.yellow>שלום</c> "
           "&amp; &lt;עולם&gt;</v>\n\n00:00:03.000 --> 00:00:04.000\n"
           "<00:00:03.500><c>מילה</c>&nbsp;נוספת\n"
        << QList<SubtitleCue>{{1000, 2500, "שלום & <עולם>"},
                              {3000, 4000, QString("מילה") + QChar(0xA0) + "נוספת"}};
}

// Cues as the renderer takes them, whichever format they came in.
void TestPhoneSubtitles::cues()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(QList<SubtitleCue>, cues);
    QCOMPARE(format == "srt" ? subrip_cues(text) : webvtt_cues(text), cues);
}

void TestPhoneSubtitles::reading_direction_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("punctuation and a dash") << "- שלום, עולם!" << RLM + "- שלום, עולם!";
    QTest::newRow("a Latin word first") << "OK, שלום עולם" << RLM + "OK, שלום עולם";
    QTest::newRow("a number first") << "3 ילדים." << RLM + "3 ילדים.";
    QTest::newRow("a styled Hebrew line") << "{\\i1}שלום" << RLM + "{\\i1}שלום";
    QTest::newRow("English stays") << "- Hello, world!"
                                   << "- Hello, world!";
    QTest::newRow("marked once") << RLM + "שלום" << RLM + "שלום";
    QTest::newRow("empty") << ""
                           << "";
}

void TestPhoneSubtitles::reading_direction()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    QCOMPARE(in_reading_direction(line), shown);
}

// The program's font measured from its own file: wide letters wider, Hebrew and Latin alike known,
// marks taking no room; anything else is no font.
void TestPhoneSubtitles::font_widths()
{
    const std::optional<FontWidths> font = program_font();
    QVERIFY(font);
    QVERIFY(font->width(u"MMMM", 26) > 2 * font->width(u"iiii", 26));
    QCOMPARE(font->width(u"שלום", 13) * 2, font->width(u"שלום", 26));
    QVERIFY(font->width(u"ש", 26) < font->width(u"M", 26));
    QCOMPARE(font->width(RLM + QString("שלום"), 26), font->width(u"שלום", 26));
    // As the converter draws them: ten capital Ms side by side take 196 pixels at 26.
    QVERIFY2(qAbs(font->width(u"MMMMMMMMMM", 26) - 196) < 6,
             qPrintable(QString::number(font->width(u"MMMMMMMMMM", 26))));

    QTemporaryDir folder;
    QVERIFY(write_file(folder.filePath("not a font.ttf"), QByteArray(4096, 'x')));
    QVERIFY(!FontWidths::from_file(folder.filePath("not a font.ttf")));
    QVERIFY(!FontWidths::from_file(folder.filePath("missing.ttf")));
}

void TestPhoneSubtitles::long_cues_are_drawn_smaller_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("smallest");
    QTest::addColumn<int>("largest");
    QTest::newRow("short") << "שלום עולם" << 26 << 26;
    QTest::newRow("one line that wraps into two")
        << "אני לא יודע מה קרה אתמול בלילה בבית שלנו" << 26 << 26;
    // Two lines of 38 letters, as subtitling guidelines allow: four lines at the normal size.
    QTest::newRow("two full lines") << "אני לא יודע מה קרה אתמול בלילה בבית\n"
                                       "אבל אני בטוח שמישהו כאן ראה את הכול"
                                    << 20 << 25;
    QTest::newRow("a full line and a short one")
        << "אני לא יודע מה קרה אתמול בלילה בבית\nכן" << 20 << 25;
    // Latin capitals and small letters are wider than Hebrew ones: these need the smallest size.
    QTest::newRow("two full English lines") << "I have no idea what happened last night\n"
                                               "but I am sure somebody saw all of it"
                                            << 20 << 20;
    QTest::newRow("far too long: three quarters")
        << QString("מילים רבות מאוד ").repeated(12) + "\n" + QString("ועוד ").repeated(30) << 20
        << 20;
    QTest::newRow("three short lines of its own") << "א\nב\nג" << 26 << 26;
}

// A cue that would wrap into more than two lines is drawn only as much smaller as it needs to
// keep to two, and never below three quarters of the phone's size.
void TestPhoneSubtitles::long_cues_are_drawn_smaller()
{
    QFETCH(QString, text);
    QFETCH(int, smallest);
    QFETCH(int, largest);
    const QString script = phone_script({{0, 1000, text}}, program_font());
    const QList<int> sizes = event_sizes(script);
    QCOMPARE(sizes.size(), 1);
    QVERIFY2(sizes.first() >= smallest && sizes.first() <= largest,
             qPrintable(QString::number(sizes.first())));
    if (smallest < largest) {
        // As large as fits within the frame's width less its margins and outline: each line fits
        // at its size, and one size up one of them would not.
        const std::optional<FontWidths> font = program_font();
        const QStringList lines = text.split('\n');
        const auto widest = [&](int size) {
            return std::max(font->width(lines.at(0), size), font->width(lines.at(1), size));
        };
        QVERIFY2(widest(sizes.first()) <= 309 && widest(sizes.first() + 1) > 309,
                 qPrintable(QString::number(widest(sizes.first()))));
    }
    // Without the font to measure with, the phone's size.
    QCOMPARE(event_sizes(phone_script({{0, 1000, text}}, std::nullopt)), QList<int>{26});
}

// A styled script keeps its frame, places and sizes; it gets the program's font, which has Hebrew,
// and its Hebrew lines read right to left, each line of an event on its own.
void TestPhoneSubtitles::styled_scripts_keep_their_places()
{
    const QString styled = "[Script Info]\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
                           "Format: Name, Fontname, Fontsize, PrimaryColour, Alignment\n"
                           "Style: Sign,Comic Sans MS,60,&H00FFFFFF,7\n"
                           "Style: Default,Arial,48,&H00FFFFFF,2\n\n[Events]\n"
                           "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                           "Effect, Text\n"
                           "Dialogue: 0,0:00:00.00,0:00:05.00,Sign,,0,0,0,,{\\pos(1650,200)}שלט, "
                           "כאן\n"
                           "Comment: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,הערה\n"
                           "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,Hi, there\\N- מה?, "
                           "לא\n";
    const std::optional<QString> script = phone_script_of_styled(styled);
    QVERIFY(script);
    const QStringList lines = script->split('\n');
    QVERIFY(lines.contains("PlayResX: 1920") && lines.contains("PlayResY: 1080"));
    QVERIFY(lines.contains("Format: Name, Fontname, Fontsize, PrimaryColour, Alignment, Encoding"));
    QVERIFY2(lines.contains("Style: Sign,DejaVu Sans Condensed,60,&H00FFFFFF,7,-1")
                 && lines.contains("Style: Default,DejaVu Sans Condensed,48,&H00FFFFFF,2,-1"),
             qPrintable(*script));
    QVERIFY(lines.contains("Dialogue: 0,0:00:00.00,0:00:05.00,Sign,,0,0,0,," + RLM
                           + "{\\pos(1650,200)}שלט, כאן"));
    QVERIFY(lines.contains("Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,Hi, there\\N" + RLM
                           + "- מה?, לא"));
    QVERIFY(lines.contains("Comment: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,הערה"));

    QVERIFY(!phone_script_of_styled("[Script Info]\nPlayResX: 1920\n\n[V4+ Styles]\n"
                                    "Format: Name, Fontname\nStyle: Default,Arial\n\n[Events]\n"
                                    "Format: Layer, Start, End, Style, Text\n"));
    QVERIFY(!phone_script_of_styled("<html><body>Not found</body></html>"));
}

void TestPhoneSubtitles::prepared_copies_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<SubtitleProblem>>("problem");
    QTest::addColumn<QString>("drawn"); // how the copy's event ends
    QTest::addColumn<bool>("styled");
    const std::optional<SubtitleProblem> none;
    QTest::newRow("SubRip in Windows-1255")
        << "film.heb.srt"
        << QByteArray(
               "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xF9\xEC\xE5\xED \x96 \xF2\xE5\xEC\xED!"
               "\r\n")
        << none << ",," + RLM + "שלום – עולם!\n"
        << false;
    QTest::newRow("WebVTT") << "film.iw.vtt"
                            << QByteArray("WEBVTT\n\n00:01.000 --> 00:02.000\n") + "מה?\n"
                            << none << ",," + RLM + "מה?\n"
                            << false;
    QTest::newRow("styled") << "film.ass"
                            << QByteArray("[V4+ Styles]\nFormat: Name, Fontname\nStyle: A,B\n"
                                          "[Events]\nFormat: Layer, Start, End, Style, Text\n"
                                          "Dialogue: 0,0:00:00.00,0:00:05.00,A,")
                                   + "אבג\n"
                            << none << ",A," + RLM + "אבג" << true;
    QTest::newRow("styled, in UTF-16")
        << "film.ass"
        << QByteArray(
               QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)
                   .encode(QString("[V4+ Styles]\nFormat: Name, Fontname\nStyle: A,B\n[Events]\n"
                                   "Format: Layer, Start, End, Style, Text\n"
                                   "Dialogue: 0,0:00:00.00,0:00:05.00,A,שלום\n")))
        << none << ",A," + RLM + "שלום\n"
        << true;
    QTest::newRow("timings missing") << "film.srt" << QByteArray("1\nHello\n\n2\nthere\n")
                                     << std::optional(SubtitleProblem::NotSubtitles) << "" << false;
    QTest::newRow("a picture named as subtitles")
        << "film.srt" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-->", 20)
        << std::optional(SubtitleProblem::NotSubtitles) << "" << false;
    QTest::newRow("styled without events")
        << "film.ass" << QByteArray("[Script Info]\nTitle: x\n")
        << std::optional(SubtitleProblem::NotSubtitles) << "" << false;
    QTest::newRow("a web page saved as subtitles")
        << "film.srt" << QByteArray("<html><body>404 Not Found</body></html>")
        << std::optional(SubtitleProblem::NotSubtitles) << "" << false;
    QTest::newRow("empty") << "film.srt" << QByteArray()
                           << std::optional(SubtitleProblem::NotSubtitles) << "" << false;
    QTest::newRow("Russian, Windows-1251")
        << "film.srt"
        << QByteArray("1\n00:00:01,000 --> 00:00:02,000\n\xcf\xf0\xe8\xe2\xe5\xf2, "
                      "\xea\xe0\xea \xe4\xe5\xeb\xe0? \xdf \xed\xe5 \xe7\xed\xe0\xfe.\n")
        << std::optional(SubtitleProblem::UnknownEncoding) << "" << false;
}

// Every subtitle file reaches the converter as the renderer's script in UTF-8, made for the phone,
// gone with its copy; what cannot be drawn is left out with a reason that names the user's file.
void TestPhoneSubtitles::prepared_copies()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<SubtitleProblem>, problem);
    QFETCH(QString, drawn);
    QFETCH(bool, styled);
    QTemporaryDir folder, temporary;
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString file = folder.filePath(name);
    QVERIFY(write_file(file, bytes));
    QString copy_path;
    {
        const PhoneSubtitles copy(file, SUBTITLE_FONTS, "named as");
        if (problem) {
            QVERIFY(copy.problem());
            QCOMPARE(copy.problem()->why, *problem);
            QCOMPARE(copy.problem()->subtitles, "named as");
            QCOMPARE(copy.path(), QString());
            QCOMPARE(entries_of(temporary.path()), QStringList());
            return;
        }
        QVERIFY(!copy.problem());
        copy_path = copy.path();
        QCOMPARE(QFileInfo(copy_path).absolutePath(), temporary.path());
        QCOMPARE(copy.styled(), styled);
        const QString script = QString::fromUtf8(read_all(copy_path));
        QVERIFY2(script.contains(drawn), qPrintable(script));
        QCOMPARE(script.contains("Style: Phone,DejaVu Sans Condensed,26,"), !styled);
    }
    QVERIFY(!QFile::exists(copy_path));
}

// A named pipe where a subtitle file would be, or a folder, is left out at once: opening the pipe
// would wait for a writer that never comes.
void TestPhoneSubtitles::a_named_pipe_is_never_opened()
{
    QTemporaryDir folder;
    const QString pipe = folder.filePath("film.srt");
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QDir(folder.path()).mkdir("folder.srt"));
    for (const QString &path : {pipe, folder.filePath("folder.srt")}) {
        std::optional<SubtitlesLeftOut> problem;
        std::atomic_bool done{false};
        std::thread reader([&] {
            const PhoneSubtitles copy(path, SUBTITLE_FONTS, QFileInfo(path).fileName());
            problem = copy.problem();
            done = true;
        });
        // Should it be opened after all, a writer that comes and goes lets the reader go on.
        const auto let_go = qScopeGuard([&] {
            while (!done) {
                const int writer = ::open(QFile::encodeName(pipe).constData(),
                                          O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
                QThread::msleep(10);
            }
            reader.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10'000);
        QVERIFY(problem);
        QCOMPARE(problem->why, SubtitleProblem::Unreadable);
    }
}

QTEST_GUILESS_MAIN(TestPhoneSubtitles)
#include "test_phone_subtitles.moc"
