#include "conversion/frame_rate_answers.h"

#include "conversion/converter.h"
#include "conversion/logging.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// The file as it is now: a converter replaced under the same name (an update, another build)
// shows a different size or time.
struct ConverterFile
{
    qint64 size = -1;
    QDateTime modified;

    bool operator==(const ConverterFile &) const = default;
};

std::optional<ConverterFile> converter_file(const QString &tool)
{
    const QFileInfo info(tool);
    if (!info.isFile())
        return std::nullopt;
    return ConverterFile{info.size(), info.lastModified()};
}

struct Answer
{
    ConverterFile file;
    FrameRateOption option;
};

// A question on its way: whoever asks the same converter meanwhile takes its outcome.
struct Question
{
    bool ended = false;
    bool stopped = false; // by its asker's `abort`: the outcome serves no one else
    std::optional<FrameRateOption> answer;
};

// Held only to look up and record, never while a converter runs: a converter that does not answer
// must not hold up whoever asks another. The standard library's, which the race checker of the
// ThreadSanitizer build sees, unlike the locks inside Qt's libraries.
std::mutex guard;
std::condition_variable question_ended;
QHash<QString, Answer> answers;
QHash<QString, std::shared_ptr<Question>> questions;

// How often one who waits for another's question looks whether it is told to stop.
constexpr std::chrono::milliseconds STOP_CHECK_INTERVAL{100};

QLatin1StringView spelling(FrameRateOption option)
{
    return option == FrameRateOption::Vsync ? QLatin1StringView("vsync")
                                            : QLatin1StringView("fps_mode");
}

FrameRateOption other_spelling(FrameRateOption option)
{
    return option == FrameRateOption::Vsync ? FrameRateOption::FpsMode : FrameRateOption::Vsync;
}

// FFmpeg's own words for an option it does not know, which it says before it reads any input.
bool rejects(const ConversionResult &result, FrameRateOption option)
{
    return result.outcome == ConversionOutcome::ConverterFailed
           && result.detail.contains(QLatin1StringView("Unrecognized option '") + spelling(option)
                                     + u'\'');
}

void remember(const QString &tool, FrameRateOption option)
{
    const std::optional<ConverterFile> file = converter_file(tool);
    if (!file)
        return;
    std::lock_guard lock(guard);
    answers.insert(tool, {*file, option});
}

} // namespace

FrameRateOption frame_rate_option_for(const QString &tool,
                                      const std::atomic_bool &abort,
                                      std::chrono::milliseconds time_limit)
{
    const std::optional<ConverterFile> file = converter_file(tool);
    std::unique_lock lock(guard);
    for (;;) {
        if (file) {
            const auto known = answers.constFind(tool);
            if (known != answers.constEnd() && known->file == *file)
                return known->option;
        }
        const std::shared_ptr<Question> asked = questions.value(tool);
        if (!asked)
            break;
        while (!asked->ended && !abort.load())
            question_ended.wait_for(lock, STOP_CHECK_INTERVAL);
        if (abort.load())
            return FrameRateOption::FpsMode;
        if (!asked->stopped)
            return asked->answer.value_or(FrameRateOption::FpsMode);
    }
    const auto question = std::make_shared<Question>();
    questions.insert(tool, question);
    lock.unlock();

    const std::optional<FrameRateOption> answer = probe_frame_rate_option(tool, abort, time_limit);
    const bool unchanged = file && converter_file(tool) == file;

    lock.lock();
    questions.remove(tool);
    question->ended = true;
    question->stopped = abort.load();
    question->answer = answer;
    if (answer && unchanged)
        answers.insert(tool, {*file, *answer});
    question_ended.notify_all();
    return answer.value_or(FrameRateOption::FpsMode);
}

ConversionResult run_conversion_in_its_spelling(const QString &tool,
                                                const QString &input,
                                                const QString &output,
                                                const std::atomic_bool &abort,
                                                FrameRateOption &frame_rate,
                                                const ProgressListener &on_progress,
                                                const SubtitleSettings &subtitles)
{
    ConversionResult result
        = run_conversion(tool, input, output, abort, frame_rate, on_progress, subtitles);
    if (!rejects(result, frame_rate))
        return result;
    const FrameRateOption other = other_spelling(frame_rate);
    qCDebug(lcConversion).nospace()
        << tool << " does not know -" << spelling(frame_rate) << ": converting " << input
        << " again with -" << spelling(other);
    result = run_conversion(tool, input, output, abort, other, on_progress, subtitles);
    if (result.outcome == ConversionOutcome::Converted) {
        frame_rate = other;
        remember(tool, other);
    }
    return result;
}
