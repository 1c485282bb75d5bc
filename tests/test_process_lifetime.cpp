#include "conversion/batch.h"
#include "conversion/stale_files.h"
#include "platform/process_status.h"
#include "processes.h"
#include "test_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs one batch in this process and waits for its end.
bool run_batch(const QStringList &inputs, const QString &output_folder)
{
    BatchRunner runner(FAKE_FFMPEG);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    return runner.start(inputs, output_folder) && finished.wait(60'000);
}

} // namespace

class TestProcessLifetime : public QObject
{
    Q_OBJECT
private slots:
    void names_carry_this_process();
    void process_running_data();
    void process_running();
    void sweep_data();
    void sweep();
    void killed_program_takes_its_converter_and_leaves_nothing();
};

void TestProcessLifetime::names_carry_this_process()
{
    for (const OwnedFileShape &shape :
         {temporary_output_shape(), download_part_shape("/a/ffmpeg")}) {
        const QString name = owned_file_name(shape, "k3x9Q");
        QVERIFY2(name.startsWith(shape.prefix) && name.endsWith(shape.suffix), qPrintable(name));
        QCOMPARE(owner_of(name, shape), QCoreApplication::applicationPid());
    }
}

void TestProcessLifetime::process_running_data()
{
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<bool>("running");
    QTest::newRow("this process") << QCoreApplication::applicationPid() << true;
    QTest::newRow("one that has ended") << pid_of_ended_process(FAKE_FFMPEG) << false;
#ifndef Q_OS_WIN
    // Not this user's to signal, unless the tests run as root: it runs either way.
    QTest::newRow("the first process") << qint64(1) << true;
#endif
    // To kill() these would mean a process group or every process.
    QTest::newRow("zero") << qint64(0) << false;
    QTest::newRow("negative") << qint64(-1) << false;
    QTest::newRow("beyond any id") << (qint64(1) << 40) << false;
}

void TestProcessLifetime::process_running()
{
    QFETCH(qint64, pid);
    QFETCH(bool, running);
    QCOMPARE(::process_running(pid), running);
}

void TestProcessLifetime::sweep_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("removed");

    QTest::newRow("output of a dead process") << "output"
                                              << ".tavrin-200-k3x9.mp4"
                                              << "file" << true;
    QTest::newRow("output of a live process") << "output"
                                              << ".tavrin-100-k3x9.mp4"
                                              << "file" << false;
    QTest::newRow("download of a dead process") << "download"
                                                << "ffmpeg.200-AbCdEf.part"
                                                << "file" << true;
    QTest::newRow("download of a live process") << "download"
                                                << "ffmpeg.100-AbCdEf.part"
                                                << "file" << false;

    QTest::newRow("a folder") << "output"
                              << ".tavrin-200-k3x9.mp4"
                              << "folder" << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a link to a file") << "output"
                                      << ".tavrin-200-k3x9.mp4"
                                      << "link" << false;
    QTest::newRow("a dangling link") << "output"
                                     << ".tavrin-200-k3x9.mp4"
                                     << "dangling link" << false;
#endif
    QTest::newRow("one folder down") << "output"
                                     << "sub/.tavrin-200-k3x9.mp4"
                                     << "file" << false;

    const QStringList look_alikes{".tavrin-k3x9.mp4",
                                  ".tavrin-200.mp4",
                                  ".tavrin-200-.mp4",
                                  ".tavrin--200-k3x9.mp4",
                                  ".tavrin-+200-k3x9.mp4",
                                  ".tavrin-0-k3x9.mp4",
                                  ".tavrin-0200-k3x9.mp4",
                                  ".tavrin-99999999999-k3x9.mp4",
                                  ".tavrin-200-k3_x9.mp4",
                                  ".tavrin-200-k3x9-2.mp4",
                                  ".tavrin-200-k3x9.mp4.part",
                                  ".Tavrin-200-k3x9.mp4",
                                  ".tavrin-200-k3x9.MP4",
                                  "tavrin-200-k3x9.mp4",
                                  "ffmpeg.200-AbCdEf.part"};
    for (const QString &name : look_alikes)
        QTest::addRow("output look-alike %s", qPrintable(name))
            << "output" << name << "file" << false;
    for (const char *name : {"ffmpeg", "ffmpeg.exe.200-AbCdEf.part", "ffmpeg.200-AbCdEf"})
        QTest::addRow("download look-alike %s", name) << "download" << name << "file" << false;
}

// Only process 100 runs. Whatever is not removed stays exactly as it was, a link's target too.
void TestProcessLifetime::sweep()
{
    QFETCH(QString, shape);
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(bool, removed);
    QTemporaryDir folder, elsewhere;
    const QString path = folder.filePath(entry);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString link_target = elsewhere.filePath("clip.mp4");
    QVERIFY(write_file(link_target, "earlier result"));
    if (kind == "file")
        QVERIFY(write_file(path, "partial"));
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    if (kind == "link")
        QVERIFY(QFile::link(link_target, path));
    if (kind == "dangling link")
        QVERIFY(QFile::link(elsewhere.filePath("gone.mp4"), path));
    const QStringList before = entries_of(folder.path());

    const int count = remove_stale_files(folder.path(),
                                         shape == "output"
                                             ? temporary_output_shape()
                                             : download_part_shape(folder.filePath("ffmpeg")),
                                         [](qint64 pid) { return pid == 100; });

    QCOMPARE(count, removed ? 1 : 0);
    QCOMPARE(entries_of(folder.path()), removed ? QStringList() : before);
    QCOMPARE(read_all(link_target), "earlier result");
    if (kind == "file" && !removed)
        QCOMPARE(read_all(path), "partial");
}

// The program is killed in the middle of a batch, as by "kill -9" or "End task": its converter,
// which would sleep a minute, goes with it. Its unfinished output stays only until a batch of
// another program into that folder; while it lived, such a batch left it alone.
void TestProcessLifetime::killed_program_takes_its_converter_and_leaves_nothing()
{
#ifndef Q_OS_LINUX
    QSKIP("watches processes through /proc");
#else
    QTemporaryDir inputs, outputs;
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(BATCH_DRIVER,
                  QStringList{FAKE_FFMPEG, outputs.path()}
                      + make_files(inputs.path(), {"sleep.mp4"}));
    QVERIFY(program.waitForStarted());
    QVERIFY(program.waitForReadyRead(60'000));
    QCOMPARE(program.readLine(), "started sleep.mp4\n");

    // The hidden file is there before the converter has written to it: wait for what it writes.
    const auto written_output = [&] {
        const QStringList entries = entries_of(outputs.path());
        return entries.size() == 1 && read_all(outputs.filePath(entries.constFirst())) == "partial"
                   ? entries.constFirst()
                   : QString();
    };
    qint64 converter = 0;
    QTRY_VERIFY_WITH_TIMEOUT((converter = child_processes(program.processId()).value(0)) != 0
                                 && !written_output().isEmpty(),
                             30'000);
    const QString unfinished = written_output();
    QCOMPARE(owner_of(unfinished, temporary_output_shape()), program.processId());

    QVERIFY(run_batch(make_files(inputs.path(), {"first.mp4"}), outputs.path()));
    QCOMPARE(entries_of(outputs.path()), QStringList({unfinished, "first_nokia.mp4"}));

    QElapsedTimer clock;
    clock.start();
    program.kill();
    QVERIFY(program.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!process_alive(converter), 1000);
    qInfo("the converter was gone %lld ms after the kill", clock.elapsed());
    QCOMPARE(read_all(outputs.filePath(unfinished)), "partial");

    QVERIFY(run_batch(make_files(inputs.path(), {"second.mp4"}), outputs.path()));
    QCOMPARE(entries_of(outputs.path()), QStringList({"first_nokia.mp4", "second_nokia.mp4"}));
#endif
}

QTEST_GUILESS_MAIN(TestProcessLifetime)
#include "test_process_lifetime.moc"
