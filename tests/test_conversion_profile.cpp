/*
 * Compares exact strings to pin down the argument list built for an ffmpeg run, the output names
 * derived from inputs, and which ffmpeg binary gets picked. One test spells out the full argument
 * list by hand. The rate and subtitle tests start from a list the same function returns and edit
 * only the parts that should differ, so they lean on that first test for everything else. The
 * naming tests cover a single path, then a whole batch whose names depend on each other. The tool
 * test walks through one ordered sequence on real temporary folders, changing PATH and the current
 * folder of the process while it runs.
 */
#include "conversion/converter.h"
#include "conversion/output_naming.h"
#include "conversion/profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// QTest stores column values by meta type, so the types used in addColumn and QFETCH below are
// declared here, ahead of the first use.
Q_DECLARE_METATYPE(BurnedSubtitles)

Q_DECLARE_METATYPE(std::optional<FrameRate>)
Q_DECLARE_METATYPE(std::optional<int>)

class TestConversionProfile : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs the private slots as tests and pairs a slot with the one of the same name plus
    // _data, which fills its rows. Rename both together, or the test loses its table.
    void profile_is_the_fixed_vector_data();
    void profile_is_the_fixed_vector();
    void profile_within_the_phones_rates_data();
    void profile_within_the_phones_rates();
    void profile_with_subtitles_data();
    void profile_with_subtitles();
    void output_names_data();
    void output_names();
    void batch_names_keep_inputs_apart_data();
    void batch_names_keep_inputs_apart();
    void tool_choice();
};

void TestConversionProfile::profile_is_the_fixed_vector_data()
{
    // The enum travels as a plain int, which needs no meta type declaration, and is cast back to
    // FrameRateOption when the profile is called.
    QTest::addColumn<int>("frame_rate");
    QTest::addColumn<QString>("frame_rate_option");
    QTest::newRow("FFmpeg 5.1 and later") << int(FrameRateOption::FpsMode) << "-fps_mode";
    QTest::newRow("before 5.1") << int(FrameRateOption::Vsync) << "-vsync";
}

void TestConversionProfile::profile_is_the_fixed_vector()
{
    QFETCH(int, frame_rate);
    QFETCH(QString, frame_rate_option);
    // Adjacent literals without a comma between them join into one argument, as in the long -vf
    // and -af values. In the scale expression a 16:9 picture is wider than 4/3, so it gets width
    // 320 and height 2*round(160/1.778) = 180; a square one gets 2*round(120*1) = 240 by 240.
    // Doubling the rounded half keeps the computed side even, as yuv420p needs, and max(2,...)
    // stops a very thin picture from shrinking to zero.
    const QStringList expected{"/opt/ffmpeg",
                               "-y",
                               "-i",
                               "/in/שלום עולם.mov",
                               "-vf",
                               "scale=w='if(gt(dar,4/3),320,max(2,2*round(120*dar)))'"
                               ":h='if(gt(dar,4/3),max(2,2*round(160/dar)),240)',"
                               "setsar=1,pad=320:240:(ow-iw)/2:(oh-ih)/2,format=yuv420p",
                               "-vcodec",
                               "libx264",
                               "-profile:v",
                               "baseline",
                               "-level",
                               "3.0",
                               "-b:v",
                               "250k",
                               "-maxrate",
                               "300k",
                               "-bufsize",
                               "500k",
                               "-acodec",
                               "aac",
                               "-b:a",
                               "52k",
                               "-cutoff",
                               "12000",
                               "-ac",
                               "1",
                               "-af",
                               "aresample=async=1:first_pts=0,aformat=channel_layouts=mono,"
                               "highshelf=f=1500:g=4,volume=-12dB,"
                               "dynaudnorm=f=1000:g=5:p=1:m=16:r=0.053:b=1,"
                               "acompressor=threshold=0.025:ratio=3:attack=3:release=80,"
                               "agate=threshold=0.015:ratio=4:range=0.2:attack=10:release=300:"
                               "knee=1,dynaudnorm=f=1000:g=5:p=1:m=4:r=0.053:b=1,"
                               "highshelf=f=1500:g=-4,alimiter=level_in=4:limit=0.7:attack=30:"
                               "release=300:level=0",
                               frame_rate_option,
                               "cfr",
                               "/out/שלום עולם_nokia.mp4"};
    // Only the four required arguments are passed, so this also fixes what the defaults for rates,
    // subtitles and sound level produce.
    const QStringList vector = CONVERSION_PROFILE("/opt/ffmpeg",
                                                  "/in/שלום עולם.mov",
                                                  "/out/שלום עולם_nokia.mp4",
                                                  FrameRateOption(frame_rate));
    // The literal count is independent of the expected list, so a comma lost or added between two
    // literals there shows up as a wrong size.
    QCOMPARE(vector.size(), 31);
    QCOMPARE(vector, expected);

    // Left at its own loudness, the sound is still mixed and its peaks held.
    QStringList peaks_held = expected;
    // The value sits right after its option, hence the +1. Besides the tone, compression and gate
    // filters, the limiter's level_in=4 goes too, so the sound is not raised before the 0.7 limit.
    peaks_held[expected.indexOf("-af") + 1]
        = "aresample=async=1:first_pts=0,aformat=channel_layouts=mono,alimiter=limit=0.7:attack=30:"
          "release=300:level=0";
    // The two empty braces stand for no rate limits and no subtitles, needed only to reach the
    // last parameter.
    QCOMPARE(CONVERSION_PROFILE("/opt/ffmpeg",
                                "/in/שלום עולם.mov",
                                "/out/שלום עולם_nokia.mp4",
                                FrameRateOption(frame_rate),
                                {},
                                {},
                                SoundLevel::OnlyPeaksHeld),
             peaks_held);
}

void TestConversionProfile::profile_within_the_phones_rates_data()
{
    QTest::addColumn<std::optional<FrameRate>>("frame_rate");
    QTest::addColumn<std::optional<int>>("sample_rate");
    QTest::addColumn<QString>("filters_before_scaling");
    QTest::addColumn<QStringList>("sound_options");
    // The list is kept apart from the closing -af because -ar has to go between them, after the
    // channel count and before the filters.
    const QStringList sound{"-acodec", "aac", "-b:a", "52k", "-cutoff", "12000", "-ac", "1"};
    const QStringList then_filters{"-af"};
    // The empty optional is written with its type because QTest checks a streamed value against
    // the type of its column; a bare std::nullopt would not match.
    QTest::newRow("fewer frames") << std::optional(FrameRate{30000, 1001}) << std::optional<int>()
                                  << "fps=30000/1001," << sound + then_filters;
    QTest::newRow("slower sound") << std::optional<FrameRate>() << std::optional(44100) << ""
                                  << sound + QStringList{"-ar", "44100"} + then_filters;
    QTest::newRow("both") << std::optional(FrameRate{25, 1}) << std::optional(48000) << "fps=25/1,"
                          << sound + QStringList{"-ar", "48000"} + then_filters;
}

// Only what the rates need differs from the fixed vector: the fps filter first, before the
// picture is scaled, and the sample rate with the other sound options.
void TestConversionProfile::profile_within_the_phones_rates()
{
    QFETCH(std::optional<FrameRate>, frame_rate);
    QFETCH(std::optional<int>, sample_rate);
    QFETCH(QString, filters_before_scaling);
    QFETCH(QStringList, sound_options);
    const QStringList fixed = CONVERSION_PROFILE("ffmpeg",
                                                 "in.mov",
                                                 "out.mp4",
                                                 FrameRateOption::FpsMode);
    QStringList expected = fixed;
    // The row's text brings its own trailing comma, so it joins straight onto the scale filter.
    // For the row without a frame rate it is empty and the filters stay as they were.
    expected[fixed.indexOf("-vf") + 1].prepend(filters_before_scaling);
    const qsizetype sound_start = fixed.indexOf("-acodec");
    // The + 1 takes -af out as well, since each row's list ends with it. With -acodec at index 18
    // and -af at 26, nine entries go and the filter text that followed -af moves to 18.
    expected.remove(sound_start, fixed.indexOf("-af") - sound_start + 1);
    // Inserting at a rising index keeps the row's order and pushes the filter text along, so it
    // again follows -af: at index 27 with nine options, at 29 when -ar and its value are added.
    for (qsizetype i = 0; i < sound_options.size(); ++i)
        expected.insert(sound_start + i, sound_options.at(i));
    QCOMPARE(CONVERSION_PROFILE("ffmpeg",
                                "in.mov",
                                "out.mp4",
                                FrameRateOption::FpsMode,
                                {frame_rate, sample_rate}),
             expected);
}

void TestConversionProfile::profile_with_subtitles_data()
{
    QTest::addColumn<BurnedSubtitles>("subtitles");
    QTest::addColumn<QString>("tail"); // of the filters, from the picture's shape on
    // The path is escaped twice, once as an option value and once for the filter graph: a
    // backslash becomes four, and the drive's colon gets two in front. The pad offset keeps 56
    // lines free below when it can: a picture 180 high gives min(30, 4) = 4, one 120 high stays
    // centred at min(60, 64) = 60, and a full 240 gives min(0, -56), which max lifts to 0. The
    // quotes keep the commas inside from ending the filter.
    QTest::newRow("in the bar, on Windows")
        << BurnedSubtitles{R"(C:\Temp\tavrin-a1.ass)", R"(C:\Program Files\Tavrin\fonts)", false}
        << R"(setsar=1,pad=320:240:(ow-iw)/2:'max(0,min((oh-ih)/2,oh-ih-56))',format=yuv420p,)"
           R"(subtitles=filename=C\\:\\\\Temp\\\\tavrin-a1.ass)"
           R"(:fontsdir=C\\:\\\\Program Files\\\\Tavrin\\\\fonts)";
    // The apostrophe is special at both levels and ends up behind three backslashes, while
    // brackets matter only to the graph and get one. An empty fonts folder leaves fontsdir out
    // altogether.
    QTest::newRow("styled, on the picture, in the system's fonts")
        << BurnedSubtitles{"/tmp/it's [1].ass", {}, true}
        << R"(setsar=1,subtitles=filename=/tmp/it\\\'s \[1\].ass,)"
           R"(pad=320:240:(ow-iw)/2:(oh-ih)/2,format=yuv420p)";
}

// Subtitles in the phone's style are drawn last, on the phone's frame, and the picture moves up to
// leave two lines of bar under it; styled ones are drawn on the picture before its bars, where
// their maker placed them. The source's own subtitle tracks stay out of the result. The rest is
// today's vector.
void TestConversionProfile::profile_with_subtitles()
{
    QFETCH(BurnedSubtitles, subtitles);
    QFETCH(QString, tail);
    // A frame rate is set so that the filters start with fps, which shows that subtitles change
    // the end of the chain without disturbing its start.
    QStringList expected = CONVERSION_PROFILE("ffmpeg",
                                              "in.mkv",
                                              "out.mp4",
                                              FrameRateOption::Vsync,
                                              {FrameRate{25, 1}, std::nullopt});
    // This reference points into the list, so the filter text must be edited before the insert
    // below, which may move the elements.
    QString &filters = expected[expected.indexOf("-vf") + 1];
    const QString plain_tail = "setsar=1,pad=320:240:(ow-iw)/2:(oh-ih)/2,format=yuv420p";
    // Guards the cut that follows: chopped removes by length alone and would take off the wrong
    // text if the chain ended differently.
    QVERIFY(filters.endsWith(plain_tail));
    filters = filters.chopped(plain_tail.size()) + tail;
    // The option lands after the sound options and right before the sound filters.
    expected.insert(expected.indexOf("-af"), "-sn");
    QCOMPARE(CONVERSION_PROFILE("ffmpeg",
                                "in.mkv",
                                "out.mp4",
                                FrameRateOption::Vsync,
                                {FrameRate{25, 1}, std::nullopt},
                                subtitles),
             expected);
}

void TestConversionProfile::output_names_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("last dot") << "C:/v/Holiday.2019.MKV"
                              << "/out"
                              << "/out/Holiday.2019_nokia.mp4";
    QTest::newRow("no extension") << "/v/clip"
                                  << "/out"
                                  << "/out/clip_nokia.mp4";
    // Cutting at the last dot would leave an empty stem, so the whole name is kept and the suffix
    // follows it.
    QTest::newRow("dot and extension only") << "/v/.mp4"
                                            << "/out"
                                            << "/out/.mp4_nokia.mp4";
    // Here the cut would leave just a single dot, which is treated like an empty stem.
    QTest::newRow("only dots before the last") << "/v/..mp4"
                                               << "/out"
                                               << "/out/..mp4_nokia.mp4";
    // The suffix is added again rather than recognised, so converting a result does not aim at the
    // file being read.
    QTest::newRow("already an output") << "/v/x_nokia.mp4"
                                       << "/out"
                                       << "/out/x_nokia_nokia.mp4";
    // The only dot belongs to the folder, so the extension must be looked for in the file name
    // alone.
    QTest::newRow("folder with a dot") << "/v.d/clip"
                                       << "/out"
                                       << "/out/clip_nokia.mp4";
    QTest::newRow("folder ends in separator") << "/v/a.avi"
                                              << "/out/"
                                              << "/out/a_nokia.mp4";
    QTest::newRow("root folder") << "/v/a.avi"
                                 << "/"
                                 << "/a_nokia.mp4";
    QTest::newRow("hebrew and emoji") << "/v/חופשה 🎬.mov"
                                      << "/יעד"
                                      << "/יעד/חופשה 🎬_nokia.mp4";
    QTest::newRow("leading dash and shell text") << "/v/-rf $(rm x);'\".mp4"
                                                 << "/out"
                                                 << "/out/-rf $(rm x);'\"_nokia.mp4";
}

void TestConversionProfile::output_names()
{
    QFETCH(QString, input);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(output_path(input, folder), expected);
}

void TestConversionProfile::batch_names_keep_inputs_apart_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("distinct names")
        << QStringList{"/a/x.mp4", "/a/y.mp4"} << QStringList{"/o/x_nokia.mp4", "/o/y_nokia.mp4"};
    // The third input has another extension but still counts as a clash, because what must differ
    // is the finished name.
    QTest::newRow("same name in two folders")
        << QStringList{"/cam1/clip.mp4", "/cam2/clip.mp4", "/cam3/clip.mov"}
        << QStringList{"/o/clip_nokia.mp4", "/o/clip_2_nokia.mp4", "/o/clip_3_nokia.mp4"};
    QTest::newRow("same stem, other extension")
        << QStringList{"/a/a.mp4", "/a/a.avi"} << QStringList{"/o/a_nokia.mp4", "/o/a_2_nokia.mp4"};
    // A repeated path gets back the name it was given first, and uses up no new number.
    QTest::newRow("same input twice maps to one output")
        << QStringList{"/a/x.mp4", "/b/x.mp4", "/a/x.mp4", "/b/x.mp4"}
        << QStringList{"/o/x_nokia.mp4", "/o/x_2_nokia.mp4", "/o/x_nokia.mp4", "/o/x_2_nokia.mp4"};
    // The first input already owns x_2_nokia.mp4, so the second plain x goes on to 3 and the next
    // one to 4.
    QTest::newRow("a numbered name that is taken is skipped")
        << QStringList{"/a/x_2.mp4", "/a/x.mp4", "/b/x.mp4", "/c/x.mp4"}
        << QStringList{"/o/x_2_nokia.mp4", "/o/x_nokia.mp4", "/o/x_3_nokia.mp4", "/o/x_4_nokia.mp4"};
    // The plain name for /o/a.mp4 would be /o/a_nokia.mp4, the second input, so it moves on to
    // number 2 even though that input has not been claimed yet.
    QTest::newRow("an output never lands on an input of the batch")
        << QStringList{"/o/a.mp4", "/o/a_nokia.mp4"}
        << QStringList{"/o/a_2_nokia.mp4", "/o/a_nokia_nokia.mp4"};
}

void TestConversionProfile::batch_names_keep_inputs_apart()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    // The object gets the complete list before the first claim, since an early name may have to
    // avoid a later input. One object serves the whole loop because it remembers what it gave out,
    // so the order of claims decides who gets the plain name.
    BatchOutputNames names(inputs);
    QStringList outputs;
    for (const QString &input : inputs)
        outputs << names.claim(input, "/o");
    QCOMPARE(outputs, expected);
}

void TestConversionProfile::tool_choice()
{
    // Declared before the guard below, so they are destroyed after it: the process has left
    // cwd_dir by the time that folder is deleted.
    QTemporaryDir app_dir, path_dir, cwd_dir;
    QVERIFY(app_dir.isValid() && path_dir.isValid() && cwd_dir.isValid());
    const QString local = app_dir.filePath("ffmpeg");
    const QByteArray saved_path = qgetenv("PATH");
    const QString saved_cwd = QDir::currentPath();
    // A failing QVERIFY or QCOMPARE returns from the test at once, so the restore is tied to the
    // scope; otherwise later tests would inherit the changed PATH and folder.
    auto restore = qScopeGuard([&] {
        qputenv("PATH", saved_path);
        QDir::setCurrent(saved_cwd);
    });

    // QFile::copy does not overwrite, so each target must not exist yet when this is called.
    auto put_executable = [](const QString &path) { QVERIFY(QFile::copy(FAKE_FFMPEG, path)); };

    // An ffmpeg in the current folder is never picked up: only the search path counts.
    put_executable(cwd_dir.filePath("ffmpeg"));
    QDir::setCurrent(cwd_dir.path());
    // PATH is replaced rather than extended, so an ffmpeg installed on the machine cannot change
    // the outcome.
    qputenv("PATH", QFile::encodeName(path_dir.path()));
    // Nothing exists at the local path or on PATH yet, and the answer for that is an empty string.
    QCOMPARE(choose_tool(local), QString());

    put_executable(path_dir.filePath("ffmpeg"));
    QCOMPARE(choose_tool(local), path_dir.filePath("ffmpeg"));

    // The copy on PATH is still there, so this shows that the local one wins when both exist.
    put_executable(local);
    QCOMPARE(choose_tool(local), local);

    // The file has to go first, as mkdir fails while something else holds the name.
    QVERIFY(QFile::remove(local));
    QVERIFY(QDir(app_dir.path()).mkdir("ffmpeg"));
    QCOMPARE(choose_tool(local), local); // anything under the name counts as present
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConversionProfile)
#include "test_conversion_profile.moc"
