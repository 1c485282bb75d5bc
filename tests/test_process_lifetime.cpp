#include "conversion/batch.h"
#include "conversion/stale_files.h"
#include "platform/process_status.h"
#include "processes.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include "shifted_clock.h"
#endif

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Runs one batch in this process and waits for its end.
bool run_batch(const QStringList &inputs, const QString &output_folder)
{
    BatchRunner runner(FAKE_FFMPEG);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    return runner.start(inputs, output_folder) && finished.wait(60'000);
}

bool set_written(const QString &path, const QDateTime &when)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
           && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The only entry of the folder once the converter has written to it, or nothing before: the hidden
// file is there before the converter writes.
QString written_output(const QString &folder)
{
    const QStringList entries = entries_of(folder);
    return entries.size() == 1 && read_all(QDir(folder).filePath(entries.constFirst())) == "partial"
               ? entries.constFirst()
               : QString();
}

#ifdef Q_OS_LINUX
// Run by sh with the host name as $0 and, unless empty, a file holding the machine id as $1, then
// the program and its arguments: the machine id files are that file from then on.
constexpr const char *BECOME_ANOTHER_COMPUTER = R"(hostname "$0" || exit 1
if [ -n "$1" ]; then
    for id in /etc/machine-id /var/lib/dbus/machine-id; do
        [ ! -e "$id" ] || mount --bind "$1" "$id" || exit 1
    done
fi
shift
exec "$@")";

// What unshare needs to give a program a host name and a machine id of its own, or nothing where
// the system lets it have none: root makes new UTS and mount namespaces, anyone else inside a user
// namespace of their own.
QStringList own_computer_arguments()
{
    QTemporaryDir folder;
    const QString id = folder.filePath("machine-id");
    write_file(id, "0123456789abcdef0123456789abcdef\n");
    for (const QStringList &arguments :
         {QStringList{"--uts", "--mount"},
          QStringList{"--user", "--map-root-user", "--uts", "--mount"}}) {
        QProcess probe;
        probe.start("unshare",
                    arguments
                        + QStringList{"sh",
                                      "-c",
                                      BECOME_ANOTHER_COMPUTER,
                                      "tavrin-probe",
                                      id,
                                      "true"});
        if (probe.waitForFinished(60'000) && probe.exitStatus() == QProcess::NormalExit
            && probe.exitCode() == 0)
            return arguments;
    }
    return {};
}
#endif

} // namespace

class TestProcessLifetime : public QObject
{
    Q_OBJECT
private slots:
    void names_carry_this_process();
    void computer_tokens_data();
    void computer_tokens();
    void machine_ids_tell_computers_of_one_host_name_apart();
    void process_running_data();
    void process_running();
    void another_users_process_runs();
    void sweep_data();
    void sweep();
    void sweep_by_the_folders_clock_data();
    void sweep_by_the_folders_clock();
    void killed_program_takes_its_converter_and_leaves_nothing();
    void computers_sharing_a_folder_data();
    void computers_sharing_a_folder();
};

void TestProcessLifetime::names_carry_this_process()
{
    for (const OwnedFileShape &shape :
         {temporary_output_shape(), download_part_shape("/a/ffmpeg")}) {
        const QString name = owned_file_name(shape, this_process(), "k3x9Q");
        QVERIFY2(name.startsWith(shape.prefix) && name.endsWith(shape.suffix), qPrintable(name));
        const std::optional<FileOwner> owner = owner_of(name, shape);
        QVERIFY(owner);
        QCOMPARE(owner->computer,
                 computer_token(QSysInfo::machineHostName(), QSysInfo::machineUniqueId()));
        QCOMPARE(owner->pid, QCoreApplication::applicationPid());
    }
}

// The same on every computer and in every version, or the files a computer left behind would look
// like another's: hence the digests spelt out.
void TestProcessLifetime::computer_tokens_data()
{
    QTest::addColumn<QString>("host_name");
    QTest::addColumn<QString>("token");
    QTest::newRow("a plain name") << "kitchen-pc"
                                  << "kitchen-pc";
    QTest::newRow("in capitals") << "KITCHEN-PC"
                                 << "kitchen-pc";
    QTest::newRow("digits only") << "2024"
                                 << "2024";
    QTest::newRow("a full name") << "nas.local"
                                 << "nas-local-5e0ec1d0";
    QTest::newRow("as a full name is written") << "nas-local"
                                               << "nas-local";
    QTest::newRow("dot") << "pc.a"
                         << "pc-a-e4502f74";
    QTest::newRow("underscore") << "pc_a"
                                << "pc-a-75de7081";
    QTest::newRow("hyphens at the ends") << "-pc-"
                                         << "pc-9f87a608";
    QTest::newRow("a hyphen at the end") << "pc-1-"
                                         << "pc-1-ed8e0ec3";
    QTest::newRow("spaces and brackets") << "DESKTOP_7 (Dana)"
                                         << "desktop-7-dana-4f361bf7";
    QTest::newRow("Hebrew") << "מחשב-הבית"
                            << "ef7da675";
    QTest::newRow("empty") << ""
                           << "e3b0c442";
    QTest::newRow("long") << "living-room-media-centre-upstairs"
                          << "living-room-media-centr-d011c7a0";
    QTest::newRow("long, the same start") << "living-room-media-centre-downstairs"
                                          << "living-room-media-centr-fe751b93";
}

void TestProcessLifetime::computer_tokens()
{
    QFETCH(QString, host_name);
    QFETCH(QString, token);
    QCOMPARE(computer_token(host_name), token);
    QVERIFY(token.size() <= 32);
    static const QRegularExpression any_file_system(u"^[a-z0-9]+(-[a-z0-9]+)*$"_s);
    QVERIFY(any_file_system.match(token).hasMatch());

    // And back out of the names they go into.
    for (const OwnedFileShape &shape :
         {temporary_output_shape(), download_part_shape("/a/ffmpeg.exe")}) {
        const std::optional<FileOwner> owner
            = owner_of(owned_file_name(shape, {token, 4242}, "k3x9"), shape);
        QVERIFY(owner);
        QCOMPARE(owner->computer, token);
        QCOMPARE(owner->pid, qint64(4242));
    }
}

// Pinned like the host names' tokens: a computer's token must not change from one version to the
// next. The id's own digest, which anyone who reads the folder can match against ids they know,
// is not in it.
void TestProcessLifetime::machine_ids_tell_computers_of_one_host_name_apart()
{
    const QByteArray machine_id = "0123456789abcdef0123456789abcdef";
    for (const QByteArray &id : {machine_id, QByteArray(machine_id + '\n'), QByteArray()}) {
        const QString plain_digest = QString::fromLatin1(
            QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(8));
        QVERIFY2(!computer_token("raspberrypi", id).contains(plain_digest),
                 qPrintable(plain_digest));
    }
    const QString token = computer_token("raspberrypi", machine_id);
    QCOMPARE(token, QString("raspberrypi-e5d2a2b9"));
    QVERIFY(computer_token("raspberrypi", "fedcba9876543210fedcba9876543210") != token);
    QCOMPARE(computer_token("DESKTOP_7 (Dana)", {}), QString("desktop-7-dana-4f361bf7-5a5f48e0"));
    const std::optional<FileOwner> owner = owner_of(owned_file_name(temporary_output_shape(),
                                                                    {token, 4242},
                                                                    "k3x9"),
                                                    temporary_output_shape());
    QVERIFY(owner);
    QCOMPARE(owner->computer, token);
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

// A process of another user refuses the signal that asks after it, and runs all the same. No
// process refuses root, as whom the tests often run: then a child that has become another user
// asks after this process.
void TestProcessLifetime::another_users_process_runs()
{
#ifndef Q_OS_UNIX
    QSKIP("asks through a signal, as POSIX systems do");
#else
    if (geteuid() != 0) {
        if (QFileInfo("/proc/1").ownerId() == geteuid())
            QSKIP("neither root nor beside a process of another user");
        QVERIFY(::process_running(1));
        return;
    }
    const passwd *nobody = getpwnam("nobody");
    if (!nobody)
        QSKIP("no user 'nobody' to become");
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // Not applicationPid(): declared const, its call may move past the fork into the child.
    const pid_t asked = getpid();
    const pid_t asker = fork();
    QVERIFY(asker != -1);
    if (asker == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(2);
        _exit(::process_running(asked) ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(asker, &status, 0), asker);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        QSKIP("cannot become the user 'nobody'");
    QCOMPARE(WEXITSTATUS(status), 0);
#endif
}

void TestProcessLifetime::sweep_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("removed");

    // Names without a computer, as programs made them before names said which: the process may
    // be another computer's, so only a file unwritten for two days, of no process here, goes.
    QTest::newRow("output of a dead process, written lately") << "output"
                                                              << ".tavrin-200-k3x9.mp4"
                                                              << "file"
                                                              << "lately" << false;
    QTest::newRow("output of a dead process, written long ago") << "output"
                                                                << ".tavrin-200-k3x9.mp4"
                                                                << "file"
                                                                << "long ago" << true;
    QTest::newRow("output of a live process") << "output"
                                              << ".tavrin-100-k3x9.mp4"
                                              << "file"
                                              << "lately" << false;
    QTest::newRow("output of a live process, written long ago") << "output"
                                                                << ".tavrin-100-k3x9.mp4"
                                                                << "file"
                                                                << "long ago" << false;
    QTest::newRow("download of a dead process, written lately") << "download"
                                                                << "ffmpeg.200-AbCdEf.part"
                                                                << "file"
                                                                << "lately" << false;
    QTest::newRow("download of a dead process, written long ago") << "download"
                                                                  << "ffmpeg.200-AbCdEf.part"
                                                                  << "file"
                                                                  << "long ago" << true;
    QTest::newRow("download of a live process") << "download"
                                                << "ffmpeg.100-AbCdEf.part"
                                                << "file"
                                                << "lately" << false;

    // This computer's, by the process; another computer's, whose process ids mean nothing here, by
    // when it was last written to, as the folder's clock tells.
    QTest::newRow("this computer's output, dead process") << "output"
                                                          << ".tavrin-this-pc-3f2a9c1e-200-k3x9.mp4"
                                                          << "file"
                                                          << "lately" << true;
    QTest::newRow("this computer's output, live process, written long ago")
        << "output"
        << ".tavrin-this-pc-3f2a9c1e-100-k3x9.mp4"
        << "file"
        << "long ago" << false;
    QTest::newRow("another computer's output, written lately")
        << "output"
        << ".tavrin-other-pc-77aa00bb-200-k3x9.mp4"
        << "file"
        << "lately" << false;
    QTest::newRow("another computer's output, written 30 hours ago")
        << "output"
        << ".tavrin-other-pc-77aa00bb-200-k3x9.mp4"
        << "file"
        << "30 hours ago" << false;
    QTest::newRow("another computer's output, written 49 hours ago")
        << "output"
        << ".tavrin-other-pc-77aa00bb-200-k3x9.mp4"
        << "file"
        << "49 hours ago" << true;
    QTest::newRow("another computer's output, written long ago")
        << "output"
        << ".tavrin-other-pc-77aa00bb-100-k3x9.mp4"
        << "file"
        << "long ago" << true;
    QTest::newRow("another computer's output, the folder's clock unknown")
        << "output"
        << ".tavrin-other-pc-77aa00bb-100-k3x9.mp4"
        << "file"
        << "long ago, the folder's clock unknown" << false;
    // A clone, or another computer left with a default name.
    QTest::newRow("this host name on another machine, dead process, written lately")
        << "output"
        << ".tavrin-this-pc-77aa00bb-200-k3x9.mp4"
        << "file"
        << "lately" << false;
    QTest::newRow("this host name on another machine, dead process, written long ago")
        << "output"
        << ".tavrin-this-pc-77aa00bb-200-k3x9.mp4"
        << "file"
        << "long ago" << true;
    QTest::newRow("a computer named like this one and more")
        << "output"
        << ".tavrin-this-pc-3f2a9c1e-2-200-k3x9.mp4"
        << "file"
        << "lately" << false;
    QTest::newRow("a name of before machine ids, this host name, written lately")
        << "output"
        << ".tavrin-this-pc-200-k3x9.mp4"
        << "file"
        << "lately" << false;
    QTest::newRow("this computer's download, dead process")
        << "download"
        << "ffmpeg.this-pc-3f2a9c1e-200-AbCdEf.part"
        << "file"
        << "lately" << true;
    QTest::newRow("another computer's download, written lately")
        << "download"
        << "ffmpeg.other-pc-77aa00bb-200-AbCdEf.part"
        << "file"
        << "lately" << false;
    QTest::newRow("another computer's download, written long ago")
        << "download"
        << "ffmpeg.other-pc-77aa00bb-100-AbCdEf.part"
        << "file"
        << "long ago" << true;

    QTest::newRow("a folder") << "output"
                              << ".tavrin-200-k3x9.mp4"
                              << "folder"
                              << "lately" << false;
#ifdef Q_OS_UNIX
    QTest::newRow("a link to a file") << "output"
                                      << ".tavrin-200-k3x9.mp4"
                                      << "link"
                                      << "lately" << false;
    QTest::newRow("a dangling link") << "output"
                                     << ".tavrin-200-k3x9.mp4"
                                     << "dangling link"
                                     << "lately" << false;
#endif
    QTest::newRow("one folder down") << "output"
                                     << "sub/.tavrin-200-k3x9.mp4"
                                     << "file"
                                     << "lately" << false;

    // Written long ago by a process that has ended, so that only the name keeps them.
    const QStringList look_alikes{".tavrin-k3x9.mp4",
                                  ".tavrin-200.mp4",
                                  ".tavrin-200-.mp4",
                                  ".tavrin--200-k3x9.mp4",
                                  ".tavrin-+200-k3x9.mp4",
                                  ".tavrin-0-k3x9.mp4",
                                  ".tavrin-0200-k3x9.mp4",
                                  ".tavrin-99999999999-k3x9.mp4",
                                  ".tavrin-2147483648-k3x9.mp4",
                                  ".tavrin-other-pc-2147483648-k3x9.mp4",
                                  ".tavrin-200-k3_x9.mp4",
                                  ".tavrin-200-k3x9-2.mp4",
                                  ".tavrin-200-k3x9.mp4.part",
                                  ".Tavrin-200-k3x9.mp4",
                                  ".tavrin-200-k3x9.MP4",
                                  "tavrin-200-k3x9.mp4",
                                  "ffmpeg.200-AbCdEf.part",
                                  ".tavrin-Other-pc-200-k3x9.mp4",
                                  ".tavrin-other_pc-200-k3x9.mp4",
                                  ".tavrin-other.pc-200-k3x9.mp4",
                                  ".tavrin-other--pc-200-k3x9.mp4",
                                  ".tavrin--other-pc-200-k3x9.mp4",
                                  ".tavrin-other-pc--200-k3x9.mp4",
                                  ".tavrin-other-pc-0200-k3x9.mp4",
                                  ".tavrin-other-pc-200-.mp4",
                                  ".tavrin-מחשב-200-k3x9.mp4"};
    for (const QString &name : look_alikes)
        QTest::addRow("output look-alike %s", qPrintable(name)) << "output" << name << "file"
                                                                << "long ago" << false;
    for (const char *name : {"ffmpeg",
                             "ffmpeg.exe.200-AbCdEf.part",
                             "ffmpeg.200-AbCdEf",
                             "ffmpeg.exe.other-pc-200-AbCdEf.part"})
        QTest::addRow("download look-alike %s", name) << "download" << name << "file"
                                                      << "long ago" << false;
}

// On "this-pc" of machine "3f2a9c1e" only process 100 runs. The folder is on a file server whose
// clock is years behind this computer's: its fresh files are stamped in 2021. Whatever is not
// removed stays exactly as it was, a link's target too.
void TestProcessLifetime::sweep()
{
    QFETCH(QString, shape);
    QFETCH(QString, entry);
    QFETCH(QString, kind);
    QFETCH(QString, written);
    QFETCH(bool, removed);
    const QDateTime folder_now(QDate(2021, 3, 1), QTime(12, 0), Qt::UTC);
    const bool clock_known = !written.endsWith(", the folder's clock unknown");
    const QHash<QString, qint64> seconds_before_now{{"lately", 60},
                                                    {"30 hours ago", 30 * 3600},
                                                    {"49 hours ago", 49 * 3600},
                                                    {"long ago", 2 * 24 * 3600 + 60}};
    QTemporaryDir folder, elsewhere;
    const QString path = folder.filePath(entry);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString link_target = elsewhere.filePath("clip.mp4");
    QVERIFY(write_file(link_target, "earlier result"));
    if (kind == "file") {
        QVERIFY(write_file(path, "partial"));
        const QString age = written.section(',', 0, 0);
        QVERIFY2(seconds_before_now.contains(age), qPrintable(age));
        QVERIFY(set_written(path, folder_now.addSecs(-seconds_before_now.value(age))));
    }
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
                                         {.computer = "this-pc-3f2a9c1e",
                                          .running = [](qint64 pid) { return pid == 100; },
                                          .folder_now =
                                              [&](const QString &, const OwnedFileShape &) {
                                                  return clock_known ? std::optional(folder_now)
                                                                     : std::nullopt;
                                              }});

    QCOMPARE(count, removed ? 1 : 0);
    QCOMPARE(entries_of(folder.path()), removed ? QStringList() : before);
    QCOMPARE(read_all(link_target), "earlier result");
    if (kind == "file" && !removed)
        QCOMPARE(read_all(path), "partial");
}

void TestProcessLifetime::sweep_by_the_folders_clock_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("clock_ahead_days");
    QTest::addColumn<int>("written_hours_ago");
    QTest::addColumn<bool>("removed");
    const QString another_computers = ".tavrin-other-pc-77aa00bb-200-k3x9.mp4";
    // Its process runs nowhere: no system gives out the largest id.
    const QString before_machine_ids = ".tavrin-2147483647-k3x9.mp4";
    QTest::newRow("another computer's, written an hour ago, this clock days ahead")
        << another_computers << 3 << 1 << false;
    QTest::newRow("another computer's, unwritten 49 hours, this clock days behind")
        << another_computers << -3 << 49 << true;
    QTest::newRow("of before machine ids, written an hour ago, this clock days ahead")
        << before_machine_ids << 3 << 1 << false;
    QTest::newRow("of before machine ids, unwritten 49 hours, this clock days behind")
        << before_machine_ids << -3 << 49 << true;
}

// This computer's clock, days off, has no say in how old a file is: the folder's has, as the sweep
// of a real batch tells it from a fresh file of its own there.
void TestProcessLifetime::sweep_by_the_folders_clock()
{
#ifndef Q_OS_LINUX
    QSKIP("sets the clock of this process by standing in for the system's");
#else
    QFETCH(QString, entry);
    QFETCH(int, clock_ahead_days);
    QFETCH(int, written_hours_ago);
    QFETCH(bool, removed);
    QTemporaryDir folder;
    const QString path = folder.filePath(entry);
    QVERIFY(write_file(path, "partial"));
    const QDateTime folder_now = QDateTime::currentDateTimeUtc();
    QVERIFY(set_written(path, folder_now.addSecs(-qint64(written_hours_ago) * 3600)));

    const auto clock_put_right = qScopeGuard([] { shift_clock({}); });
    shift_clock(std::chrono::days(clock_ahead_days));
    QVERIFY(qAbs(folder_now.secsTo(QDateTime::currentDateTimeUtc())) > 2 * 24 * 3600);
    const int count = remove_stale_files(folder.path(),
                                         temporary_output_shape(),
                                         stale_file_rules_of_this_computer());

    QCOMPARE(count, removed ? 1 : 0);
    QCOMPARE(entries_of(folder.path()), removed ? QStringList() : QStringList{entry});
#endif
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

    qint64 converter = 0;
    QTRY_VERIFY_WITH_TIMEOUT((converter = child_processes(program.processId()).value(0)) != 0
                                 && !written_output(outputs.path()).isEmpty(),
                             30'000);
    const QString unfinished = written_output(outputs.path());
    const std::optional<FileOwner> owner = owner_of(unfinished, temporary_output_shape());
    QVERIFY(owner);
    QCOMPARE(owner->computer, this_process().computer);
    QCOMPARE(owner->pid, program.processId());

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

void TestProcessLifetime::computers_sharing_a_folder_data()
{
    QTest::addColumn<QString>("host_name");     // empty: this computer's
    QTest::addColumn<QByteArray>("machine_id"); // empty: this machine's
    QTest::newRow("another host name") << "Second.Computer" << QByteArray();
    // A clone of this virtual machine, or another computer left with the same default name.
    QTest::newRow("this host name on another machine")
        << QString() << QByteArray("0123456789abcdef0123456789abcdef");
}

// Two computers convert into one folder, as into a NAS. The second is a program with a host name
// and a machine id of its own; it is ended once its converter has written, so that its process id
// names no process here, as another computer's ids don't. Batches of this computer leave its
// unfinished output alone while it may still be written to, and remove it once nothing has written
// to it for two days.
void TestProcessLifetime::computers_sharing_a_folder()
{
#ifndef Q_OS_LINUX
    QSKIP("gives the second computer its host name and machine id through unshare");
#else
    QFETCH(QString, host_name);
    QFETCH(QByteArray, machine_id);
    if (host_name.isEmpty())
        host_name = QSysInfo::machineHostName();
    const QStringList own_computer = own_computer_arguments();
    if (own_computer.isEmpty())
        QSKIP("unshare cannot give a program a host name and a machine id of its own here");
    QTemporaryDir inputs, outputs;
    const QString machine_id_file = inputs.filePath("machine-id");
    if (!machine_id.isEmpty())
        QVERIFY(write_file(machine_id_file, machine_id + '\n'));
    QProcess second_computer;
    second_computer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second_computer.start("unshare",
                          own_computer
                              + QStringList{"sh",
                                            "-c",
                                            BECOME_ANOTHER_COMPUTER,
                                            host_name,
                                            machine_id.isEmpty() ? QString() : machine_id_file,
                                            BATCH_DRIVER,
                                            FAKE_FFMPEG,
                                            outputs.path()}
                              + make_files(inputs.path(), {"sleep.mp4"}));
    QVERIFY(second_computer.waitForStarted());
    QVERIFY(second_computer.waitForReadyRead(60'000));
    QCOMPARE(second_computer.readLine(), "started sleep.mp4\n");
    QTRY_VERIFY_WITH_TIMEOUT(!written_output(outputs.path()).isEmpty(), 30'000);
    const QString unfinished = written_output(outputs.path());
    const std::optional<FileOwner> owner = owner_of(unfinished, temporary_output_shape());
    QVERIFY(owner);
    QCOMPARE(owner->pid, second_computer.processId());
    second_computer.kill();
    QVERIFY(second_computer.waitForFinished());
    QVERIFY(!::process_running(owner->pid));

    QVERIFY(run_batch(make_files(inputs.path(), {"first.mp4"}), outputs.path()));
    QCOMPARE(entries_of(outputs.path()), QStringList({unfinished, "first_nokia.mp4"}));
    QCOMPARE(read_all(outputs.filePath(unfinished)), "partial");
    QCOMPARE(owner->computer,
             computer_token(host_name,
                            machine_id.isEmpty() ? QSysInfo::machineUniqueId() : machine_id));

    QVERIFY(set_written(outputs.filePath(unfinished),
                        QDateTime::currentDateTimeUtc().addDays(-2).addSecs(-3600)));
    QVERIFY(run_batch(make_files(inputs.path(), {"second.mp4"}), outputs.path()));
    QCOMPARE(entries_of(outputs.path()), QStringList({"first_nokia.mp4", "second_nokia.mp4"}));
#endif
}

QTEST_GUILESS_MAIN(TestProcessLifetime)
#include "test_process_lifetime.moc"
