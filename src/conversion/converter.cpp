#include "conversion/converter.h"

#include "conversion/converter_progress.h"
#include "conversion/error_reason.h"
#include "conversion/logging.h"
#include "conversion/phone_subtitles.h"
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

// Why the system would refuse to run `program`, if it plainly would. Asked before the system is:
// Qt 6.4 leaves a descriptor open for each program it fails to start, and a batch whose converter
// cannot run tries it once for every file.
std::optional<QString> why_it_cannot_run(const QString &program)
{
    const QFileInfo file(program);
    if (!file.isAbsolute())
        return std::nullopt;
    if (!file.exists())
        return u"no such file"_s;
    if (!file.isFile())
        return u"not a file"_s;
    if (!file.isExecutable())
        return u"not executable"_s;
    return std::nullopt;
}

// Starts the converter and waits until it runs; gives why it did not, if it did not. The system may
// hold its start up for good, as for a converter on a network share that stopped answering:
// meanwhile the thread may be left behind.
std::optional<QString> start(QProcess &process, const QString &program, const QStringList &arguments)
{
    const OwnedThread::AwaitingTheSystem starting;
    if (std::optional<QString> refusal = why_it_cannot_run(program))
        return refusal;
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return process.errorString();
    return std::nullopt;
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
    SoundLevel sound = SoundLevel::Levelled;
};

// What the converter's description of its source calls for, where the plan differs: the rates
// the phone plays, and the film's own subtitle track where nothing else is burned in.
struct ChangeOfPlan
{
    OutputRates rates;
    std::optional<int> subtitle_track; // counted among the film's subtitle tracks alone
    QString subtitle_codec;
};

std::optional<ChangeOfPlan> change_of_plan(const SourceDescriptionReader &description,
                                           const ConversionPlan &plan,
                                           bool looks_for_a_track)
{
    ChangeOfPlan change{output_rates_for(description.rates()), std::nullopt, {}};
    if (looks_for_a_track) {
        if (const auto track = chosen_subtitle_track(description.subtitle_tracks())) {
            change.subtitle_track = track;
            change.subtitle_codec = description.subtitle_tracks().at(*track).codec;
        }
    }
    if (change.rates == plan.rates && !change.subtitle_track)
        return std::nullopt;
    return change;
}

QString describe(const ChangeOfPlan &change)
{
    QStringList parts;
    if (change.rates.frame_rate)
        parts << u"%1/%2 frames a second"_s.arg(change.rates.frame_rate->numerator)
                     .arg(change.rates.frame_rate->denominator);
    if (change.rates.sample_rate)
        parts << u"%1 Hz"_s.arg(*change.rates.sample_rate);
    if (change.subtitle_track)
        parts << u"its subtitle track %1 burned in"_s.arg(*change.subtitle_track);
    return parts.join(u", "_s);
}

// Takes a film's subtitle track out into `into`, in the renderer's own format for styled ones
// and SubRip for the rest: the converter reads the film once without decoding it. Empty when it
// did, else the converter's reason; none when aborted.
std::optional<QString> extract_subtitle_track(const QString &tool,
                                              const QString &input,
                                              int track,
                                              const QString &into,
                                              const std::atomic_bool &abort)
{
    const QString format = QFileInfo(into).suffix();
    QProcess process;
    configure(process);
    const std::optional<QString> not_started = start(process,
                                                     tool,
                                                     {u"-hide_banner"_s,
                                                      u"-y"_s,
                                                      u"-i"_s,
                                                      input,
                                                      u"-map"_s,
                                                      u"0:s:%1"_s.arg(track),
                                                      u"-c:s"_s,
                                                      format,
                                                      u"-f"_s,
                                                      format,
                                                      QDir::toNativeSeparators(into)});
    if (not_started)
        return abort.load() ? std::nullopt : not_started;
    ErrorTail errors;
    if (!wait_unless_aborted(process, abort, errors))
        return std::nullopt;
    if (process.exitStatus() != QProcess::NormalExit)
        return crash_description(process);
    if (process.exitCode() != 0)
        return converter_error_reason(errors.bytes());
    return QString();
}

// The subtitles a conversion burns in, prepared for the phone: the file beside the input, else
// the film's own track; and why those that go with it were left out.
class FilmSubtitles
{
public:
    FilmSubtitles(const SubtitleSettings &settings, const QString &input)
        : settings_(settings)
        , input_(input)
    {
        if (!settings.file_beside.isEmpty())
            prepare(settings.file_beside, QFileInfo(settings.file_beside).fileName());
    }

    std::optional<BurnedSubtitles> burned() const
    {
        if (!prepared_)
            return std::nullopt;
        return BurnedSubtitles{QDir::toNativeSeparators(prepared_->path()),
                               fonts_folder(),
                               prepared_->styled()};
    }
    // Whether the film's own tracks are looked at: nothing beside it could be drawn, and no
    // track was taken yet.
    bool looks_for_a_track() const { return !burned() && !track_taken_; }

    // Prepares the film's track `track`, taken out by the converter. False when aborted.
    bool take_track(const QString &tool,
                    int track,
                    const QString &codec,
                    const std::atomic_bool &abort)
    {
        track_taken_ = true;
        const bool styled = codec == u"ass" || codec == u"ssa";
        QTemporaryFile extracted(QDir::tempPath() + u"/tavrin-XXXXXX."_s
                                 + (styled ? u"ass"_s : u"srt"_s));
        const QString film = QFileInfo(input_).fileName();
        if (!extracted.open()) {
            qCWarning(lcConversion) << input_ << "subtitle track" << track
                                    << "left out: no room for it -" << extracted.errorString();
            leave_out(SubtitlesLeftOut{SubtitleProblem::Unreadable, film, extracted.errorString()});
            return true;
        }
        extracted.close();
        const std::optional<QString> failure = extract_subtitle_track(tool,
                                                                      QDir::toNativeSeparators(
                                                                          input_),
                                                                      track,
                                                                      extracted.fileName(),
                                                                      abort);
        if (!failure)
            return false;
        if (!failure->isEmpty()) {
            qCWarning(lcConversion) << input_ << "subtitle track" << track
                                    << "left out: the converter cannot take it out -" << *failure;
            leave_out(SubtitlesLeftOut{SubtitleProblem::ConverterRefused, film, *failure});
            return true;
        }
        prepare(extracted.fileName(), film);
        return true;
    }

    // Whether the converter failed on them: its reason comes from the filter that draws them,
    // or names their file. The filter says what fonts it picks on every run, so that it speaks
    // at all tells nothing.
    bool blamed_for(const QString &reason, const QByteArray &errors) const
    {
        if (!prepared_ || reason.isEmpty())
            return false;
        if (reason.contains(QFileInfo(prepared_->path()).fileName()))
            return true;
        const QByteArray said = reason.toUtf8();
        for (const QByteArray &line : errors.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.endsWith(said) && trimmed.startsWith("[Parsed_subtitles_"))
                return true;
        }
        return false;
    }

    // The converter failed on them: the film goes on without them, for `reason`, told in the
    // words of the user's own file rather than of its prepared copy.
    void refused(QString reason)
    {
        reason.replace(burned()->file, named_as_).replace(prepared_->path(), named_as_);
        leave_out(SubtitlesLeftOut{SubtitleProblem::ConverterRefused, named_as_, reason});
    }

    const std::optional<SubtitlesLeftOut> &left_out() const { return left_out_; }

private:
    QString fonts_folder() const
    {
        // The converter that Windows builds download reads its fonts folder through the old code
        // page.
        return QDir::toNativeSeparators(path_for_code_page_programs(settings_.fonts_folder));
    }
    void prepare(const QString &file, const QString &named_as)
    {
        named_as_ = named_as;
        prepared_ = std::make_unique<PhoneSubtitles>(file, settings_.fonts_folder, named_as);
        if (prepared_->problem())
            leave_out(*prepared_->problem());
        else
            left_out_.reset();
    }
    void leave_out(SubtitlesLeftOut why)
    {
        left_out_ = std::move(why);
        prepared_.reset();
    }

    SubtitleSettings settings_;
    QString input_;
    QString named_as_;
    std::unique_ptr<PhoneSubtitles> prepared_;
    std::optional<SubtitlesLeftOut> left_out_;
    bool track_taken_ = false;
};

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

// How one run of the converter ended.
struct RunEnd
{
    bool aborted = false;
    // Stopped before its first frame, for what its source's description called for.
    std::optional<ChangeOfPlan> change;
    // Otherwise, what became of the conversion.
    ConversionResult result;
    bool converted_a_frame = false;
    QByteArray errors; // the tail of its error stream

    bool failed_before_a_frame() const
    {
        return !converted_a_frame
               && (result.outcome == ConversionOutcome::ConverterFailed
                   || result.outcome == ConversionOutcome::ConverterCrashed);
    }
};

// Asked once the converter has described its source, before its first frame: another plan, or
// none to go on.
using Reconsider = std::function<std::optional<ChangeOfPlan>(const SourceDescriptionReader &)>;

// Runs the converter on `vector` once and waits for it: see run_conversion. Its progress reaches
// `on_progress` unless the run is stopped for another plan.
RunEnd run_converter(const QStringList &vector,
                     const QString &input,
                     TemporaryOutput &temporary,
                     const QString &output,
                     const std::atomic_bool &abort,
                     const ProgressListener &on_progress,
                     const Reconsider &reconsider)
{
    RunEnd run;
    QProcess process;
    configure(process);
    if (const std::optional<QString> not_started = start(process, vector.first(), vector.mid(1))) {
        run.aborted = abort.load();
        if (!run.aborted)
            qCWarning(lcConversion)
                << input << "not converted: cannot start" << vector.first() << "-" << *not_started;
        run.result = {ConversionOutcome::NotStarted, *not_started};
        return run;
    }
    SourceDescriptionReader description;
    ProgressListener progress_of_this_run;
    if (on_progress)
        progress_of_this_run = [&](double fraction) {
            if (!run.change)
                on_progress(fraction);
        };
    ErrorTail errors(progress_of_this_run, [&](QByteArrayView piece) {
        if (!run.converted_a_frame && tells_frames_converted(piece))
            run.converted_a_frame = true;
        if (!reconsider || run.change || description.complete() || !description.feed(piece))
            return;
        run.change = reconsider(description);
        if (run.change)
            process.kill();
    });
    if (!wait_unless_aborted(process, abort, errors)) {
        run.aborted = true;
        return run;
    }
    if (!run.change) {
        run.result = converter_outcome(process, errors, input, temporary, output);
        run.errors = errors.bytes();
    }
    return run;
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
    if (start(process, tool, {u"-hide_banner"_s, u"-fps_mode"_s, u"cfr"_s, u"-version"_s})
            .has_value())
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

    // Before anything is written: reading the subtitles may be held up by a share that stopped
    // answering, and the batch left behind meanwhile.
    FilmSubtitles film_subtitles(subtitles, QFileInfo(input).absoluteFilePath());
    if (abort.load())
        return {ConversionOutcome::Aborted, {}};

    TemporaryOutput temporary(output);
    if (!temporary.created()) {
        qCWarning(lcConversion) << input << "not converted: cannot create a file in"
                                << QFileInfo(output).absolutePath();
        return {ConversionOutcome::FolderNotWritable, {}};
    }

    // An absolute input keeps a name like "pipe:1.mp4" from being read as a converter protocol.
    const QString absolute_input = QDir::toNativeSeparators(QFileInfo(input).absoluteFilePath());
    ConversionPlan plan{{}, film_subtitles.burned(), SoundLevel::Levelled};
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
                                                      plan.subtitles,
                                                      plan.sound);
        Reconsider reconsider;
        if (!plan_settled)
            reconsider = [&](const SourceDescriptionReader &description) {
                return change_of_plan(description, plan, film_subtitles.looks_for_a_track());
            };
        plan_settled = true;
        RunEnd run = run_converter(vector, input, temporary, output, abort, on_progress, reconsider);
        if (run.aborted)
            return {ConversionOutcome::Aborted, {}};
        if (run.change) {
            qCInfo(lcConversion) << input << "is converted again:" << describe(*run.change);
            plan.rates = run.change->rates;
            if (run.change->subtitle_track
                && !film_subtitles.take_track(tool,
                                              *run.change->subtitle_track,
                                              run.change->subtitle_codec,
                                              abort))
                return {ConversionOutcome::Aborted, {}};
            plan.subtitles = film_subtitles.burned();
        } else if (run.failed_before_a_frame()
                   && film_subtitles.blamed_for(run.result.detail, run.errors)) {
            film_subtitles.refused(run.result.detail);
            qCWarning(lcConversion) << input << "is converted again without its subtitles";
            plan.subtitles.reset();
        } else if (run.result.outcome == ConversionOutcome::ConverterCrashed
                   && plan.sound == SoundLevel::Levelled) {
            // FFmpeg 5.1's dynaudnorm crashes on sound shorter than about a second: such a
            // file is better converted at its own loudness than not at all.
            qCWarning(lcConversion) << input << "is converted again at its own loudness";
            plan.sound = SoundLevel::OnlyPeaksHeld;
        } else {
            run.result.subtitles_left_out = film_subtitles.left_out();
            return run.result;
        }
        if (abort.load())
            return {ConversionOutcome::Aborted, {}};
    }
}
