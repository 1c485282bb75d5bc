#include "conversion/batch.h"

#include "conversion/batch_pace.h"
#include "conversion/frame_rate_answers.h"
#include "conversion/output_naming.h"
#include "conversion/stale_files.h"
#include "threads/post_to.h"

#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::seconds ASK_AHEAD_AFTER{2};
// Faster than the window shows them (ten times a second).
constexpr std::chrono::milliseconds SIGNAL_DELIVERY_INTERVAL{50};

} // namespace

BatchRunner::BatchRunner(QString local_converter, QString subtitle_fonts, QObject *parent)
    : QObject(parent)
    , local_converter_(std::move(local_converter))
    , subtitle_fonts_(std::move(subtitle_fonts))
    , pace_clock_(steady_pace_clock())
{
    qRegisterMetaType<BatchReport>();
    delivery_pace_.setSingleShot(true);
    delivery_pace_.setInterval(SIGNAL_DELIVERY_INTERVAL);
    connect(&delivery_pace_, &QTimer::timeout, this, &BatchRunner::deliver_waiting_signals);
    // Not before the window is up: starting a converter competes with the first frame for the
    // processor and the disk, and the user takes longer than this to choose what to convert.
    QTimer::singleShot(ASK_AHEAD_AFTER, this, &BatchRunner::ask_ahead);
}

BatchRunner::~BatchRunner()
{
    // First, so that a batch waiting for the answer asked ahead does not wait long.
    asking_ahead_.reset();
    stop();
}

// Called under queue_guard_, which keeps the signals in order. They wait for the next delivery on
// this object's thread, which sends them once the guard is left, so that a receiver may call the
// runner again. Dropped when their batch was stopped meanwhile.
template<typename Send>
void BatchRunner::post_signals(Send send)
{
    waiting_signals_.push_back([this, batch = batches_started_, send = std::move(send)] {
        if (batch == batches_started_ && worker_)
            send();
    });
    if (!std::exchange(delivery_due_, true))
        post_to(this, [this] { deliver_waiting_signals(); });
}

// A batch of short files reports hundreds of times a second, and waking this thread for each report
// costs more than the report: after a delivery, the next comes with the pace timer, gathering
// whatever came meanwhile. The first report after a quiet spell is delivered at once.
void BatchRunner::deliver_waiting_signals()
{
    std::vector<std::function<void()>> sends;
    {
        QMutexLocker lock(&queue_guard_);
        sends.swap(waiting_signals_);
        delivery_due_ = !sends.empty();
    }
    if (sends.empty())
        return;
    delivery_pace_.start();
    // A receiver may destroy the runner, as it could when each report came on its own.
    const QPointer<BatchRunner> alive(this);
    for (const auto &send : sends) {
        if (!alive)
            return;
        send();
    }
}

bool BatchRunner::start(const QStringList &files, const QString &output_folder)
{
    if (worker_)
        return false;
    set_output_folder(output_folder);
    report_ = {};
    {
        QMutexLocker lock(&queue_guard_);
        added_files_ = files;
        total_ = int(files.size());
        files_done_ = 0;
        taking_files_ = true;
    }
    // The converters are started on this thread, and on Linux die with it (see bind_to_program):
    // it ends only after its last converter, and the runner waits for it to end before it goes.
    const quint64 batch = ++batches_started_;
    worker_ = std::make_unique<OwnedThread>(
        u"tavrin batch"_s,
        [this, clock = pace_clock_](const OwnedThread::StopFlag &abort) {
            convert_all(abort, clock);
        },
        OwnedThread::AtClose::WaitToEnd);
    // A stopped batch's notice may still be queued when the next batch starts: it must not join
    // that one.
    connect(worker_->thread(), &QThread::finished, this, [this, batch] {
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
    post_signals([this, total = total_, percent = files_done_ / double(total_) * 100.0] {
        emit total_changed(total);
        emit progress(percent);
    });
    return true;
}

void BatchRunner::ask_ahead()
{
    // Waited for to its end, like the batch: it runs a converter that must not outlive its thread.
    asking_ahead_ = std::make_unique<OwnedThread>(
        u"tavrin ask converter"_s,
        [local_converter = local_converter_](const OwnedThread::StopFlag &stop) {
            frame_rate_option_for(choose_tool(local_converter), stop);
        },
        OwnedThread::AtClose::WaitToEnd);
    asking_ahead_->start();
}

void BatchRunner::set_pace_clock(PaceClock clock)
{
    pace_clock_ = std::move(clock);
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
    worker_.reset();
}

void BatchRunner::join_finished_worker()
{
    // The report comes after every signal of the batch, whose receivers may destroy the runner.
    const QPointer<BatchRunner> alive(this);
    deliver_waiting_signals();
    if (!alive || !worker_)
        return;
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
    post_signals([this, index, total = total_, name] { emit file_started(index, total, name); });
}

void BatchRunner::report_progress(double files_done)
{
    QMutexLocker lock(&queue_guard_);
    files_done_ = files_done;
    post_signals([this, percent = files_done / double(total_) * 100.0] { emit progress(percent); });
}

void BatchRunner::report_time_left(const BatchClock &clock, std::optional<double> file_fraction)
{
    QMutexLocker lock(&queue_guard_);
    if (const auto seconds = clock.seconds_left(total_, file_fraction))
        post_signals([this, seconds = *seconds] { emit time_left(seconds); });
}

void BatchRunner::convert_all(const OwnedThread::StopFlag &abort, const PaceClock &pace_clock)
{
    const QString tool = choose_tool(local_converter_);
    FrameRateOption frame_rate = frame_rate_option_for(tool, abort);
    // Stopped while the converter would not start, the runner may have gone meanwhile.
    if (abort.load())
        return;
    BatchReport report;
    QStringList files;
    BatchOutputNames names;
    QStringList swept_folders;
    BatchClock clock(pace_clock);
    SidecarFinder subtitles_beside;
    for (int index = 1; take_added_files(index, files, names); ++index) {
        const QString &path = files.at(index - 1);
        const QString name = QFileInfo(path).fileName();
        const QString output = names.claim(path, output_folder());
        report_file_started(index, name);

        // Once per batch and folder: whatever a Tavrin that died while converting into it left.
        const QString folder = QFileInfo(output).absolutePath();
        if (!swept_folders.contains(folder)) {
            remove_stale_files(folder,
                               temporary_output_shape(),
                               stale_file_rules_of_this_computer());
            swept_folders << folder;
        }

        clock.file_started(index);
        report_time_left(clock, std::nullopt);
        const auto on_progress = [&](double fraction) {
            report_progress(files_converted(index, fraction));
            report_time_left(clock, fraction);
        };

        QString subtitle_file;
        {
            // Listing a folder on a share that stopped answering holds the batch for good.
            const OwnedThread::AwaitingTheSystem awaiting;
            subtitle_file = subtitles_beside.subtitles_for(path);
        }
        ConversionResult result = run_conversion_in_its_spelling(tool,
                                                                 path,
                                                                 output,
                                                                 abort,
                                                                 frame_rate,
                                                                 on_progress,
                                                                 {subtitle_file, subtitle_fonts_});
        if (result.outcome == ConversionOutcome::Aborted)
            return;
        if (result.outcome == ConversionOutcome::Converted) {
            ++report.success;
            if (result.subtitles_left_out)
                report.without_subtitles.append({name, std::move(*result.subtitles_left_out)});
        } else
            report.failures.append({name, result.outcome, std::move(result.detail)});
        report_progress(index);
    }
    report.total = int(files.size());
    report_ = std::move(report);
}
