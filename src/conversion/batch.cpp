#include "conversion/batch.h"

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
    // The converters are started on this thread, and on Linux die with it (see bind_to_program):
    // it ends only after its last converter, and the runner joins it before it goes.
    worker_.reset(QThread::create([this, files] { convert_all(files); }));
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

void BatchRunner::convert_all(const QStringList &files)
{
    const QString tool = choose_tool(local_converter_);
    const FrameRateOption frame_rate = probe_frame_rate_option(tool, abort_);
    BatchReport report;
    report.total = int(files.size());
    BatchOutputNames names(files);
    QStringList swept_folders;
    for (int index = 1; index <= report.total; ++index) {
        const QString &path = files.at(index - 1);
        const QString name = QFileInfo(path).fileName();
        const QString output = names.claim(path, output_folder());
        emit file_started(index, report.total, name);

        // Once per batch and folder: whatever a Tavrin that died while converting into it left.
        const QString folder = QFileInfo(output).absolutePath();
        if (!swept_folders.contains(folder)) {
            remove_stale_files(folder, temporary_output_shape(), process_running);
            swept_folders << folder;
        }

        ConversionResult result = run_conversion(tool, path, output, abort_, frame_rate);
        if (result.outcome == ConversionOutcome::Aborted)
            return;
        if (result.outcome == ConversionOutcome::Converted)
            ++report.success;
        else
            report.failures.append({name, result.outcome, std::move(result.detail)});
        emit progress(double(index) / double(report.total) * 100.0);
    }
    report_ = std::move(report);
}
