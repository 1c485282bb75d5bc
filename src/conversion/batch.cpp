#include "conversion/batch.h"

#include "conversion/converter_progress.h"
#include "conversion/output_naming.h"
#include "conversion/process_lifetime.h"
#include "conversion/stale_files.h"

#include <QFileInfo>
#include <QThread>

BatchRunner::BatchRunner(QString local_converter, QObject *parent)
    : QObject(parent)
    , local_converter_(std::move(local_converter))
{
    qRegisterMetaType<BatchReport>();
}

BatchRunner::~BatchRunner()
{
    stop();
}

bool BatchRunner::start(const QStringList &files, const QString &output_folder)
{
    if (worker_)
        return false;
    set_output_folder(output_folder);
    abort_ = false;
    report_ = {};
    {
        QMutexLocker lock(&queue_guard_);
        added_files_ = files;
        total_ = int(files.size());
        files_done_ = 0;
        taking_files_ = true;
    }
    // The converters are started on this thread, and on Linux die with it (see bind_to_program):
    // it ends only after its last converter, and the runner joins it before it goes.
    worker_.reset(QThread::create([this] { convert_all(); }));
    // Queued behind every signal the worker sent, so the report comes after the last progress. A
    // stopped batch's notice may still be queued when the next batch starts: it must not join
    // that one.
    connect(worker_.get(), &QThread::finished, this, [this, batch = ++batches_started_] {
        if (batch == batches_started_)
            join_finished_worker();
    });
    worker_->start();
    return true;
}

bool BatchRunner::append(const QStringList &files)
{
    QMutexLocker lock(&queue_guard_);
    if (!worker_ || !taking_files_)
        return false;
    added_files_ += files;
    total_ += int(files.size());
    // Queued behind what the worker has sent so far, so that an older total does not come last;
    // dropped when this batch was stopped meanwhile.
    QMetaObject::invokeMethod(
        this,
        [this,
         batch = batches_started_,
         total = total_,
         percent = files_done_ / double(total_) * 100.0] {
            if (batch != batches_started_ || !worker_)
                return;
            emit total_changed(total);
            emit progress(percent);
        },
        Qt::QueuedConnection);
    return true;
}

void BatchRunner::set_output_folder(const QString &folder)
{
    QMutexLocker lock(&output_folder_guard_);
    output_folder_ = folder;
}

QString BatchRunner::output_folder() const
{
    QMutexLocker lock(&output_folder_guard_);
    return output_folder_;
}

void BatchRunner::stop()
{
    if (!worker_)
        return;
    abort_ = true;
    worker_->disconnect(this);
    worker_->wait();
    worker_.reset();
}

void BatchRunner::join_finished_worker()
{
    if (!worker_)
        return;
    worker_->wait();
    worker_.reset();
    emit finished(report_);
}

// The worker's last look for files and an append are one step under the guard: a file appended
// is either taken here or refused.
bool BatchRunner::take_added_files(int index, QStringList &files, BatchOutputNames &names)
{
    QMutexLocker lock(&queue_guard_);
    names.add_inputs(added_files_);
    files += std::exchange(added_files_, {});
    taking_files_ = index <= files.size();
    return taking_files_;
}

void BatchRunner::report_file_started(int index, const QString &name)
{
    QMutexLocker lock(&queue_guard_);
    emit file_started(index, total_, name);
}

void BatchRunner::report_progress(double files_done)
{
    QMutexLocker lock(&queue_guard_);
    files_done_ = files_done;
    emit progress(files_done / double(total_) * 100.0);
}

void BatchRunner::report_time_left(const BatchClock &clock, std::optional<double> file_fraction)
{
    QMutexLocker lock(&queue_guard_);
    if (const auto seconds = clock.seconds_left(total_, file_fraction))
        emit time_left(*seconds);
}

void BatchRunner::convert_all()
{
    const QString tool = choose_tool(local_converter_);
    const FrameRateOption frame_rate = probe_frame_rate_option(tool, abort_);
    BatchReport report;
    QStringList files;
    BatchOutputNames names;
    QStringList swept_folders;
    BatchClock clock;
    for (int index = 1; take_added_files(index, files, names); ++index) {
        const QString &path = files.at(index - 1);
        const QString name = QFileInfo(path).fileName();
        const QString output = names.claim(path, output_folder());
        report_file_started(index, name);

        // Once per batch and folder: whatever a Tavrin that died while converting into it left.
        const QString folder = QFileInfo(output).absolutePath();
        if (!swept_folders.contains(folder)) {
            remove_stale_files(folder, temporary_output_shape(), process_running);
            swept_folders << folder;
        }

        clock.file_started(index);
        report_time_left(clock, std::nullopt);
        const auto on_progress = [&](double fraction) {
            report_progress(files_converted(index, fraction));
            report_time_left(clock, fraction);
        };

        ConversionResult result = run_conversion(tool, path, output, abort_, frame_rate, on_progress);
        if (result.outcome == ConversionOutcome::Aborted)
            return;
        if (result.outcome == ConversionOutcome::Converted)
            ++report.success;
        else
            report.failures.append({name, result.outcome, std::move(result.detail)});
        report_progress(index);
    }
    report.total = int(files.size());
    report_ = std::move(report);
}
