#include "conversion/frame_rate_answers.h"

#include "conversion/converter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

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

// Guards the answers only, never a converter's run: a converter that does not answer must not hold
// up whoever asks another, or the same one.
QMutex answers_guard;
QHash<QString, Answer> answers;

} // namespace

FrameRateOption frame_rate_option_for(const QString &tool,
                                      const std::atomic_bool &abort,
                                      std::chrono::milliseconds time_limit)
{
    const std::optional<ConverterFile> file = converter_file(tool);
    if (file) {
        QMutexLocker lock(&answers_guard);
        const auto known = answers.constFind(tool);
        if (known != answers.constEnd() && known->file == *file)
            return known->option;
    }
    const std::optional<FrameRateOption> answer = probe_frame_rate_option(tool, abort, time_limit);
    if (!answer)
        return FrameRateOption::FpsMode;
    if (file && converter_file(tool) == file) {
        QMutexLocker lock(&answers_guard);
        answers.insert(tool, {*file, *answer});
    }
    return *answer;
}
