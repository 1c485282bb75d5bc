#pragma once

#include "conversion/batch_pace.h"
#include "conversion/converter.h"
#include "conversion/output_naming.h"
#include "threads/owned_thread.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct FailedFile
{
    QString name; // the input's file name
    ConversionOutcome why = ConversionOutcome::ConverterFailed;
    QString detail; // see ConversionResult
};

// A file converted without the subtitles that go with it.
struct FileWithoutSubtitles
{
    QString name; // the input's file name
    SubtitlesLeftOut why;
};

struct BatchReport
{
    int success = 0;
    int total = 0;
    QList<FailedFile> failures;                         // in batch order
    QList<FileWithoutSubtitles> without_subtitles = {}; // converted, in batch order
};

// Runs one batch at a time on a worker thread of its own: converts the files one after another
// into the output folder, which may change between files. Files appended while it runs join it at
// its end. It reports through its signals, sent from the thread it lives in, in the order the batch
// came to them; reports that come quickly one after another are sent together, at most twenty
// times a second. Destroying it or calling stop() kills a running converter, removes its unfinished
// output and joins the thread. Before its first file into a folder, a batch removes the unfinished
// outputs there of programs that died.
class BatchRunner : public QObject
{
    Q_OBJECT
public:
    // `local_converter` is where the converter beside the program lives; see choose_tool().
    // `subtitle_fonts` is the folder of the font subtitles are drawn in (see run_conversion). Asks
    // the converter which frame rate option it takes a moment after it is made (from its thread's
    // event loop), so that the first batch need not.
    explicit BatchRunner(QString local_converter,
                         QString subtitle_fonts = {},
                         QObject *parent = nullptr);
    ~BatchRunner() override;

    // Starts a batch over `files` unless one is running; the converter, and the frame rate option
    // it takes (asked again only of a converter not met before), are chosen once, on the worker
    // thread, for the whole batch.
    bool start(const QStringList &files, const QString &output_folder);
    // Adds files to the end of the running batch: they are converted after the others, their
    // outputs are claimed like the others', and they count in its report. False, taking nothing,
    // when no batch runs or the running one has begun to end after its last file.
    bool append(const QStringList &files);
    // What the batches started from now on time their pace by, for the time left.
    void set_pace_clock(PaceClock clock);
    // Sends the outputs of the files not yet begun to another folder.
    void set_output_folder(const QString &folder);
    // Ends a running batch without a report.
    void stop();
    bool running() const { return worker_ != nullptr; }

signals:
    void file_started(int index, int total, const QString &name);
    // The bar's value: index ÷ total × 100 once file `index` has ended, and below that while it
    // converts, as far as the converter tells how far it has come.
    void progress(double percent);
    // The running batch grew to `total` files; comes after every signal sent with the old total,
    // and is followed by the progress against the new one.
    void total_changed(int total);
    // The seconds the whole batch has left, once its pace so far allows a guess.
    void time_left(double seconds);
    // The last signal of a batch that was not stopped; the runner is idle again when it arrives.
    void finished(const BatchReport &report);

private:
    QString output_folder() const;
    template<typename Send>
    void post_signals(Send send);
    void deliver_waiting_signals();
    void convert_all(const OwnedThread::StopFlag &abort, const PaceClock &pace_clock);
    bool take_added_files(int index, QStringList &files, BatchOutputNames &names);
    void report_file_started(int index, const QString &name);
    void report_progress(double files_done);
    void report_time_left(const BatchClock &clock, std::optional<double> file_fraction);
    void join_finished_worker();
    void ask_ahead();

    const QString local_converter_;
    const QString subtitle_fonts_;
    PaceClock pace_clock_;
    mutable QMutex output_folder_guard_;
    QString output_folder_;
    // The files given to the batch and not yet taken by the worker, and the total and progress it
    // reports. The signals are posted under this guard too, so that a total that grows is never
    // followed by a signal that still counts the old one, and sent once it is left.
    QMutex queue_guard_;
    QStringList added_files_;
    int total_ = 0;
    double files_done_ = 0;
    bool taking_files_ = false; // until the worker finds no file left
    std::vector<std::function<void()>> waiting_signals_;
    bool delivery_due_ = false; // posted, or left to the pace timer
    QTimer delivery_pace_;
    std::unique_ptr<OwnedThread> asking_ahead_;
    std::unique_ptr<OwnedThread> worker_;
    quint64 batches_started_ = 0;
    BatchReport report_; // written by the worker, read once it has ended
};

Q_DECLARE_METATYPE(BatchReport)
