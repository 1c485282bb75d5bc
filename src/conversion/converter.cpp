#include "conversion/converter.h"

#include "conversion/logging.h"
#include "conversion/process_lifetime.h"
#include "conversion/profile.h"
#include "conversion/stale_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "conversion/hidden_console_win.h"
#endif

#include <filesystem>
#include <system_error>

using namespace Qt::StringLiterals;

namespace {

constexpr int ABORT_POLL_MS = 20;

std::filesystem::path to_fs_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Replaces `target` with `source` in one step, an existing target included.
bool replace_file(const QString &source, const QString &target)
{
    std::error_code error;
    std::filesystem::rename(to_fs_path(source), to_fs_path(target), error);
    return !error;
}

// A name for the converter to write to, in the output folder so that the final rename stays on
// one file system. It ends in ".mp4" because the converter picks the container from the name.
class TemporaryOutput
{
public:
    explicit TemporaryOutput(const QString &output)
    {
        // Claimed with an exclusive create, so two batches writing to one folder never share it.
        // Its name says which process it belongs to: should the program die before removing it,
        // a later batch into the folder sweeps it up (see remove_stale_files).
        const QString folder = QFileInfo(output).absolutePath();
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QString candidate
                = folder + u'/'
                  + owned_file_name(temporary_output_shape(),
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
    bool commit_to(const QString &output)
    {
        if (!replace_file(path_, output))
            return false;
        path_.clear();
        return true;
    }

private:
    QString path_;
};

void configure(QProcess &process)
{
    // The converter must not read the user's keystrokes, and its chatter is of no use to anyone:
    // sending both streams to the null device means it can never block on a full pipe.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *arguments) {
        hide_console_window(arguments->startupInfo);
    });
#endif
    // run_conversion waits for the converter on the thread that starts it, so that thread outlives
    // it as bind_to_program needs.
    bind_to_program(process);
}

// Waits for the converter, killing it when `abort` is set. True when it ran to its end.
bool wait_unless_aborted(QProcess &process, const std::atomic_bool &abort)
{
    while (!process.waitForFinished(ABORT_POLL_MS)) {
        if (process.state() == QProcess::NotRunning)
            return true;
        if (abort.load()) {
            process.kill();
            process.waitForFinished(-1);
            return false;
        }
    }
    return true;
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

ConversionOutcome run_conversion(const QString &tool,
                                 const QString &input,
                                 const QString &output,
                                 const std::atomic_bool &abort)
{
    if (abort.load())
        return ConversionOutcome::Aborted;
    if (tool.isEmpty()) {
        qCWarning(lcConversion) << "no converter beside the program or on the search path";
        return ConversionOutcome::NotStarted;
    }

    TemporaryOutput temporary(output);
    if (!temporary.created()) {
        qCWarning(lcConversion) << "cannot create a file in" << QFileInfo(output).absolutePath();
        return ConversionOutcome::Failed;
    }

    // An absolute input keeps a name like "pipe:1.mp4" from being read as a converter protocol.
    const QString absolute_input = QDir::toNativeSeparators(QFileInfo(input).absoluteFilePath());
    const QStringList vector = CONVERSION_PROFILE(tool,
                                                  absolute_input,
                                                  QDir::toNativeSeparators(temporary.path()));

    QProcess process;
    configure(process);
    process.start(vector.first(), vector.mid(1));
    if (!process.waitForStarted(-1)) {
        qCWarning(lcConversion) << "cannot start" << tool << process.errorString();
        return ConversionOutcome::NotStarted;
    }
    if (!wait_unless_aborted(process, abort))
        return ConversionOutcome::Aborted;

    const bool exited_cleanly = process.exitStatus() == QProcess::NormalExit
                                && process.exitCode() == 0;
    if (!exited_cleanly) {
        if (process.exitStatus() == QProcess::NormalExit)
            qCWarning(lcConversion)
                << input << "converter exited with status" << process.exitCode();
        else
            qCWarning(lcConversion) << input << "converter crashed:" << process.errorString();
        return ConversionOutcome::Failed;
    }
    if (!temporary.commit_to(output)) {
        qCWarning(lcConversion) << "cannot put the result in place as" << output;
        return ConversionOutcome::Failed;
    }
    return ConversionOutcome::Converted;
}
