#include "app/exact_progress_bar.h"
#include "app/tavrin.h"
#include "window_fixture.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

qint64 resident_kib()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qsizetype entries_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
}

QStringList make_inputs(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        QFile file(QDir(folder).filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        paths << file.fileName();
    }
    return paths;
}

// Runs one batch through the window and returns the summary it ends with.
ScriptedDialogs::Message run_batch_through_window(const QStringList &inputs, const QString &folder,
                                                  const std::function<void(Tavrin &)> &watch = {})
{
    ScriptedDialogs dialogs;
    dialogs.file_answers << inputs;
    dialogs.folder_answers << folder;
    QWidget root;
    Tavrin tavrin(&root, dialogs, FAKE_FFMPEG);
    if (watch)
        watch(tavrin);
    tavrin.select_files_dialog();
    tavrin.select_folder();
    tavrin.btn_convert->click();
    if (!QTest::qWaitFor([&] { return !dialogs.messages.isEmpty(); }, 600'000))
        qFatal("the batch did not end");
    return dialogs.messages.first();
}

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT
private slots:
    void soak();
    void disk_full();
};

// Thousands of files, half failing and some flooding their error stream: memory stays flat, every
// thread and descriptor the batch opened is given back, and the summary counts exactly.
void TestReliability::soak()
{
    constexpr int FILES = 5000;
    QTemporaryDir inputs, outputs;
    QStringList names;
    for (int i = 0; i < FILES; ++i) {
        const char *kind = i % 2 ? "fail" : (i % 100 == 0 ? "flood" : "ok");
        names << QString("%1-%2.mp4").arg(kind).arg(i, 4, 10, QChar('0'));
    }
    const QStringList paths = make_inputs(inputs.path(), names);

    const qsizetype threads_before = entries_in("/proc/self/task");
    const qsizetype descriptors_before = entries_in("/proc/self/fd");
    qint64 resident_at_100 = 0, resident_peak = 0;
    const ScriptedDialogs::Message summary
        = run_batch_through_window(paths, outputs.path(), [&](Tavrin &tavrin) {
              connect(tavrin.progress, &QProgressBar::valueChanged, [&] {
                  const double done = tavrin.progress->percent() * FILES / 100.0;
                  if (done >= 100 && resident_at_100 == 0)
                      resident_at_100 = resident_kib();
                  if (done >= 100)
                      resident_peak = std::max(resident_peak, resident_kib());
              });
          });

    qInfo("resident memory after 100 files: %lld KiB, highest after that: %lld KiB (+%lld KiB)",
          resident_at_100, resident_peak, resident_peak - resident_at_100);
    QVERIFY(resident_at_100 > 0);
    QVERIFY2(resident_peak - resident_at_100 < 4096, "memory grows with the number of files");
    QTRY_COMPARE(entries_in("/proc/self/task"), threads_before);
    QCOMPARE(entries_in("/proc/self/fd"), descriptors_before);

    QStringList first_failures;
    for (int i = 1; i < 20; i += 2)
        first_failures << names.at(i);
    QCOMPARE(summary.text, "ההמרה הסתיימה עם שגיאות.\n\nהומרו: 2500 מתוך 5000 סרטונים.\n\nלא הומרו:\n"
                               + first_failures.join('\n') + "\nועוד 2490 קבצים");
    QCOMPARE(entries_in(outputs.path()), 2500);
}

// An output folder that fills up: what does not fit fails, nothing half-written stays behind, the
// outputs that fitted are whole, and the batch goes on to the end.
void TestReliability::disk_full()
{
    QTemporaryDir inputs, mount_point;
    const QString outputs = mount_point.path();
    const int mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=3m", "tmpfs", outputs});
    if (mounted != 0) {
        QSKIP("this machine refuses a tmpfs mount; converters that fail after writing part of "
              "their output are covered by test_converter");
    }
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {outputs}); });

    QStringList names;
    for (int i = 1; i <= 6; ++i)
        names << QString("big-%1.mp4").arg(i);
    const ScriptedDialogs::Message summary
        = run_batch_through_window(make_inputs(inputs.path(), names), outputs);

    const QFileInfoList left = QDir(outputs).entryInfoList(QDir::Files | QDir::Hidden);
    QVERIFY2(!left.isEmpty() && left.size() < names.size(), "the disk should fill part-way");
    for (const QFileInfo &file : left) {
        QVERIFY2(file.fileName().endsWith("_nokia.mp4") && !file.fileName().startsWith('.'),
                 qPrintable(file.fileName()));
        QCOMPARE(file.size(), 1024 * 1024);
    }
    QVERIFY(summary.warning);
    QVERIFY2(summary.text.contains(QString("הומרו: %1 מתוך 6 סרטונים.").arg(left.size())),
             qPrintable(summary.text));
    QVERIFY(summary.text.contains("big-6.mp4")); // the batch went on to the last file
}

QTEST_MAIN(TestReliability)
#include "test_reliability.moc"
