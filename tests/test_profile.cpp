#include "conversion/batch.h"
#include "conversion/converter.h"
#include "conversion/output_naming.h"
#include "conversion/profile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestProfile : public QObject
{
    Q_OBJECT
private slots:
    void profile_is_the_fixed_vector();
    void video_names_data();
    void video_names();
    void output_names_data();
    void output_names();
    void batch_names_keep_inputs_apart_data();
    void batch_names_keep_inputs_apart();
    void tool_choice();
    void summary_texts_data();
    void summary_texts();
};

void TestProfile::profile_is_the_fixed_vector()
{
    const QStringList expected{
        "/opt/ffmpeg",
        "-y",
        "-i",
        "/in/שלום עולם.mov",
        "-vf",
        "scale=320:240:force_original_aspect_ratio=decrease,pad=320:240:(ow-iw)/2:(oh-ih)/2,"
        "format=yuv420p",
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
        "-ac",
        "1",
        "-async",
        "1",
        "-vsync",
        "cfr",
        "/out/שלום עולם_nokia.mp4"};
    const QStringList vector = CONVERSION_PROFILE("/opt/ffmpeg",
                                                  "/in/שלום עולם.mov",
                                                  "/out/שלום עולם_nokia.mp4");
    QCOMPARE(vector.size(), 29);
    QCOMPARE(vector, expected);
    QCOMPARE(video_files_filter(), QString("Video Files (*.mp4 *.avi *.mkv *.mov *.wmv)"));
}

void TestProfile::video_names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("is_video");
    QTest::newRow("mp4") << "a.mp4" << true;
    QTest::newRow("upper case") << "CLIP.MOV" << true;
    QTest::newRow("mixed case wmv") << "x.WmV" << true;
    QTest::newRow("every ending") << "a.avi" << true;
    QTest::newRow("mkv") << "a.mkv" << true;
    QTest::newRow("mpg is not one") << "clip.mpg" << false;
    QTest::newRow("ending alone") << ".mp4" << true;
    QTest::newRow("ending inside the name") << "a.mp4.txt" << false;
    QTest::newRow("no dot") << "amp4" << false;
    QTest::newRow("hebrew") << "סרט.MKV" << true;
}

void TestProfile::video_names()
{
    QFETCH(QString, name);
    QFETCH(bool, is_video);
    QCOMPARE(is_video_name(name), is_video);
}

void TestProfile::output_names_data()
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
    QTest::newRow("dot and extension only") << "/v/.mp4"
                                            << "/out"
                                            << "/out/.mp4_nokia.mp4";
    QTest::newRow("only dots before the last") << "/v/..mp4"
                                               << "/out"
                                               << "/out/..mp4_nokia.mp4";
    QTest::newRow("already an output") << "/v/x_nokia.mp4"
                                       << "/out"
                                       << "/out/x_nokia_nokia.mp4";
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

void TestProfile::output_names()
{
    QFETCH(QString, input);
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    QCOMPARE(output_path(input, folder), expected);
}

void TestProfile::batch_names_keep_inputs_apart_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("distinct names")
        << QStringList{"/a/x.mp4", "/a/y.mp4"} << QStringList{"/o/x_nokia.mp4", "/o/y_nokia.mp4"};
    QTest::newRow("same name in two folders")
        << QStringList{"/cam1/clip.mp4", "/cam2/clip.mp4", "/cam3/clip.mov"}
        << QStringList{"/o/clip_nokia.mp4", "/o/clip_2_nokia.mp4", "/o/clip_3_nokia.mp4"};
    QTest::newRow("same stem, other extension")
        << QStringList{"/a/a.mp4", "/a/a.avi"} << QStringList{"/o/a_nokia.mp4", "/o/a_2_nokia.mp4"};
    QTest::newRow("same input twice maps to one output")
        << QStringList{"/a/x.mp4", "/b/x.mp4", "/a/x.mp4", "/b/x.mp4"}
        << QStringList{"/o/x_nokia.mp4", "/o/x_2_nokia.mp4", "/o/x_nokia.mp4", "/o/x_2_nokia.mp4"};
    QTest::newRow("a numbered name that is taken is skipped")
        << QStringList{"/a/x_2.mp4", "/a/x.mp4", "/b/x.mp4", "/c/x.mp4"}
        << QStringList{"/o/x_2_nokia.mp4", "/o/x_nokia.mp4", "/o/x_3_nokia.mp4", "/o/x_4_nokia.mp4"};
    QTest::newRow("an output never lands on an input of the batch")
        << QStringList{"/o/a.mp4", "/o/a_nokia.mp4"}
        << QStringList{"/o/a_2_nokia.mp4", "/o/a_nokia_nokia.mp4"};
}

void TestProfile::batch_names_keep_inputs_apart()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    BatchOutputNames names(inputs);
    QStringList outputs;
    for (const QString &input : inputs)
        outputs << names.claim(input, "/o");
    QCOMPARE(outputs, expected);
}

void TestProfile::tool_choice()
{
    QTemporaryDir app_dir, path_dir, cwd_dir;
    QVERIFY(app_dir.isValid() && path_dir.isValid() && cwd_dir.isValid());
    const QString local = app_dir.filePath("ffmpeg");
    const QByteArray saved_path = qgetenv("PATH");
    const QString saved_cwd = QDir::currentPath();
    auto restore = qScopeGuard([&] {
        qputenv("PATH", saved_path);
        QDir::setCurrent(saved_cwd);
    });

    auto put_executable = [](const QString &path) { QVERIFY(QFile::copy(FAKE_FFMPEG, path)); };

    // An ffmpeg in the current folder is never picked up: only the search path counts.
    put_executable(cwd_dir.filePath("ffmpeg"));
    QDir::setCurrent(cwd_dir.path());
    qputenv("PATH", QFile::encodeName(path_dir.path()));
    QCOMPARE(choose_tool(local), QString());

    put_executable(path_dir.filePath("ffmpeg"));
    QCOMPARE(choose_tool(local), path_dir.filePath("ffmpeg"));

    put_executable(local);
    QCOMPARE(choose_tool(local), local);

    QVERIFY(QFile::remove(local));
    QVERIFY(QDir(app_dir.path()).mkdir("ffmpeg"));
    QCOMPARE(choose_tool(local), local); // anything under the name counts as present
}

void TestProfile::summary_texts_data()
{
    QTest::addColumn<BatchReport>("report");
    QTest::addColumn<bool>("is_warning");
    QTest::addColumn<QString>("text");

    QTest::newRow("all converted") << BatchReport{3, 3, {}, false, false} << false
                                   << QString("התהליך הסתיים בהצלחה!\n\nהומרו: 3 מתוך 3 סרטונים.");
    QTest::newRow("one failed")
        << BatchReport{2, 3, {"b.mp4"}, false, false} << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 2 מתוך 3 סרטונים.\n\nלא הומרו:\nb.mp4");
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString("f%1.mp4").arg(i);
    QTest::newRow("more than ten failed, converter missing")
        << BatchReport{0, 12, twelve, true, false} << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך 12 סרטונים.\n\nלא הומרו:\n"
                   + twelve.first(10).join('\n')
                   + "\nועוד 2 קבצים\n\nלא ניתן להפעיל את ffmpeg. ודאו שהוא מותקן.");
    QTest::newRow("names with percent signs stay literal")
        << BatchReport{0, 1, {"%1 %2.mp4"}, false, false} << true
        << QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: 0 מתוך 1 סרטונים.\n\nלא הומרו:\n%1 %2.mp4");
}

void TestProfile::summary_texts()
{
    QFETCH(BatchReport, report);
    QFETCH(bool, is_warning);
    QFETCH(QString, text);
    const SummaryMessage message = summary_message(report);
    QCOMPARE(message.title, QString("סיום המרה קבוצתית"));
    QCOMPARE(message.is_warning, is_warning);
    QCOMPARE(message.text, text);
}

QTEST_GUILESS_MAIN(TestProfile)
#include "test_profile.moc"
