#include "conversion/converter.h"

#include "conversion/converter_progress.h"
#include "conversion/error_reason.h"
#include "conversion/logging.h"
#include "conversion/profile.h"
#include "conversion/source_rates.h"
#include "conversion/stale_files.h"
#include "platform/file_names.h"
#include "platform/hidden_console.h"
#include "platform/process_lifetime.h"
#include "platform/process_status.h"
#include "threads/owned_thread.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

constexpr std::chrono::milliseconds ABORT_CHECK_INTERVAL{250};
// Enough for the converter's last few lines; the rest of a talkative converter is let go.
constexpr qsizetype ERROR_TAIL_BYTES = 4096;

// Replaces `target` with `source` in one step, an existing target included. Gives the system's
// reason when it can't.
std::error_code replace_file(const QString &source, const QString &target)
{
    std::error_code error;
    std::filesystem::rename(native_path(source), native_path(target), error);
    return error;
}

// A name for the converter to write to, in the output folder so that the final rename stays on
// one file system. It ends in ".mp4" because the converter picks the container from the name.
class TemporaryOutput
{
public:
    explicit TemporaryOutput(const QString &output)
    {
        // Claimed with an exclusive create, so two batches writing to one folder never share it.
        // Its name says which process of which computer it belongs to: should the program die
        // before removing it, a later batch into the folder sweeps it up, from whichever computer
        // (see remove_stale_files).
        const QString folder = QFileInfo(output).absolutePath();
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString candidate
                = folder + u'/'
                  + owned_file_name(temporary_output_shape(),
                                    this_process(),
                                    QString::number(QRandomGenerator::global()->generate64(), 36));
            if (QFile(candidate).open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                path_ = candidate;
                return;
            }
            if (!QFileInfo::exists(candidate))
                return;
        }
    }
    ~TemporaryOutput()
    {
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    bool created() const { return !path_.isEmpty(); }
    const QString &path() const { return path_; }
    std::error_code commit_to(const QString &output)
    {
        const std::error_code error = replace_file(path_, output);
        if (!error)
            path_.clear();
        return error;
    }

private:
    QString path_;
};

void configure(QProcess &process)
{
    // The converter must not read the user's keystrokes. Its output stream is of no use; its error
    // stream says why it failed, and is read as it comes so that it never blocks on a full pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    run_without_console_window(process);
    // run_conversion waits for the converter on the thread that starts it, so that thread outlives
    // it as bind_to_program needs.
    bind_to_program(process);
}

// Starts the converter and waits until it runs. The system may hold its start up for good, as for a
// converter on a network share that stopped answering: meanwhile the thread may be left behind.
bool start(QProcess &process, const QString &program, const QStringList &arguments)
{
    const OwnedThread::StartingAProgram starting;
    process.start(program, arguments);
    return process.waitForStarted(-1);
}

// The last few kilobytes of the converter's error stream, and the progress it tells on the way.
class ErrorTail
{
public:
    using PieceListener = std::function<void(QByteArrayView piece)>;

    ErrorTail() = default;
    // `on_piece` hears each piece of the error stream as it comes, before the progress it tells.
    ErrorTail(ProgressListener on_progress, PieceListener on_piece)
        : on_progress_(std::move(on_progress))
        , on_piece_(std::move(on_piece))
    {}
    void take_from(QProcess &process)
    {
        const QByteArray piece = process.readAllStandardError();
        if (on_piece_)
            on_piece_(piece);
        if (on_progress_ && progress_.feed(piece))
            on_progress_(*progress_.fraction());
        tail_ += piece;
        if (tail_.size() > 2 * ERROR_TAIL_BYTES)
            tail_ = tail_.right(ERROR_TAIL_BYTES);
    }
    const QByteArray &bytes() const { return tail_; }

private:
    ProgressListener on_progress_;
    PieceListener on_piece_;
    ConverterProgressReader progress_;
    QByteArray tail_;
};

// Waits for the converter, keeping the tail of its error stream, and kills it once `abort` is set
// or `deadline` has passed. True when it ran to its end. The thread sleeps in an event loop until
// the converter writes or ends, so a long conversion costs it next to nothing: the loop ends at
// once when the thread is told to quit (OwnedThread::request_stop), and looks at `abort` a few
// times a second for whoever sets it alone. Taking each piece of the error stream as it comes
// keeps what is held to about a pipe's worth however much the converter writes.
bool wait_unless_aborted(QProcess &process,
                         const std::atomic_bool &abort,
                         ErrorTail &errors,
                         QDeadlineTimer deadline = QDeadlineTimer::Forever)
{
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
        errors.take_from(process);
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer abort_check;
    QObject::connect(&abort_check, &QTimer::timeout, &loop, [&] {
        if (abort.load())
            loop.quit();
    });
    abort_check.start(ABORT_CHECK_INTERVAL);
    QTimer time_up;
    time_up.setSingleShot(true);
    QObject::connect(&time_up, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!deadline.isForever())
        time_up.start(
            std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration()));
    if (!abort.load() && process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        return false;
    }
    errors.take_from(process);
    return true;
}

// What the system says of a converter that did not exit normally.
QString crash_description(const QProcess &process)
{
    return crash_reason(process.exitCode());
}

// Whether a piece of the error stream has a progress line with frames converted. Newer converters
// tell "frame=    0" while their filters start, which for subtitles may take a while; their
// progress lines come a few times a second, so one is seen whole soon enough.
bool tells_frames_converted(QByteArrayView piece)
{
    constexpr QByteArrayView frame_count("frame=");
    for (qsizetype at = piece.indexOf(frame_count); at >= 0;
         at = piece.indexOf(frame_count, at + 1)) {
        qsizetype digit = at + frame_count.size();
        while (digit < piece.size() && piece.at(digit) == ' ')
            ++digit;
        if (digit < piece.size() && piece.at(digit) >= '1' && piece.at(digit) <= '9')
            return true;
    }
    return false;
}

// What a conversion is made with where it differs from the source.
struct ConversionPlan
{
    OutputRates rates;
    std::optional<BurnedSubtitles> subtitles;

    bool operator==(const ConversionPlan &) const = default;
};

QString describe(const ConversionPlan &plan)
{
    QStringList parts;
    if (plan.rates.frame_rate)
        parts << u"%1/%2 frames a second"_s.arg(plan.rates.frame_rate->numerator)
                     .arg(plan.rates.frame_rate->denominator);
    if (plan.rates.sample_rate)
        parts << u"%1 Hz"_s.arg(*plan.rates.sample_rate);
    if (plan.subtitles && plan.subtitles->track)
        parts << u"its subtitle track %1 burned in"_s.arg(*plan.subtitles->track);
    return parts.join(u", "_s);
}

// What became of a conversion whose converter ran to its end: the output put in place, or why
// not.
ConversionResult converter_outcome(const QProcess &process,
                                   const ErrorTail &errors,
                                   const QString &input,
                                   TemporaryOutput &temporary,
                                   const QString &output)
{
    if (process.exitStatus() != QProcess::NormalExit) {
        const QString description = crash_description(process);
        qCWarning(lcConversion) << input << "not converted: the converter crashed:" << description;
        return {ConversionOutcome::ConverterCrashed, description};
    }
    if (process.exitCode() != 0) {
        const QString reason = converter_error_reason(errors.bytes());
        qCWarning(lcConversion) << input << "not converted: the converter exited with status"
                                << process.exitCode() << "-" << reason;
        return {ConversionOutcome::ConverterFailed, reason};
    }
    if (const std::error_code error = temporary.commit_to(output)) {
        const QString reason = QString::fromLocal8Bit(error.message());
        qCWarning(lcConversion) << input << "not converted: cannot put the result in place as"
                                << output << "-" << reason;
        return {ConversionOutcome::NotPutInPlace, reason};
    }
    return {ConversionOutcome::Converted, {}};
}

} // namespace

bool local_converter_present(const QString &local_converter)
{
    const QFileInfo info(local_converter);
    return info.exists() || info.isSymLink();
}

QString choose_tool(const QString &local_converter)
{
    if (local_converter_present(local_converter))
        return local_converter;
    return QStandardPaths::findExecutable(u"ffmpeg"_s);
}

FrameRateOption frame_rate_option_from_probe(const QByteArray &probe_error_stream)
{
    // Only a converter that says it does not know "-fps_mode" gets the old spelling: one that
    // fails the probe for any other reason is better served by the spelling of today.
    return probe_error_stream.contains("Unrecognized option 'fps_mode'") ? FrameRateOption::Vsync
                                                                         : FrameRateOption::FpsMode;
}

std::optional<FrameRateOption> probe_frame_rate_option(const QString &tool,
                                                       const std::atomic_bool &abort,
                                                       std::chrono::milliseconds time_limit)
{
    if (tool.isEmpty())
        return FrameRateOption::FpsMode;
    QProcess process;
    configure(process);
    // "-version" ends the run as soon as the options are read, but only once all of them are.
    if (!start(process, tool, {u"-hide_banner"_s, u"-fps_mode"_s, u"cfr"_s, u"-version"_s}))
        return FrameRateOption::FpsMode;
    // From the converter's start: the scan of a program the system has not seen, which the time
    // is for, may hold up the start itself.
    const QDeadlineTimer deadline(time_limit);
    ErrorTail errors;
    if (!wait_unless_aborted(process, abort, errors, deadline)) {
        if (!abort.load())
            qCWarning(lcConversion) << tool << "did not say within" << time_limit.count()
                                    << "ms which frame rate option it takes";
        return std::nullopt;
    }
    const FrameRateOption option = frame_rate_option_from_probe(errors.bytes());
    qCDebug(lcConversion) << tool << "takes"
                          << (option == FrameRateOption::Vsync ? "-vsync" : "-fps_mode");
    return option;
}

ConversionResult run_conversion(const QString &tool,
                                const QString &input,
                                const QString &output,
                                const std::atomic_bool &abort,
                                FrameRateOption frame_rate,
                                const ProgressListener &on_progress,
                                const SubtitleSettings &subtitles)
{
    if (abort.load())
        return {ConversionOutcome::Aborted, {}};
    if (tool.isEmpty()) {
        qCWarning(lcConversion) << input << "not converted: no converter beside the program or on"
                                << "the search path";
        return {ConversionOutcome::NotStarted, {}};
    }

    TemporaryOutput temporary(output);
    if (!temporary.created()) {
        qCWarning(lcConversion) << input << "not converted: cannot create a file in"
                                << QFileInfo(output).absolutePath();
        return {ConversionOutcome::FolderNotWritable, {}};
    }

    // An absolute input keeps a name like "pipe:1.mp4" from being read as a converter protocol.
    const QString absolute_input = QDir::toNativeSeparators(QFileInfo(input).absoluteFilePath());
    // The converter that Windows builds download reads its fonts folder through the old code page.
    const QString fonts = QDir::toNativeSeparators(
        path_for_code_page_programs(subtitles.fonts_folder));
    std::optional<SubtitlesLeftOut> subtitles_left_out;
    std::optional<SubtitleCopy> sidecar;
    ConversionPlan plan;
    const QString &sidecar_file = subtitles.file_beside;
    if (!sidecar_file.isEmpty()) {
        sidecar.emplace(sidecar_file);
        if (sidecar->problem())
            subtitles_left_out = sidecar->problem();
        else
            plan.subtitles = BurnedSubtitles{QDir::toNativeSeparators(sidecar->path()),
                                             std::nullopt,
                                             fonts};
    }
    // The converter says what its source is before its first frame. A source faster than the
    // phone plays, or with a subtitle track to burn in, is converted again at once: a moment's
    // work lost for those few, and no look at every file before its conversion.
    bool plan_settled = false;
    for (;;) {
        const QStringList vector = CONVERSION_PROFILE(tool,
                                                      absolute_input,
                                                      QDir::toNativeSeparators(temporary.path()),
                                                      frame_rate,
                                                      plan.rates,
                                                      plan.subtitles);
        QProcess process;
        configure(process);
        if (!start(process, vector.first(), vector.mid(1))) {
            if (abort.load())
                return {ConversionOutcome::Aborted, {}};
            qCWarning(lcConversion)
                << input << "not converted: cannot start" << tool << "-" << process.errorString();
            return {ConversionOutcome::NotStarted, process.errorString()};
        }
        SourceDescriptionReader description;
        std::optional<ConversionPlan> other_plan;
        bool converting = false;
        ProgressListener progress_of_this_run;
        if (on_progress)
            progress_of_this_run = [&](double fraction) {
                if (!other_plan)
                    on_progress(fraction);
            };
        ErrorTail errors(progress_of_this_run, [&](QByteArrayView piece) {
            if (!converting && tells_frames_converted(piece))
                converting = true;
            if (plan_settled || other_plan || description.complete() || !description.feed(piece))
                return;
            ConversionPlan wanted{output_rates_for(description.rates()), plan.subtitles};
            if (!wanted.subtitles && !subtitles_left_out) {
                if (const auto track = chosen_subtitle_track(description.subtitle_tracks()))
                    wanted.subtitles = BurnedSubtitles{absolute_input, *track, fonts};
            }
            if (wanted != plan) {
                other_plan = wanted;
                process.kill();
            }
        });
        if (!wait_unless_aborted(process, abort, errors))
            return {ConversionOutcome::Aborted, {}};
        plan_settled = true;
        if (other_plan) {
            plan = *other_plan;
            qCInfo(lcConversion) << input << "is converted again:" << describe(plan);
            if (abort.load())
                return {ConversionOutcome::Aborted, {}};
            continue;
        }
        ConversionResult result = converter_outcome(process, errors, input, temporary, output);
        const bool failed_on_subtitles = plan.subtitles && !converting
                                         && (result.outcome == ConversionOutcome::ConverterFailed
                                             || result.outcome
                                                    == ConversionOutcome::ConverterCrashed);
        if (failed_on_subtitles) {
            const QString refused = QFileInfo(plan.subtitles->track ? input : sidecar_file)
                                        .fileName();
            subtitles_left_out = SubtitlesLeftOut{SubtitleProblem::ConverterRefused,
                                                  refused,
                                                  result.detail};
            qCWarning(lcConversion) << input << "is converted again without its subtitles";
            plan.subtitles.reset();
            if (abort.load())
                return {ConversionOutcome::Aborted, {}};
            continue;
        }
        result.subtitles_left_out = subtitles_left_out;
        return result;
    }
}
