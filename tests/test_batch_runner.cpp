#include "conversion/batch.h"
#include "conversion/frame_rate_answers.h"
#include "conversion/subtitles.h"
#include "hanging_start.h"
#include "processes.h"
#include "test_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <array>
#include <atomic>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace {

// One signal of the runner, in the order received: "started 1/3 a.mp4", "progress 33.333",
// "finished 2/3".
class SignalLog : public QObject
{
public:
    explicit SignalLog(BatchRunner &runner)
    {
        connect(&runner,
                &BatchRunner::file_started,
                this,
                [this](int index, int total, QString name) {
                    lines << QString("started %1/%2 %3").arg(index).arg(total).arg(name);
                });
        connect(&runner, &BatchRunner::progress, this, [this](double percent) {
            lines << QString("progress %1").arg(percent, 0, 'f', 3);
        });
        connect(&runner, &BatchRunner::total_changed, this, [this](int total) {
            lines << QString("total %1").arg(total);
        });
        connect(&runner, &BatchRunner::finished, this, [this, &runner](const BatchReport &report) {
            lines << QString("finished %1/%2").arg(report.success).arg(report.total);
            last_report = report;
            idle_when_finished = !runner.running();
        });
    }
    QStringList lines;
    BatchReport last_report;
    bool idle_when_finished = false;
};

// The runs of the stand-in converter that $FAKE_FFMPEG_LOG recorded, one record each, its items
// separated by 0x1f.
QList<QByteArray> converter_runs(const QString &log_path)
{
    QList<QByteArray> records = read_all(log_path).split('\x1e');
    records.removeLast();
    return records;
}

// A run that asks the converter which frame rate option it takes.
bool is_question(const QByteArray &run)
{
    return run.endsWith("\x1f-fps_mode\x1f"
                        "cfr\x1f-version\x1f");
}

// Sets environment variables until it goes.
class Environment
{
public:
    Environment() = default;
    Environment(const Environment &) = delete;
    Environment &operator=(const Environment &) = delete;
    ~Environment()
    {
        for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
            if (it.value())
                qputenv(it.key(), *it.value());
            else
                qunsetenv(it.key());
        }
    }
    void set(const char *name, const QByteArray &value)
    {
        if (!saved_.contains(name))
            saved_.insert(name,
                          qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                          : std::nullopt);
        qputenv(name, value);
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

} // namespace

Q_DECLARE_METATYPE(ConversionOutcome)

class TestBatchRunner : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void reports_each_file_in_order();
    void progress_moves_within_each_file();
    void quick_reports_reach_the_runners_thread_together();
    void a_receiver_may_destroy_the_runner_data();
    void a_receiver_may_destroy_the_runner();
    void failures_are_named_in_the_report_data();
    void failures_are_named_in_the_report();
    void a_source_faster_than_the_phone_plays_is_converted_again();
    void subtitles_are_burned_in_or_left_out_with_a_reason();
    void converter_is_asked_ahead_and_again_once_replaced_data();
    void converter_is_asked_ahead_and_again_once_replaced();
    void unanswered_question_is_asked_again_data();
    void unanswered_question_is_asked_again();
    void time_limit_counts_from_the_converters_start();
    void askers_share_a_question_and_wait_on_no_other_converter();
    void a_stop_serves_only_whoever_is_stopped_data();
    void a_stop_serves_only_whoever_is_stopped();
    void batch_goes_on_when_the_converter_does_not_answer_data();
    void batch_goes_on_when_the_converter_does_not_answer();
    void closing_while_the_converter_does_not_answer();
    void closing_while_the_converter_does_not_start_data();
    void closing_while_the_converter_does_not_start();
    void converter_on_the_search_path_is_the_one_asked();
    void one_batch_at_a_time();
    void a_new_folder_takes_effect_from_the_next_file();
    void appended_files_join_the_batch();
    void files_appended_as_each_file_ends_are_taken_or_refused();
    void destroying_it_stops_the_converter_at_once();

private:
    // A converter of the test's own, so that no answer from another test is remembered for it.
    QString own_converter(const QString &folder = {});

    std::unique_ptr<QTemporaryDir> inputs, outputs;
};

QString TestBatchRunner::own_converter(const QString &folder)
{
    const QString converter = QDir(folder.isEmpty() ? inputs->path() : folder).filePath("ffmpeg");
    if (!QFile::copy(FAKE_FFMPEG, converter))
        qFatal("cannot copy the stand-in converter");
    return converter;
}

void TestBatchRunner::init()
{
    inputs = std::make_unique<QTemporaryDir>();
    outputs = std::make_unique<QTemporaryDir>();
    qputenv("FAKE_FFMPEG_GATE", QFile::encodeName(inputs->filePath("open-gate")));
}

void TestBatchRunner::reports_each_file_in_order()
{
    BatchRunner runner(FAKE_FFMPEG);
    SignalLog log(runner);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(
        runner.start(make_files(inputs->path(), {"a.mp4", "שתיים.mkv", "c.avi"}), outputs->path()));
    QVERIFY(runner.running());
    QVERIFY(finished.wait(30'000));

    QCOMPARE(log.lines,
             QStringList({"started 1/3 a.mp4",
                          "progress 33.333",
                          "started 2/3 שתיים.mkv",
                          "progress 66.667",
                          "started 3/3 c.avi",
                          "progress 100.000",
                          "finished 3/3"}));
    QVERIFY(log.idle_when_finished);
    QVERIFY(log.last_report.failures.isEmpty());
    QCOMPARE(entries_of(outputs->path()),
             QStringList({"a_nokia.mp4", "c_nokia.mp4", "שתיים_nokia.mp4"}));
}

// The stand-in tells its progress slowly, as a converter does with a long file: the bar follows it
// within each file, and a file's own end value comes only once that file has ended.
void TestBatchRunner::progress_moves_within_each_file()
{
    // The batch's pace goes by a clock that moves a second each time the batch looks at it, far
    // slower than the stand-in converts: the time left shows that pace, not the machine's.
    std::atomic<qint64> pace_ms{0};
    BatchRunner runner(FAKE_FFMPEG);
    runner.set_pace_clock([&] { return pace_ms += 1000; });
    QList<double> values;
    QList<double> first_file_estimates;
    connect(&runner, &BatchRunner::time_left, this, [&](double seconds) {
        if (!values.isEmpty() && values.last() < 50.0)
            first_file_estimates << seconds;
    });
    bool end_value_while_converting = false;
    connect(&runner, &BatchRunner::progress, this, [&](double percent) {
        values << percent;
        if (percent >= 50.0 && child_running_with("progress-gate.mp4"))
            end_value_while_converting = true;
    });
    QSignalSpy time_left(&runner, &BatchRunner::time_left);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(make_files(inputs->path(), {"progress-gate.mp4", "progress.mp4"}),
                         outputs->path()));

    // The first file's last update has come; its converter waits at the gate.
    QTRY_VERIFY_WITH_TIMEOUT(!values.isEmpty() && values.last() > 49.0, 30'000);
    QVERIFY(child_running_with("progress-gate.mp4"));
    QVERIFY2(values.size() >= 6, qPrintable(QString::number(values.size())));
    QVERIFY(std::all_of(values.cbegin(), values.cend(), [](double v) { return v < 50.0; }));
    QVERIFY(std::is_sorted(values.cbegin(), values.cend()));

    QVERIFY(write_file(inputs->filePath("open-gate"), {}));
    QVERIFY(finished.wait(30'000));
    QVERIFY(!end_value_while_converting);
    QVERIFY(std::is_sorted(values.cbegin(), values.cend()));
    // Exactly the values a file's end gives, not rounded.
    QVERIFY(values.contains(50.0));
    QCOMPARE(values.last(), 100.0);
    const auto second_file = std::count_if(values.cbegin(), values.cend(), [](double v) {
        return v > 50.0 && v < 100.0;
    });
    QVERIFY2(second_file >= 6, qPrintable(QString::number(second_file)));

    // Once the batch's clock had run a few seconds, the estimates came: seconds to a minute at the
    // clock's pace, where the stand-in's own would give a few seconds at most.
    QVERIFY(!time_left.isEmpty());
    for (const QList<QVariant> &estimate : std::as_const(time_left)) {
        const double seconds = estimate.first().toDouble();
        QVERIFY2(seconds >= 0.0 && seconds < 120.0, qPrintable(QString::number(seconds)));
    }
    QVERIFY(!first_file_estimates.isEmpty());
    for (const double seconds : std::as_const(first_file_estimates))
        QVERIFY2(seconds >= 10.0, qPrintable(QString::number(seconds)));
}

namespace {

// "quick1.mp4" to "quick{count}.mp4": files the stand-in converts at once.
QStringList quick_names(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QString("quick%1.mp4").arg(i);
    return names;
}

// Counts the calls posted to an object: each wakes its thread.
class PostedCalls : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
};

} // namespace

// A batch of files that convert at once reports hundreds of times a second. The reports reach the
// runner's thread in groups, at most twenty times a second, and none is lost.
void TestBatchRunner::quick_reports_reach_the_runners_thread_together()
{
    BatchRunner runner(FAKE_FFMPEG);
    PostedCalls posted;
    runner.installEventFilter(&posted);
    SignalLog log(runner);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runner.start(make_files(inputs->path(), quick_names(300)), outputs->path()));
    QVERIFY(finished.wait(120'000));
    const qint64 elapsed_ms = clock.elapsed();

    QStringList expected;
    for (int i = 1; i <= 300; ++i)
        expected << QString("started %1/300 quick%1.mp4").arg(i)
                 << QString("progress %1").arg(i / 3.0, 0, 'f', 3);
    expected << "finished 300/300";
    QCOMPARE(log.lines, expected);
    // Two for each twentieth of a second at most (a timed group, then a report after a quiet
    // one), and a few more for the batch's end.
    QVERIFY2(posted.count <= 2 * elapsed_ms / 50 + 4,
             qPrintable(QString("%1 calls posted in %2 ms").arg(posted.count).arg(elapsed_ms)));
}

void TestBatchRunner::a_receiver_may_destroy_the_runner_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("destroying_progress"); // the progress report whose receiver does it
    // The first report's receiver keeps the runner's thread busy until the batch has ended, so
    // that the rest come in the last group, delivered as the runner takes the batch's end.
    QTest::addColumn<bool>("held_to_the_end");
    QTest::newRow("amid the batch") << 100 << 20 << false;
    QTest::newRow("in the last group, as the batch ends") << 3 << 3 << true;
}

// A receiver of one report of a group may destroy the runner: the rest of the group is dropped,
// and the converter and its unfinished file go with the runner.
void TestBatchRunner::a_receiver_may_destroy_the_runner()
{
    QFETCH(int, files);
    QFETCH(int, destroying_progress);
    QFETCH(bool, held_to_the_end);
    auto runner = std::make_unique<BatchRunner>(FAKE_FFMPEG);
    int reports_after_the_end = 0;
    int progress_seen = 0;
    connect(runner.get(), &BatchRunner::progress, this, [&] {
        if (!runner)
            ++reports_after_the_end;
        else if (++progress_seen == destroying_progress)
            runner.reset();
    });
    if (held_to_the_end) {
        connect(runner.get(), &BatchRunner::file_started, this, [](int index) {
            const QDeadlineTimer deadline(30'000);
            while (index == 1 && thread_running_named("tavrin batch") && !deadline.hasExpired())
                QThread::yieldCurrentThread();
        });
    }
    QVERIFY(runner->start(make_files(inputs->path(), quick_names(files)), outputs->path()));
    QTRY_VERIFY_WITH_TIMEOUT(!runner, 60'000);
    QCOMPARE(reports_after_the_end, 0);
    QCOMPARE(progress_seen, destroying_progress);
    QCOMPARE(child_processes(), QList<qint64>());
    const QStringList outputs_left = entries_of(outputs->path());
    QVERIFY2(std::none_of(outputs_left.cbegin(),
                          outputs_left.cend(),
                          [](const QString &name) { return name.startsWith(".tavrin-"); }),
             qPrintable(outputs_left.join(", ")));
}

void TestBatchRunner::failures_are_named_in_the_report_data()
{
    QTest::addColumn<QString>("converter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("setup"); // what happens to the input or the folder first
    QTest::addColumn<ConversionOutcome>("why");
    QTest::addColumn<QString>("detail"); // {input}: the input's absolute path
    const QString fake = FAKE_FFMPEG;
    QTest::newRow("damaged input") << fake << "fail.mp4"
                                   << "" << ConversionOutcome::ConverterFailed
                                   << "{input}: Invalid data found when processing input";
    QTest::newRow("damaged, after megabytes of chatter")
        << fake << "flood-fail.mp4"
        << "" << ConversionOutcome::ConverterFailed
        << "{input}: Invalid data found when processing input";
    QTest::newRow("input deleted after it was picked")
        << fake << "gone.mp4"
        << "delete input" << ConversionOutcome::ConverterFailed
        << "{input}: No such file or directory";
    QTest::newRow("converter crashed") << fake << "crash.mov"
                                       << "" << ConversionOutcome::ConverterCrashed << "Aborted";
    QTest::newRow("no converter anywhere") << "/nonexistent/ffmpeg-not-here"
                                           << "a.mp4"
                                           << "" << ConversionOutcome::NotStarted << "";
    QTest::newRow("output folder missing")
        << fake << "a.mp4"
        << "remove folder" << ConversionOutcome::FolderNotWritable << "";
    QTest::newRow("output name taken by a folder with files in it")
        << fake << "a.mp4"
        << "block output" << ConversionOutcome::NotPutInPlace << "Is a directory";
}

void TestBatchRunner::failures_are_named_in_the_report()
{
    QFETCH(QString, converter);
    QFETCH(QString, name);
    QFETCH(QString, setup);
    QFETCH(ConversionOutcome, why);
    QFETCH(QString, detail);
    const QByteArray saved_path = qgetenv("PATH");
    auto restore = qScopeGuard([&] { qputenv("PATH", saved_path); });
    qputenv("PATH", QFile::encodeName(inputs->path())); // no ffmpeg to fall back on

    const QString input = make_files(inputs->path(), {name}).first();
    if (setup == "delete input")
        QVERIFY(QFile::remove(input));
    if (setup == "remove folder")
        QVERIFY(QDir(outputs->path()).removeRecursively());
    if (setup == "block output") {
        QVERIFY(QDir(outputs->path()).mkpath("a_nokia.mp4/inside"));
    }

    BatchRunner runner(converter);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start({input}, outputs->path()));
    QVERIFY(finished.wait(30'000));
    const auto report = finished.first().first().value<BatchReport>();
    QCOMPARE(report.total, 1);
    QCOMPARE(report.success, 0);
    QCOMPARE(report.failures.size(), 1);
    QCOMPARE(report.failures.first().name, name);
    QCOMPARE(report.failures.first().why, why);
    QCOMPARE(report.failures.first().detail, QString(detail).replace("{input}", input));
    // Nothing is left behind but what was there before.
    if (setup == "block output")
        QCOMPARE(entries_of(outputs->path()), QStringList{"a_nokia.mp4"});
    else if (setup != "remove folder")
        QCOMPARE(entries_of(outputs->path()), QStringList());
}

// The converter says, before its first frame, that the source is faster than the phone plays: it
// is stopped at once and the file converted again at rates the phone plays, the progress of the
// run stopped forgotten; other files run once.
void TestBatchRunner::a_source_faster_than_the_phone_plays_is_converted_again()
{
    const QString converter = own_converter();
    const QString log_path = inputs->filePath("log");
    Environment environment;
    environment.set("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
    const QStringList files = make_files(inputs->path(), {"fast.mp4", "plain.mp4"});

    BatchRunner runner(converter);
    QList<double> progress;
    connect(&runner, &BatchRunner::progress, this, [&](double percent) { progress << percent; });
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(files, outputs->path()));
    // The first run of "fast.mp4" would sleep for a minute.
    QVERIFY(finished.wait(30'000));
    QCOMPARE(finished.first().first().value<BatchReport>().success, 2);
    QCOMPARE(entries_of(outputs->path()), QStringList({"fast_nokia.mp4", "plain_nokia.mp4"}));
    QCOMPARE(read_all(outputs->filePath("fast_nokia.mp4")), "converted:" + files.first().toUtf8());
    // Nothing of the run that was stopped counts: 0 is the run that converted, once it has told
    // the input's length.
    QCOMPARE(progress, QList<double>({0.0, 50.0, 100.0}));

    QList<QByteArray> runs = converter_runs(log_path);
    runs.removeIf(is_question);
    QCOMPARE(runs.size(), 3);
    const auto items = [&](int run) { return runs.at(run).split('\x1f'); };
    QVERIFY(runs.at(0).contains("fast.mp4") && runs.at(1).contains("fast.mp4"));
    QVERIFY2(!items(0).contains("-ar") && items(0).at(5).startsWith("scale="), runs.at(0));
    QCOMPARE(items(1).at(5).left(9), "fps=30/1,");
    QCOMPARE(items(1).at(items(1).indexOf("-ar") + 1), "48000");
    QVERIFY(runs.at(2).contains("plain.mp4"));
    QVERIFY2(!items(2).contains("-ar") && items(2).at(5).startsWith("scale="), runs.at(2));
}

// A subtitle file beside a video goes to the converter as the renderer's script in UTF-8, made for
// the phone, which is gone once the batch has ended; a video's own Hebrew track is found in the
// converter's description, taken out by the converter and burned in the same way, also where the
// file beside it is broken. Subtitles that the converter fails on leave their video converted
// without them, and the report says why in the words of the user's own file; a video that fails
// for a reason of its own is not converted again. Other videos keep their vector.
void TestBatchRunner::subtitles_are_burned_in_or_left_out_with_a_reason()
{
    const QString converter = own_converter();
    const QString log_path = inputs->filePath("log");
    const QString temporary_folder = inputs->filePath("temporary");
    QVERIFY(QDir().mkpath(temporary_folder));
    Environment environment;
    environment.set("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
    environment.set("TMPDIR", QFile::encodeName(temporary_folder));
    const QStringList files = make_files(inputs->path(),
                                         {"film.mkv",
                                          "tracks.mkv",
                                          "refused.mp4",
                                          "damaged.mp4",
                                          "plain.mp4",
                                          "fail.mp4",
                                          "early.mp4",
                                          "tracks broken.mkv",
                                          "pipe.mp4"});
    QVERIFY(write_file(
        inputs->filePath("film.heb.srt"),
        "1\r\n00:00:01,000 --> 00:00:02,000\r\n\xF9\xEC\xE5\xED \x96 \xF2\xE5\xEC\xED\r\n"));
    QVERIFY(write_file(inputs->filePath("film.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));
    const QByteArray cue = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
    const QByteArray web_page = "<html><body><h1>404 Not Found</h1></body></html>\n";
    QVERIFY(write_file(inputs->filePath("refused.srt"), cue));
    QVERIFY(write_file(inputs->filePath("damaged.srt"), web_page));
    QVERIFY(write_file(inputs->filePath("plain.en.srt"), cue));
    QVERIFY(write_file(inputs->filePath("fail.srt"), cue));
    QVERIFY(write_file(inputs->filePath("early.srt"), cue));
    QVERIFY(write_file(inputs->filePath("tracks broken.srt"), web_page));
    QCOMPARE(mkfifo(QFile::encodeName(inputs->filePath("pipe.srt")).constData(), 0600), 0);
    const QString fonts = "/opt/the program's fonts, [1]";

    BatchRunner runner(converter, fonts);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(files, outputs->path()));
    // The first run of "tracks.mkv" would sleep for a minute.
    QVERIFY(finished.wait(30'000));
    const auto report = finished.first().first().value<BatchReport>();
    QCOMPARE(report.success, 7);
    QCOMPARE(report.failures.size(), 2);
    QCOMPARE(report.failures.at(0).name, "fail.mp4");
    QCOMPARE(report.failures.at(1).name, "early.mp4");
    QCOMPARE(report.failures.at(1).detail, "Unknown encoder 'libx264'");
    QCOMPARE(report.without_subtitles.size(), 2);
    QCOMPARE(report.without_subtitles.at(0).name, "refused.mp4");
    QCOMPARE(report.without_subtitles.at(0).why,
             (SubtitlesLeftOut{SubtitleProblem::ConverterRefused,
                               "refused.srt",
                               "Unable to open refused.srt"}));
    QCOMPARE(report.without_subtitles.at(1).name, "damaged.mp4");
    QCOMPARE(report.without_subtitles.at(1).why,
             (SubtitlesLeftOut{SubtitleProblem::NotSubtitles, "damaged.srt", {}}));
    QCOMPARE(entries_of(temporary_folder), QStringList());

    QList<QByteArray> runs = converter_runs(log_path);
    runs.removeIf(is_question);
    QList<QStringList> vectors;
    for (const QByteArray &run : runs)
        vectors << QString::fromUtf8(run).split('\x1f');
    QCOMPARE(vectors.size(), 14);
    const auto filters = [&](int run) { return vectors.at(run).at(5); };
    const QString font_option = ":fontsdir=" + filter_option_value(fonts);
    const QString copy_in_temporary = ",subtitles=filename="
                                      + filter_option_value(temporary_folder + "/tavrin-");
    const auto burns_a_copy = [&](int run) {
        return filters(run).contains(copy_in_temporary) && filters(run).endsWith(font_option)
               && vectors.at(run).contains("-sn");
    };
    const QString rlm(QChar(0x200F));

    // The Hebrew file, read in its code page, as the phone's script, its line read right to left,
    // with the program's font, and the source's own subtitle tracks left out of the result.
    QVERIFY2(burns_a_copy(0), qPrintable(filters(0)));
    const QString film = QString::fromUtf8(read_all(outputs->filePath("film_nokia.mp4")));
    QVERIFY2(film.startsWith("converted:" + QDir::toNativeSeparators(files.at(0)) + '\n'
                             + filters(0) + "\n[Script Info]\n")
                 && film.contains("\nStyle: Phone,DejaVu Sans Condensed,26,")
                 && film.endsWith("\nDialogue: 0,0:00:01.00,0:00:02.00,Phone,,0,0,0,," + rlm
                                  + "שלום – עולם\n"),
             qPrintable(film));

    // The video's own Hebrew track, the second of its subtitle tracks, taken out and drawn as a
    // file beside it would be; so too where the file beside it is broken.
    for (const int first : {1, 10}) {
        QVERIFY(!filters(first).contains("subtitles="));
        const QStringList extraction = vectors.at(first + 1);
        QCOMPARE(extraction.mid(0, 10),
                 (QStringList{converter,
                              "-hide_banner",
                              "-y",
                              "-i",
                              files.at(first == 1 ? 1 : 7),
                              "-map",
                              "0:s:1",
                              "-c:s",
                              "srt",
                              "-f"}));
        QVERIFY2(burns_a_copy(first + 2), qPrintable(filters(first + 2)));
        QVERIFY(
            read_all(outputs->filePath(first == 1 ? "tracks_nokia.mp4" : "tracks broken_nokia.mp4"))
                .endsWith(",Phone,,0,0,0,,track 1\n"));
    }

    // Refused by the converter, then converted without.
    QVERIFY(burns_a_copy(4));
    QVERIFY(!filters(5).contains("subtitles=") && !vectors.at(5).contains("-sn"));
    QCOMPARE(read_all(outputs->filePath("refused_nokia.mp4")), "converted:" + files.at(2).toUtf8());

    // A film that fails once converting has begun, or before for a reason of its own, is not
    // converted again without its subtitles.
    QVERIFY(burns_a_copy(8) && burns_a_copy(9));

    // Neither the broken file, English subtitles nor a pipe touch the vector.
    for (const int run : {6, 7, 13}) {
        QVERIFY2(filters(run).startsWith("scale=") && !filters(run).contains("subtitles"),
                 qPrintable(filters(run)));
        // Today's 31 items, and the empty one after the log's last separator.
        QCOMPARE(vectors.at(run).size(), 32);
    }
}

void TestBatchRunner::converter_is_asked_ahead_and_again_once_replaced_data()
{
    QTest::addColumn<bool>("before_5_1");
    QTest::addColumn<QString>("option");
    QTest::newRow("knows -fps_mode") << false << "-fps_mode";
    QTest::newRow("predates -fps_mode") << true << "-vsync";
}

// One quick run, as soon as the runner exists, says which frame rate option every file gets; a
// batch asks again only a converter replaced since: one of another size or time.
void TestBatchRunner::converter_is_asked_ahead_and_again_once_replaced()
{
    QFETCH(bool, before_5_1);
    QFETCH(QString, option);
    const QString converter = own_converter();
    const QString log_path = inputs->filePath("log");
    Environment environment;
    environment.set("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
    if (before_5_1)
        environment.set("FAKE_FFMPEG_BEFORE_5_1", "1");
    const auto runs = [&] { return converter_runs(log_path); };
    const auto converts_with_option = [&](const QByteArray &run) {
        const QList<QByteArray> items = run.split('\x1f');
        // The option and its "cfr" before the output and the empty item after the last separator.
        return items.size() > 4 && items.at(items.size() - 4) == option.toUtf8()
               && items.at(items.size() - 3) == "cfr";
    };
    const auto modified = [&] { return QFileInfo(converter).lastModified(); };
    const auto set_modified = [&](const QDateTime &time) {
        QFile file(converter);
        return file.open(QIODevice::ReadWrite)
               && file.setFileTime(time, QFileDevice::FileModificationTime);
    };

    BatchRunner runner(converter);
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 30'000);
    QVERIFY2(is_question(runs().first()), runs().first().constData());

    QSignalSpy finished(&runner, &BatchRunner::finished);
    enum class Change { None, NewerTime, Grown };
    for (const Change change : {Change::None, Change::None, Change::NewerTime, Change::Grown}) {
        if (change == Change::NewerTime) {
            QVERIFY(set_modified(modified().addSecs(60)));
        } else if (change == Change::Grown) {
            const QDateTime before = modified();
            QFile file(converter);
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("\n") == 1);
            file.close();
            QVERIFY(set_modified(before));
        }
        const qsizetype runs_before = runs().size();
        QVERIFY(runner.start(make_files(inputs->path(), {"a.mp4", "b.mp4"}), outputs->path()));
        QVERIFY(finished.wait(30'000));
        QCOMPARE(finished.last().first().value<BatchReport>().success, 2);
        const QList<QByteArray> batch_runs = runs().mid(runs_before);
        const bool asked = change != Change::None;
        QCOMPARE(batch_runs.size(), asked ? 3 : 2);
        if (asked)
            QVERIFY2(is_question(batch_runs.first()), batch_runs.first().constData());
        for (const QByteArray &run : batch_runs.mid(asked ? 1 : 0))
            QVERIFY2(converts_with_option(run), run.constData());
    }
}

void TestBatchRunner::unanswered_question_is_asked_again_data()
{
    QTest::addColumn<bool>("stopped");
    QTest::newRow("silent past the time limit") << false;
    QTest::newRow("stopped while asked") << true;
}

// A converter that does not answer is killed and gets today's spelling, which is not remembered:
// asked again once it answers, it says it wants the old one.
void TestBatchRunner::unanswered_question_is_asked_again()
{
    QFETCH(bool, stopped);
    const QString converter = own_converter();
    const QString log_path = inputs->filePath("log");
    const QString answer_gate = inputs->filePath("answer");
    Environment environment;
    environment.set("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
    environment.set("FAKE_FFMPEG_BEFORE_5_1", "1");
    environment.set("FAKE_FFMPEG_QUESTION_GATE", "answer");

    std::atomic_bool stop{false};
    std::atomic<FrameRateOption> first{FrameRateOption::Vsync};
    const auto time_limit = stopped ? std::chrono::milliseconds(std::chrono::minutes(2))
                                    : std::chrono::milliseconds(300);
    std::unique_ptr<QThread> asking(
        QThread::create([&] { first = frame_rate_option_for(converter, stop, time_limit); }));
    asking->start();
    const auto open_gate_and_join = qScopeGuard([&] {
        stop = true;
        write_file(answer_gate, "");
        asking->wait();
    });
    QTRY_COMPARE_WITH_TIMEOUT(converter_runs(log_path).size(), 1, 30'000);
    if (stopped)
        stop = true;
    QVERIFY(asking->wait(30'000));
    QCOMPARE(first.load(), FrameRateOption::FpsMode);
    QCOMPARE(child_processes(), QList<qint64>());

    QVERIFY(write_file(answer_gate, ""));
    const std::atomic_bool no_stop{false};
    QCOMPARE(frame_rate_option_for(converter, no_stop), FrameRateOption::Vsync);
    const QList<QByteArray> runs = converter_runs(log_path);
    QCOMPARE(runs.size(), 2);
    QVERIFY2(is_question(runs.last()), runs.last().constData());
}

// The question's time limit is for a converter that is slow to answer once started; a start that
// the system holds up, scanning a program it has not seen, takes none of it.
void TestBatchRunner::time_limit_counts_from_the_converters_start()
{
    const QString share = inputs->filePath(HANGING_START);
    QVERIFY(QDir().mkpath(share));
    const QString converter = own_converter(share);
    Environment environment;
    environment.set("FAKE_FFMPEG_BEFORE_5_1", "1");
    // Long enough for the converter, once started, to answer on a loaded machine.
    const auto time_limit = std::chrono::milliseconds(std::chrono::seconds(2));

    hold_hanging_starts(true);
    std::atomic_bool stop{false};
    std::atomic<FrameRateOption> answer{FrameRateOption::FpsMode};
    QDeadlineTimer limit_over(time_limit);
    std::unique_ptr<QThread> asking(
        QThread::create([&] { answer = frame_rate_option_for(converter, stop, time_limit); }));
    asking->start();
    const auto join = qScopeGuard([&] {
        stop = true;
        hold_hanging_starts(false);
        asking->wait();
    });
    QTRY_COMPARE_WITH_TIMEOUT(hanging_starts(), 1, 30'000);
    QTRY_VERIFY(limit_over.hasExpired());
    QCOMPARE(hanging_starts(), 1);

    hold_hanging_starts(false);
    QVERIFY(asking->wait(30'000));
    QCOMPARE(answer.load(), FrameRateOption::Vsync);
}

// Whoever asks a converter while it is being asked takes that answer, and no one waits on a
// converter other than the one they ask.
void TestBatchRunner::askers_share_a_question_and_wait_on_no_other_converter()
{
    const QString first_folder = inputs->filePath("first"),
                  other_folder = inputs->filePath("other");
    QVERIFY(QDir().mkpath(first_folder) && QDir().mkpath(other_folder));
    const QString first = own_converter(first_folder), other = own_converter(other_folder);
    const QString log_path = inputs->filePath("log");
    Environment environment;
    environment.set("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
    environment.set("FAKE_FFMPEG_BEFORE_5_1", "1");
    environment.set("FAKE_FFMPEG_QUESTION_GATE", "answer");

    std::atomic_bool stop{false};
    const QStringList asked{first, first, other};
    std::array<std::atomic<FrameRateOption>, 3> answers{FrameRateOption::FpsMode,
                                                        FrameRateOption::FpsMode,
                                                        FrameRateOption::FpsMode};
    std::array<std::unique_ptr<QThread>, 3> askers;
    const auto ask = [&](int i) {
        askers.at(i).reset(QThread::create([&, i] {
            answers.at(i) = frame_rate_option_for(asked.at(i), stop, std::chrono::minutes(2));
        }));
        askers.at(i)->start();
    };
    const auto open_gates_and_join = qScopeGuard([&] {
        stop = true;
        write_file(first_folder + "/answer", "");
        write_file(other_folder + "/answer", "");
        for (const auto &asker : askers) {
            if (asker)
                asker->wait();
        }
    });
    ask(0);
    QTRY_COMPARE_WITH_TIMEOUT(converter_runs(log_path).size(), 1, 30'000);
    ask(1);
    ask(2);

    // The other converter answers while the first one still keeps everyone asking it waiting.
    QVERIFY(write_file(other_folder + "/answer", ""));
    QVERIFY(askers.at(2)->wait(30'000));
    QCOMPARE(answers.at(2).load(), FrameRateOption::Vsync);
    QVERIFY(askers.at(0)->isRunning() && askers.at(1)->isRunning());

    QVERIFY(write_file(first_folder + "/answer", ""));
    QVERIFY(askers.at(0)->wait(30'000) && askers.at(1)->wait(30'000));
    QCOMPARE(answers.at(0).load(), FrameRateOption::Vsync);
    QCOMPARE(answers.at(1).load(), FrameRateOption::Vsync);
    QCOMPARE(converter_runs(log_path).size(), 2); // the first converter asked once, the other once
}

void TestBatchRunner::a_stop_serves_only_whoever_is_stopped_data()
{
    QTest::addColumn<QString>("stopped"); // "asker" or "waiter"
    QTest::newRow("the asker: the waiter asks again") << "asker";
    QTest::newRow("the waiter: it goes at once") << "waiter";
}

// One asks a converter that keeps its answer; another waits for that question. A stop ends the
// wait of whoever it is given to, within a second, and no one else's: a waiter whose asker was
// stopped asks the converter itself and gets its own answer.
void TestBatchRunner::a_stop_serves_only_whoever_is_stopped()
{
    QFETCH(QString, stopped);
    const QString converter = own_converter();
    const QString log_path = inputs->filePath("log");
    Environment environment;
    environment.set("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
    environment.set("FAKE_FFMPEG_BEFORE_5_1", "1");
    environment.set("FAKE_FFMPEG_QUESTION_GATE", "answer");

    std::array<std::atomic_bool, 2> stops{false, false}; // the asker's, the waiter's
    std::array<std::atomic<FrameRateOption>, 2> answers{FrameRateOption::Vsync,
                                                        FrameRateOption::Vsync};
    std::array<std::unique_ptr<QThread>, 2> threads;
    const auto ask = [&](int i, const char *name) {
        threads.at(i).reset(QThread::create([&, i] {
            answers.at(i) = frame_rate_option_for(converter, stops.at(i), std::chrono::minutes(2));
        }));
        threads.at(i)->setObjectName(name);
        threads.at(i)->start();
    };
    const auto open_gate_and_join = qScopeGuard([&] {
        for (std::atomic_bool &stop : stops)
            stop = true;
        write_file(inputs->filePath("answer"), "");
        for (const auto &thread : threads) {
            if (thread)
                thread->wait();
        }
    });
    ask(0, "test asker");
    QTRY_COMPARE_WITH_TIMEOUT(converter_runs(log_path).size(), 1, 30'000);
    ask(1, "test waiter");
    QTRY_VERIFY_WITH_TIMEOUT(thread_sleeping_named("test waiter"), 30'000);

    const int stopped_one = stopped == "asker" ? 0 : 1;
    QElapsedTimer clock;
    clock.start();
    stops.at(stopped_one) = true;
    QVERIFY(threads.at(stopped_one)->wait(30'000));
    QVERIFY2(clock.elapsed() < 1'000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    QCOMPARE(answers.at(stopped_one).load(), FrameRateOption::FpsMode);
    QVERIFY(threads.at(1 - stopped_one)->isRunning());

    if (stopped == "asker")
        QTRY_COMPARE_WITH_TIMEOUT(converter_runs(log_path).size(), 2, 30'000);
    QVERIFY(write_file(inputs->filePath("answer"), ""));
    QVERIFY(threads.at(1 - stopped_one)->wait(30'000));
    QCOMPARE(answers.at(1 - stopped_one).load(), FrameRateOption::Vsync);
    QCOMPARE(converter_runs(log_path).size(), stopped == "asker" ? 2 : 1);
}

void TestBatchRunner::batch_goes_on_when_the_converter_does_not_answer_data()
{
    QTest::addColumn<bool>("before_5_1");
    QTest::addColumn<QString>("option");
    QTest::newRow("knows -fps_mode") << false << "-fps_mode";
    // As a converter that Windows users download, held by a virus scanner on its first start.
    QTest::newRow("predates -fps_mode") << true << "-vsync";
}

// A converter that never says which option it takes holds the batch up for the question's time
// limit only; its files are converted with today's spelling, or, when it does not know that, with
// the old one, which it is not asked again.
void TestBatchRunner::batch_goes_on_when_the_converter_does_not_answer()
{
    QFETCH(bool, before_5_1);
    QFETCH(QString, option);
    const QString converter = own_converter();
    const QString log_path = inputs->filePath("log");
    Environment environment;
    environment.set("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
    environment.set("FAKE_FFMPEG_QUESTION_GATE", "never");
    if (before_5_1)
        environment.set("FAKE_FFMPEG_BEFORE_5_1", "1");
    // Each run of the converter as "{input's name} {frame rate option}", or "question".
    const auto runs = [&] {
        QStringList seen;
        for (const QByteArray &run : converter_runs(log_path)) {
            const QList<QByteArray> items = run.split('\x1f');
            seen << (is_question(run)
                         ? QString("question")
                         : QFileInfo(QString::fromUtf8(items.value(3))).fileName() + ' '
                               + QString::fromUtf8(items.value(items.size() - 4)));
        }
        return seen;
    };

    BatchRunner runner(converter);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QElapsedTimer clock;
    clock.start();
    QVERIFY(runner.start(make_files(inputs->path(), {"a.mp4", "b.mp4"}), outputs->path()));
    QVERIFY(finished.wait(FRAME_RATE_QUESTION_LIMIT.count() + 60'000));
    qInfo("the batch ended %lld ms after it started", clock.elapsed());
    QCOMPARE(finished.first().first().value<BatchReport>().success, 2);
    QCOMPARE(entries_of(outputs->path()), QStringList({"a_nokia.mp4", "b_nokia.mp4"}));
    QStringList expected{"question"};
    if (before_5_1)
        expected << "a.mp4 -fps_mode";
    expected << "a.mp4 " + option << "b.mp4 " + option;
    QCOMPARE(runs(), expected);

    // Only an answer is remembered, and a spelling that converted a file.
    QVERIFY(runner.start(make_files(inputs->path(), {"c.mp4"}), outputs->path()));
    QVERIFY(finished.wait(FRAME_RATE_QUESTION_LIMIT.count() + 60'000));
    QCOMPARE(finished.last().first().value<BatchReport>().success, 1);
    if (!before_5_1)
        expected << "question";
    expected << "c.mp4 " + option;
    QCOMPARE(runs(), expected);
}

// Closing does not wait for a converter that is asked and does not answer, nor leave it running.
void TestBatchRunner::closing_while_the_converter_does_not_answer()
{
    const QString converter = own_converter();
    Environment environment;
    environment.set("FAKE_FFMPEG_QUESTION_GATE", "never");
    auto runner = std::make_unique<BatchRunner>(converter);
    QVERIFY(runner->start(make_files(inputs->path(), {"a.mp4"}), outputs->path()));
    QTRY_VERIFY_WITH_TIMEOUT(child_running_with("-version"), 30'000);

    QElapsedTimer clock;
    clock.start();
    runner.reset();
    QVERIFY2(clock.elapsed() < 1'000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
    QCOMPARE(child_processes(), QList<qint64>());
    QCOMPARE(entries_of(outputs->path()), QStringList());
}

void TestBatchRunner::closing_while_the_converter_does_not_start_data()
{
    // Whose start the system holds: the question's, the file's; or the opening of the subtitle
    // file beside the video.
    QTest::addColumn<QString>("held");
    QTest::newRow("asked its frame rate option") << "question";
    QTest::newRow("converting") << "conversion";
    QTest::newRow("reading its subtitles") << "subtitles";
}

// A converter on a network share that stopped answering does not even start: the system holds its
// start, and the thread that starts it, for good; so too a subtitle file there, in its opening.
// Closing takes the runner within a second all the same; should the start go on later, the
// converter is stopped then and its unfinished file goes.
void TestBatchRunner::closing_while_the_converter_does_not_start()
{
    QFETCH(QString, held);
    const QString share = inputs->filePath(held == "question"    ? HANGING_START
                                           : held == "subtitles" ? HANGING_READ
                                                                 : "share");
    QVERIFY(QDir().mkpath(share));
    const QString converter = own_converter(share);
    const QString name = held == "conversion" ? QString(HANGING_START) + ".mp4" : "a.mp4";
    const QString videos = held == "subtitles" ? share : inputs->path();
    QVERIFY(write_file(QDir(videos).filePath("a.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
    const QStringList files = make_files(videos, {name});
    hold_hanging_starts(true);
    const auto let_go = qScopeGuard([] { hold_hanging_starts(false); });
    auto runner = std::make_unique<BatchRunner>(converter);
    QVERIFY(runner->start(files, outputs->path()));
    QTRY_COMPARE_WITH_TIMEOUT(hanging_starts(), 1, 30'000);

    // Should the close wait for the start, this lets it go, so that the test can fail.
    std::atomic_bool closed{false};
    std::thread watchdog([&] {
        const QDeadlineTimer give_up(30'000);
        while (!closed && !give_up.hasExpired())
            QThread::msleep(10);
        hold_hanging_starts(false);
    });
    QElapsedTimer clock;
    clock.start();
    runner.reset();
    const qint64 closed_after_ms = clock.elapsed();
    closed = true;
    watchdog.join();
    QVERIFY2(closed_after_ms < 1'000, qPrintable(QString("%1 ms").arg(closed_after_ms)));

    QTRY_VERIFY_WITH_TIMEOUT(!thread_running_named("tavrin batch")
                                 && child_processes() == QList<qint64>(),
                             30'000);
    QCOMPARE(entries_of(outputs->path()), QStringList());
}

// With nothing beside the program, the converter found on the search path is the one asked: an
// FFmpeg 4 there gets the spelling it knows.
void TestBatchRunner::converter_on_the_search_path_is_the_one_asked()
{
    const QString search_folder = inputs->filePath("bin");
    QVERIFY(QDir().mkpath(search_folder));
    own_converter(search_folder);
    Environment environment;
    environment.set("PATH", QFile::encodeName(search_folder));
    environment.set("FAKE_FFMPEG_BEFORE_5_1", "1");

    BatchRunner runner(inputs->filePath("program/ffmpeg"));
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(make_files(inputs->path(), {"a.mp4"}), outputs->path()));
    QVERIFY(finished.wait(30'000));
    const auto report = finished.first().first().value<BatchReport>();
    for (const FailedFile &failure : report.failures)
        qWarning() << failure.name << failure.detail;
    QCOMPARE(report.success, 1);
}

void TestBatchRunner::one_batch_at_a_time()
{
    BatchRunner runner(FAKE_FFMPEG);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(make_files(inputs->path(), {"gate.mp4"}), outputs->path()));
    QVERIFY(!runner.start(make_files(inputs->path(), {"other.mp4"}), outputs->path()));
    QVERIFY(write_file(inputs->filePath("open-gate"), {}));
    QVERIFY(finished.wait(30'000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().first().value<BatchReport>().total, 1);

    // Idle again: the next batch starts.
    QVERIFY(runner.start(make_files(inputs->path(), {"next.mp4"}), outputs->path()));
    QVERIFY(finished.wait(30'000));
}

void TestBatchRunner::a_new_folder_takes_effect_from_the_next_file()
{
    QTemporaryDir second;
    BatchRunner runner(FAKE_FFMPEG);
    QSignalSpy started(&runner, &BatchRunner::file_started);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(make_files(inputs->path(), {"gate.mp4", "after.mp4"}), outputs->path()));
    QVERIFY(started.wait(30'000));
    runner.set_output_folder(second.path());
    QVERIFY(write_file(inputs->filePath("open-gate"), {}));
    QVERIFY(finished.wait(30'000));
    QCOMPARE(entries_of(outputs->path()), QStringList{"gate_nokia.mp4"});
    QCOMPARE(entries_of(second.path()), QStringList{"after_nokia.mp4"});
}

// Files appended while a file converts go to the end of the batch, count in its report and never
// take another input's output name; once the batch has ended, nothing more is taken.
void TestBatchRunner::appended_files_join_the_batch()
{
    QTemporaryDir elsewhere;
    BatchRunner runner(FAKE_FFMPEG);
    SignalLog log(runner);
    QSignalSpy started(&runner, &BatchRunner::file_started);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(!runner.append(make_files(inputs->path(), {"idle.mp4"})));
    QVERIFY(runner.start(make_files(inputs->path(), {"gate.mp4", "a.mp4"}), outputs->path()));
    QVERIFY(started.wait(30'000));
    QVERIFY(runner.append(make_files(elsewhere.path(), {"a.mp4"})));
    // An earlier output given as an input is converted, and no output lands on it.
    const QString earlier_output = outputs->filePath("b_nokia.mp4");
    QVERIFY(write_file(earlier_output, "earlier"));
    QVERIFY(runner.append(make_files(inputs->path(), {"b.mp4"}) << earlier_output));
    QVERIFY(write_file(inputs->filePath("open-gate"), {}));
    QVERIFY(finished.wait(30'000));

    QCOMPARE(log.lines,
             QStringList({"started 1/2 gate.mp4",
                          "total 3",
                          "progress 0.000",
                          "total 5",
                          "progress 0.000",
                          "progress 20.000",
                          "started 2/5 a.mp4",
                          "progress 40.000",
                          "started 3/5 a.mp4",
                          "progress 60.000",
                          "started 4/5 b.mp4",
                          "progress 80.000",
                          "started 5/5 b_nokia.mp4",
                          "progress 100.000",
                          "finished 5/5"}));
    QCOMPARE(read_all(outputs->filePath("a_nokia.mp4")),
             "converted:" + QFile::encodeName(inputs->filePath("a.mp4")));
    QCOMPARE(read_all(outputs->filePath("a_2_nokia.mp4")),
             "converted:" + QFile::encodeName(elsewhere.filePath("a.mp4")));
    QCOMPARE(read_all(outputs->filePath("b_2_nokia.mp4")),
             "converted:" + QFile::encodeName(inputs->filePath("b.mp4")));
    QCOMPARE(read_all(earlier_output), "earlier");
    QCOMPARE(read_all(outputs->filePath("b_nokia_nokia.mp4")),
             "converted:" + QFile::encodeName(earlier_output));

    QVERIFY(!runner.append(make_files(inputs->path(), {"late.mp4"})));
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
}

// A file appended just as the one before it ends meets the worker taking its next file: each is
// either taken and converted, or refused once the batch has begun to end, never lost between.
void TestBatchRunner::files_appended_as_each_file_ends_are_taken_or_refused()
{
    QStringList pool;
    for (int i = 2; i <= 20; ++i)
        pool << make_files(inputs->path(), {QString("clip %1.mp4").arg(i)});
    BatchRunner runner(FAKE_FFMPEG);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(make_files(inputs->path(), {"clip 1.mp4"}), outputs->path()));
    QStringList expected{"clip 1_nokia.mp4"};
    for (const QString &input : std::as_const(pool)) {
        // Watched without the event loop, so that the append comes the moment the file before it is
        // in place, while the worker takes its last look.
        const QString previous = outputs->filePath(expected.last());
        const QDeadlineTimer deadline(30'000);
        while (!QFileInfo::exists(previous) && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        if (!runner.append({input}))
            break;
        expected << QFileInfo(input).completeBaseName() + "_nokia.mp4";
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30'000);
    const auto report = finished.first().first().value<BatchReport>();
    QCOMPARE(report.total, expected.size());
    QCOMPARE(report.success, expected.size());
    QStringList made = entries_of(outputs->path());
    made.sort();
    expected.sort();
    QCOMPARE(made, expected);
}

// The converter would sleep for a minute: destroying the runner must kill it, remove its
// unfinished output and return well within a second, without a report.
void TestBatchRunner::destroying_it_stops_the_converter_at_once()
{
    auto runner = std::make_unique<BatchRunner>(FAKE_FFMPEG);
    QSignalSpy finished(runner.get(), &BatchRunner::finished);
    QVERIFY(runner->start(make_files(inputs->path(), {"sleep.mp4", "never.mp4"}), outputs->path()));
    QTRY_VERIFY(child_running_with("sleep.mp4"));

    QElapsedTimer clock;
    clock.start();
    runner.reset();
    QVERIFY2(clock.elapsed() < 1'000, qPrintable(QString("%1 ms").arg(clock.elapsed())));

    QCOMPARE(child_processes(), QList<qint64>());
    QCOMPARE(entries_of(outputs->path()), QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
}

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "test_batch_runner.moc"
