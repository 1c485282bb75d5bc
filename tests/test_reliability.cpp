#include "app/tavrin.h"
#include "conversion/provisioning.h"
#include "https_server.h"
#include "phone_clip.h"
#include "processes.h"
#include "sanitizers.h"
#include "test_files.h"
#include "window_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

qsizetype entries_in(const QString &folder)
{
    return entries_of(folder).size();
}

// Each descriptor open in this process, as its number and what it points at: "5 -> pipe:[812]".
QStringList open_descriptors()
{
    QStringList descriptors;
    for (const QString &number : entries_of("/proc/self/fd")) {
        char target[4096];
        const ssize_t length = ::readlink(("/proc/self/fd/" + number).toLocal8Bit().constData(),
                                          target,
                                          sizeof target);
        descriptors << number + " -> "
                           + (length < 0 ? QString("?") : QString::fromLocal8Bit(target, length));
    }
    return descriptors;
}

// Runs one batch through the window and returns the summary it ends with.
ScriptedDialogs::Message run_batch_through_window(const QStringList &inputs,
                                                  const QString &folder,
                                                  const std::function<void(Tavrin &)> &watch = {})
{
    // Both answers are queued before the select calls below ask for them, so no real dialog has to
    // be served.
    ScriptedDialogs dialogs;
    dialogs.file_answers << inputs;
    dialogs.folder_answers << folder;
    // Declared after dialogs and so destroyed before it: the window holds on to nothing that has
    // already gone.
    Tavrin tavrin(dialogs, FAKE_FFMPEG, ConverterDownload{});
    // Called before any file is chosen, so a watcher can connect its signals before the batch
    // starts.
    if (watch)
        watch(tavrin);
    tavrin.select_files_dialog();
    tavrin.select_folder();
    widget_named<QPushButton>(tavrin, "btn_convert")->click();
    // Waiting this way keeps the event loop turning, which the batch needs to make progress. After
    // ten minutes without a message there is no summary to return, so the process is aborted.
    if (!QTest::qWaitFor([&] { return !dialogs.messages.isEmpty(); }, 600'000))
        qFatal("the batch did not end");
    // Returned by value, as dialogs ends here. The window ends here too, so whatever a caller
    // counts afterwards is counted without it.
    return dialogs.messages.first();
}

// A phone clip as the converter finishes it, lasting as long as its input.
bool is_complete_phone_clip(const QString &path, double seconds)
{
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    const QStringList faults = phone_clip_faults(ffprobe, path, true);
    if (!faults.isEmpty()) {
        qWarning() << path << faults;
        return false;
    }
    const double duration = QJsonDocument::fromJson(
                                run(ffprobe, {"-v", "error", "-show_format", "-of", "json", path}))
                                .object()["format"]
                                .toObject()["duration"]
                                .toString()
                                .toDouble();
    return qAbs(duration - seconds) < 0.2;
}

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT
private slots:
    void soak();
    void disk_full();
    void exit_under_load();
};

// Thousands of files, half failing and some flooding their error stream: memory stays flat, every
// thread and descriptor the batch opened is given back, and the summary counts exactly.
void TestReliability::soak()
{
    const int FILES = UNDER_ADDRESS_SANITIZER ? 600 : 5000;
    QTemporaryDir inputs, outputs;
    QStringList names;
    for (int i = 0; i < FILES; ++i) {
        const char *kind = i % 2 ? "fail" : (i % 100 == 0 ? "flood" : "ok");
        names << QString("%1-%2.mp4").arg(kind).arg(i, 4, 10, QChar('0'));
    }
    const QStringList paths = make_files(inputs.path(), names);

    const qsizetype threads_before = entries_in("/proc/self/task");
    const QStringList descriptors_before = open_descriptors();
    qint64 resident_at_100 = 0, resident_peak = 0;
    const ScriptedDialogs::Message summary
        = run_batch_through_window(paths, outputs.path(), [&](Tavrin &tavrin) {
              const auto *progress = widget_named<ExactProgressBar>(tavrin, "progress");
              connect(progress, &QProgressBar::valueChanged, [&, progress] {
                  const double done = progress->percent() * FILES / 100.0;
                  if (done >= 100 && resident_at_100 == 0)
                      resident_at_100 = process_memory_kib("VmRSS");
                  if (done >= 100)
                      resident_peak = std::max(resident_peak, process_memory_kib("VmRSS"));
              });
          });

    qInfo("resident memory after 100 files: %lld KiB, highest after that: %lld KiB (+%lld KiB)",
          resident_at_100,
          resident_peak,
          resident_peak - resident_at_100);
    if (!UNDER_ADDRESS_SANITIZER) {
        QVERIFY(resident_at_100 > 0);
        QVERIFY2(resident_peak - resident_at_100 < 4096, "memory grows with the number of files");
    }
    QTRY_COMPARE(entries_in("/proc/self/task"), threads_before);
    // Named, should any stay open: Qt 6.4 leaves a pipe open for each converter that fails to
    // start, as one does while a build relinks it.
    const QStringList descriptors_after = open_descriptors();
    QStringList left_open = descriptors_after;
    for (const QString &descriptor : descriptors_before)
        left_open.removeOne(descriptor);
    QVERIFY2(descriptors_after.size() == descriptors_before.size(),
             qPrintable(QString("%1 descriptors open, %2 before the batch; not open then: %3")
                            .arg(descriptors_after.size())
                            .arg(descriptors_before.size())
                            .arg(left_open.join(", "))));

    QStringList first_failures;
    for (int i = 1; i < 20; i += 2)
        first_failures << names.at(i);
    QCOMPARE(summary.text,
             QString("ההמרה הסתיימה עם שגיאות.\n\nהומרו: %1 מתוך %2 סרטונים.\n\nלא הומרו:\n")
                     .arg(FILES / 2)
                     .arg(FILES)
                 + first_failures.join('\n') + QString("\nועוד %1 קבצים").arg(FILES / 2 - 10));
    QCOMPARE(entries_in(outputs.path()), FILES / 2);
}

// An output folder that fills up: what does not fit fails, nothing half-written stays behind, the
// outputs that fitted are whole, and the batch goes on to the end.
void TestReliability::disk_full()
{
    QTemporaryDir inputs, mount_point;
    const QString outputs = mount_point.path();
    if (::geteuid() != 0)
        QSKIP("mounting a small file system for the outputs needs root");
    // Each output is 1 MiB, so six of them cannot fit into 3 MiB.
    const int mounted = QProcess::execute("mount",
                                          {"-t", "tmpfs", "-o", "size=3m", "tmpfs", outputs});
    QVERIFY2(mounted == 0, "root could not mount a tmpfs for the outputs");
    // Declared after mount_point, so it unmounts before the temporary folder is removed, also when
    // a check below returns early.
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {outputs}); });

    QStringList names;
    for (int i = 1; i <= 6; ++i)
        names << QString("big-%1.mp4").arg(i);
    const ScriptedDialogs::Message summary = run_batch_through_window(make_files(inputs.path(),
                                                                                 names),
                                                                      outputs);

    // Hidden files are listed too, or a leftover with a leading dot would go unnoticed.
    const QFileInfoList left = QDir(outputs).entryInfoList(QDir::Files | QDir::Hidden);
    QVERIFY2(!left.isEmpty() && left.size() < names.size(), "the disk should fill part-way");
    for (const QFileInfo &file : left) {
        QVERIFY2(file.fileName().endsWith("_nokia.mp4") && !file.fileName().startsWith('.'),
                 qPrintable(file.fileName()));
        QCOMPARE(file.size(), 1024 * 1024);
    }
    QVERIFY(summary.warning);
    QVERIFY2(summary.text.contains(converted_text(left.size(), 6)), qPrintable(summary.text));
    QVERIFY(summary.text.contains("big-6.mp4")); // the batch went on to the last file
}

// Closed at random moments while real conversions run and a converter download hangs half-way:
// each time the window goes within a second and leaves no converter, no temporary file and no
// damaged output behind. Each input takes far longer to convert than the longest wait before the
// close, so a close that does not stop its converter cannot pass.
void TestReliability::exit_under_load()
{
    constexpr int STILL_SECONDS = 2;
    constexpr int CLIP_SECONDS = 180;
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    QVERIFY(!ffmpeg.isEmpty());
    QTemporaryDir clips;
    // A still 1080p picture, small to store and quick to repeat but slow to decode and scale.
    const QString still = clips.filePath("still.mp4");
    QCOMPARE(QProcess::execute(ffmpeg,
                               {"-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                QString("smptehdbars=size=1920x1080:rate=30:duration=%1")
                                    .arg(STILL_SECONDS),
                                "-f",
                                "lavfi",
                                "-i",
                                QString("sine=duration=%1").arg(STILL_SECONDS),
                                "-c:v",
                                "libx264",
                                "-preset",
                                "ultrafast",
                                "-pix_fmt",
                                "yuv420p",
                                still}),
             0);
    QStringList inputs;
    for (int i = 1; i <= 3; ++i) {
        inputs << clips.filePath(QString("clip %1.mp4").arg(i));
        // stream_loop counts the repeats after the first pass: 180 / 2 - 1 = 89 repeats make 90
        // passes of 2 seconds. Copying the streams avoids encoding three minutes of video.
        QCOMPARE(QProcess::execute(ffmpeg,
                                   {"-v",
                                    "error",
                                    "-stream_loop",
                                    QString::number(CLIP_SECONDS / STILL_SECONDS - 1),
                                    "-i",
                                    still,
                                    "-c",
                                    "copy",
                                    inputs.last()}),
                 0);
    }

    TestCertificates certificates;
    QVERIFY2(certificates.error().isEmpty(), qPrintable(certificates.error()));
    // The default TLS configuration belongs to the whole process, so it is put back on every way
    // out of the test.
    const QSslConfiguration saved_tls = QSslConfiguration::defaultConfiguration();
    QSslConfiguration::setDefaultConfiguration(certificates.trusting_client());
    auto restore_tls = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved_tls); });
    HttpsServer server(certificates.server(TestCertificates::Valid));
    QVERIFY(server.listening());
    const QByteArray converter(8 * 1024 * 1024, 'x');
    // The server stops after 3 of 8 MiB and holds the connection, so the download can neither
    // finish nor fail by itself before the close.
    server.answer("/ffmpeg", {.body = converter, .stop_after = 3 * 1024 * 1024, .hold = true});
    const ConverterDownload
        download{QString::fromUtf8(server.https_url("/ffmpeg")),
                 QString::fromLatin1(
                     QCryptographicHash::hash(converter, QCryptographicHash::Sha256).toHex())};

    // Logged so that the waits of a failed run can be drawn again from the same seed.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("close times drawn with seed %u", seed);
    QRandomGenerator random(seed);
    int converting_at_close = 0;
    for (int round = 0; round < 20; ++round) {
        // New folders each round, so anything found in them was left by this round's window.
        QTemporaryDir app_folder, outputs;
        ScriptedDialogs dialogs;
        dialogs.file_answers << inputs;
        dialogs.folder_answers << outputs.path();
        auto tavrin = std::make_unique<Tavrin>(dialogs, app_folder.filePath("ffmpeg"), download);
        tavrin->show();
        tavrin->select_files_dialog();
        tavrin->select_folder();
        widget_named<QPushButton>(*tavrin, "btn_convert")->click();
        // Waits 0 to 2499 ms with the event loop running, so a close can fall before, during or
        // after the start of a converter.
        QTest::qWait(int(random.bounded(2500)));

        if (!child_processes().isEmpty())
            ++converting_at_close;
        QElapsedTimer closing;
        closing.start();
        // Closing and destruction are timed together, since either may have to wait for work to
        // stop.
        tavrin->close();
        tavrin.reset();
        const qint64 closed_after_ms = closing.elapsed();

        QVERIFY2(closed_after_ms < 1000,
                 qPrintable(QString("round %1: %2 ms").arg(round).arg(closed_after_ms)));
        // Checked once without a retry: the converter must be gone when the destructor returns,
        // not some time later.
        QCOMPARE(child_processes(), QList<qint64>());
        QCOMPARE(QDir(app_folder.path())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        // No output at all is fine here; one that exists must be a whole clip of 180 seconds.
        for (const QFileInfo &left :
             QDir(outputs.path()).entryInfoList(QDir::Files | QDir::Hidden)) {
            QVERIFY2(!left.fileName().startsWith('.'), qPrintable(left.fileName()));
            QVERIFY2(is_complete_phone_clip(left.filePath(), CLIP_SECONDS),
                     qPrintable(left.fileName()));
        }
        server.release();
        server.reset();
        server.answer("/ffmpeg", {.body = converter, .stop_after = 3 * 1024 * 1024, .hold = true});
    }
    qInfo("a converter was running at %d of 20 closes", converting_at_close);
    // If all 20 closes came before a converter had started, the checks above would pass without
    // having tested a running one.
    QVERIFY(converting_at_close > 0);
}

// This main creates a QApplication, which the window's widgets need.
QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
