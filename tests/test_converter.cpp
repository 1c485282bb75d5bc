/*
 * Runs run_conversion against a fake converter program and checks the outcome it returns, the
 * files it leaves and the warnings it logs. Before each case, and each data row, init makes fresh
 * input, output and log folders and names the log in the environment. The fake converter records
 * its arguments there, and logged_vectors reads them back as one list per run. Input names such as
 * fail.mp4 or sleep.mp4 pick how the fake behaves, so a name used here has to be one it knows when
 * special behaviour is wanted.
 */
#include "conversion/converter.h"
#include "conversion/profile.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <unistd.h>

namespace {

// Each run is a record ended by 0x1e, and each argument in it is ended by 0x1f. So
// "a\x1f\x1fb\x1f\x1e" gives one vector of three items: "a", an empty one and "b". Arguments may
// therefore hold spaces, quotes or newlines without upsetting the count.
QList<QStringList> logged_vectors(const QString &log_path)
{
    QList<QStringList> vectors;
    for (const QByteArray &record : read_all(log_path).split('\x1e')) {
        // The split leaves an empty piece after the final 0x1e, which is not a run.
        if (record.isEmpty())
            continue;
        QStringList vector;
        for (const QByteArray &item : record.split('\x1f'))
            vector << QString::fromUtf8(item);
        // The last argument is followed by a separator too, so the split always ends in one extra
        // empty item.
        vector.removeLast();
        vectors << vector;
    }
    return vectors;
}

// The warning logged for an input that was not converted: its path, quoted, then why.
QRegularExpression logged_failure(const QString &input, const QString &why)
{
    // The path is escaped because names may hold characters special to a pattern. Only the start
    // is anchored, so a reason may stop early: "exited with status " matches whatever number
    // follows.
    return QRegularExpression('^' + QRegularExpression::escape('"' + input + "\" " + why));
}

} // namespace

class TestConverter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void outcomes_data();
    void outcomes();
    void crash_of_the_leveller_data();
    void crash_of_the_leveller();
    void arguments_reach_the_converter_unchanged();
    void converter_gets_an_empty_standard_input();
    void unstartable_converters_data();
    void unstartable_converters();
    void abort_kills_the_converter();

private:
    QString input(const QString &name, const QByteArray &content = "video")
    {
        const QString path = in_dir->filePath(name);
        write_file(path, content);
        return path;
    }
    // Hidden and system entries are listed as well, so a temporary file with a leading dot is
    // still noticed.
    QStringList leftovers() const
    {
        return QDir(out_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Assigning new folders in init destroys the previous case's ones, and QTemporaryDir deletes
    // its folder with its content.
    std::unique_ptr<QTemporaryDir> in_dir, out_dir, log_dir;
    QString log_path;
    // Passed wherever a conversion should run to its end.
    const std::atomic_bool no_abort{false};
};

void TestConverter::init()
{
    in_dir = std::make_unique<QTemporaryDir>();
    out_dir = std::make_unique<QTemporaryDir>();
    log_dir = std::make_unique<QTemporaryDir>();
    log_path = log_dir->filePath("log");
    qputenv("FAKE_FFMPEG_LOG", QFile::encodeName(log_path));
}

void TestConverter::outcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("input_exists");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("warning"); // logged, after the input's path; none when empty
    QTest::newRow("converted") << "clip.mp4" << true << int(ConversionOutcome::Converted)
                               << QString();
    QTest::newRow("floods both streams")
        << "flood.mp4" << true << int(ConversionOutcome::Converted) << QString();
    QTest::newRow("exit status 1") << "fail.mp4" << true << int(ConversionOutcome::ConverterFailed)
                                   << "not converted: the converter exited with status 1 - ";
    QTest::newRow("killed by a signal")
        << "crash.mp4" << true << int(ConversionOutcome::ConverterCrashed)
        << "not converted: the converter crashed: ";
    QTest::newRow("input deleted after the pick")
        << "gone.mp4" << false << int(ConversionOutcome::ConverterFailed)
        << "not converted: the converter exited with status ";
}

// An earlier result of the same name must survive every failure untouched, and no temporary file
// may stay behind whatever happens.
void TestConverter::outcomes()
{
    QFETCH(QString, name);
    QFETCH(bool, input_exists);
    QFETCH(int, outcome);
    QFETCH(QString, warning);
    // For the deleted input only the path is built, and no file is ever written there.
    const QString source = input_exists ? input(name) : in_dir->filePath(name);
    const QString output = out_dir->filePath("clip_nokia.mp4");
    QVERIFY(write_file(output, "earlier result"));
    // A file that failed is named in the log, with why.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, logged_failure(source, warning));

    QCOMPARE(int(run_conversion(FAKE_FFMPEG, source, output, no_abort).outcome), outcome);

    const bool converted = outcome == int(ConversionOutcome::Converted);
    // The fake's output names the input it was given, so this also shows that the new content
    // replaced the earlier result.
    QCOMPARE(read_all(output),
             converted ? "converted:" + QFile::encodeName(source) : QByteArray("earlier result"));
    QCOMPARE(leftovers(), QStringList{"clip_nokia.mp4"});
}

// A converter whose leveller crashes on the sound still converts the file, at the sound's own
// loudness with its peaks held; one that crashes whatever it is told is not run a third time.
void TestConverter::crash_of_the_leveller_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("outcome");
    QTest::newRow("on the sound") << "shortsound.mp4" << int(ConversionOutcome::Converted);
    QTest::newRow("whatever it is told") << "crash.mp4" << int(ConversionOutcome::ConverterCrashed);
}

void TestConverter::crash_of_the_leveller()
{
    QFETCH(QString, name);
    QFETCH(int, outcome);
    const QString source = input(name);
    const QString output = out_dir->filePath("clip_nokia.mp4");

    QCOMPARE(int(run_conversion(FAKE_FFMPEG, source, output, no_abort).outcome), outcome);

    const QList<QStringList> vectors = logged_vectors(log_path);
    // Both rows run twice: the first attempt crashes with dynaudnorm in its filters, and the
    // second goes without it. A third record would mean the crash was retried again.
    QCOMPARE(vectors.size(), 2);
    const auto sound_filters = [](const QStringList &vector) {
        // The filters are the item right after "-af". Without that option indexOf gives -1 and
        // item 0 is returned, which the alimiter check below would not accept.
        return vector.at(vector.indexOf("-af") + 1);
    };
    QVERIFY(sound_filters(vectors.at(0)).contains("dynaudnorm"));
    QVERIFY(!sound_filters(vectors.at(1)).contains("dynaudnorm"));
    QVERIFY(sound_filters(vectors.at(1)).contains("alimiter"));
    QCOMPARE(leftovers().contains("clip_nokia.mp4"), outcome == int(ConversionOutcome::Converted));
}

void TestConverter::arguments_reach_the_converter_unchanged()
{
    // The first name would run a command if a shell ever parsed it; the second looks like an
    // ffmpeg protocol unless a folder precedes it.
    const QStringList names{"-rf $(touch pwned); 'q\" שלום 🎬.mp4", "pipe:1.mp4"};
    for (const QString &name : names)
        input(name);
    const QString saved_cwd = QDir::currentPath();
    QDir::setCurrent(in_dir->path());
    // A failed check returns from the function at once, so the working folder is put back by a
    // guard.
    auto restore = qScopeGuard([&] { QDir::setCurrent(saved_cwd); });

    for (const QString &name : names) {
        // Relative on purpose: the converter must still get an absolute path.
        const QString output = out_dir->filePath(QString(name).replace(".mp4", "_nokia.mp4"));
        QCOMPARE(run_conversion(FAKE_FFMPEG, name, output, no_abort).outcome,
                 ConversionOutcome::Converted);
        QVERIFY(QFile::exists(output));
    }

    const QList<QStringList> vectors = logged_vectors(log_path);
    QCOMPARE(vectors.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QStringList &vector = vectors.at(i);
        const QString absolute_input = in_dir->filePath(names.at(i));
        QCOMPARE(vector.size(), 31);
        // The first 30 items must equal the profile built with the absolute input path. The 31st,
        // the output, is left out here and checked below only for its folder and extension.
        QCOMPARE(vector.mid(0, 30),
                 CONVERSION_PROFILE(FAKE_FFMPEG, absolute_input, {}, FrameRateOption::FpsMode)
                     .mid(0, 30));
        QVERIFY2(vector.last().startsWith(out_dir->path() + '/'), qPrintable(vector.last()));
        QVERIFY(vector.last().endsWith(".mp4"));
    }
    // The working folder was in_dir, so a command run from the first name would have left its file
    // here.
    QVERIFY(!QFile::exists(in_dir->filePath("pwned")));
}

// With the program's own input left open and silent, a converter that reads it would hang.
void TestConverter::converter_gets_an_empty_standard_input()
{
    int pipe_ends[2];
    QCOMPARE(pipe(pipe_ends), 0);
    const int saved_stdin = dup(STDIN_FILENO);
    // The write end stays open and nothing is written, so a read from this pipe blocks instead of
    // reaching the end of input.
    dup2(pipe_ends[0], STDIN_FILENO);
    auto restore = qScopeGuard([&] {
        dup2(saved_stdin, STDIN_FILENO);
        close(saved_stdin);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
    });
    QCOMPARE(run_conversion(FAKE_FFMPEG,
                            input("stdin.mp4"),
                            out_dir->filePath("stdin_nokia.mp4"),
                            no_abort)
                 .outcome,
             ConversionOutcome::Converted);
}

void TestConverter::unstartable_converters_data()
{
    QTest::addColumn<QString>("tool_kind");
    QTest::addColumn<QString>("warning");
    QTest::newRow("none found") << "empty"
                                << "not converted: no converter beside the program or on the "
                                   "search path";
    QTest::newRow("missing file") << "missing"
                                  << "not converted: cannot start ";
    QTest::newRow("a folder") << "folder"
                              << "not converted: cannot start ";
    QTest::newRow("not executable") << "plain"
                                    << "not converted: cannot start ";
}

void TestConverter::unstartable_converters()
{
    QFETCH(QString, tool_kind);
    QFETCH(QString, warning);
    QString tool;
    if (tool_kind == "missing")
        tool = log_dir->filePath("ffmpeg");
    if (tool_kind == "folder") {
        tool = log_dir->filePath("ffmpeg");
        QVERIFY(QDir().mkdir(tool));
    }
    if (tool_kind == "plain") {
        tool = log_dir->filePath("ffmpeg");
        QVERIFY(write_file(tool, "#!/bin/sh\nexit 0\n"));
    }
    const QString output = out_dir->filePath("clip_nokia.mp4");
    const QString source = input("clip.mp4");
    const auto convert = [&] {
        // An expected message is used up by one match, and the case fails if it never comes, so it
        // is registered anew for each conversion.
        QTest::ignoreMessage(QtWarningMsg, logged_failure(source, warning));
        return run_conversion(tool, source, output, no_abort).outcome;
    };
    // This run precedes the count below, so descriptors opened once and then kept are already part
    // of the baseline.
    QCOMPARE(convert(), ConversionOutcome::NotStarted);
    QVERIFY(leftovers().isEmpty());

    // A batch tries such a converter once for every file: nothing may be left open each time.
    const qsizetype descriptors = entries_of("/proc/self/fd").size();
    for (int file = 0; file < 10; ++file)
        QCOMPARE(convert(), ConversionOutcome::NotStarted);
    QCOMPARE(entries_of("/proc/self/fd").size(), descriptors);
}

void TestConverter::abort_kills_the_converter()
{
    std::atomic_bool abort{false};
    const QString output = out_dir->filePath("sleep_nokia.mp4");
    QElapsedTimer clock;
    std::atomic<qint64> aborted_at_ms{0};
    clock.start();
    // The log appears once the fake converter is running, so the abort hits a live process rather
    // than one not yet started. init's fresh folder rules out a log from an earlier case.
    std::thread stopper([&] {
        while (!QFile::exists(log_path))
            std::this_thread::yield();
        // The time is taken before the flag is set, so the measured span covers the whole reaction
        // to it.
        aborted_at_ms = clock.elapsed();
        abort = true;
    });
    const ConversionOutcome outcome = run_conversion(FAKE_FFMPEG, input("sleep.mp4"), output, abort)
                                          .outcome;
    // Read before the join, so waiting for the thread does not count. The join must still come
    // before the checks, since a failed one returns and would destroy a joinable thread.
    const qint64 returned_at_ms = clock.elapsed();
    stopper.join();
    QCOMPARE(outcome, ConversionOutcome::Aborted);
    // The converter sleeps for a minute; only a prompt kill ends it this early.
    QVERIFY2(returned_at_ms - aborted_at_ms < 2'000,
             qPrintable(QString("%1 ms after the abort").arg(returned_at_ms - aborted_at_ms)));
    QVERIFY(leftovers().isEmpty());
}

// Needs no display, as it creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestConverter)
#include "test_converter.moc"
