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

// Held while a converter is asked, so that the batch and the question asked ahead never both run it.
QMutex answers_guard;
QHash<QString, Answer> answers;

} // namespace

FrameRateOption frame_rate_option_for(const QString &tool, const std::atomic_bool &abort)
{
    QMutexLocker lock(&answers_guard);
    const std::optional<ConverterFile> file = converter_file(tool);
    if (file) {
        const auto known = answers.constFind(tool);
        if (known != answers.constEnd() && known->file == *file)
            return known->option;
    }
    const FrameRateOption option = probe_frame_rate_option(tool, abort);
    if (file && !abort.load() && converter_file(tool) == file)
        answers.insert(tool, {*file, option});
    return option;
}
