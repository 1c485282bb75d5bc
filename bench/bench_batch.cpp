// Measures what the program's batch adds to the converter's own time.
//
//   bench_batch overhead NAME GOAL ROUNDS TOOL OUTPUT_DIR INPUT...
//       The window's batch, from pressing Convert to the summary, against the same conversions
//       started one after another from a plain loop. Prints "NAME: RATIO (goal <= GOAL)".
//   bench_batch stall GOAL ROUNDS TOOL OUTPUT_DIR INPUT...
//       The longest pause of the window's event loop during the batch, in 60 Hz frames.
#include "app/dialogs.h"
#include "app/tavrin.h"
#include "conversion/output_naming.h"
#include "conversion/profile.h"
#include "conversion/provisioning.h"
#include "median.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Answers the choosers with the benchmark's files and ends the wait when the summary shows.
class BenchDialogs final : public Dialogs
{
public:
    QStringList files;
    QString folder;
    QEventLoop *summary_loop = nullptr;

    QStringList pick_files(QWidget *, const QString &) override { return files; }
    QString pick_folder(QWidget *) override { return folder; }
    void warn(QWidget *, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "batch reported failures:\n%s\n", qPrintable(text));
        summary_loop->quit();
    }
    void inform(QWidget *, const QString &, const QString &) override { summary_loop->quit(); }
};

// Runs one batch through the window, from the press of Convert to the summary; returns seconds.
// `during` runs on the event loop while the batch goes on.
double window_batch(const QString &tool,
                    const QString &output_dir,
                    const QStringList &inputs,
                    const std::function<void(QEventLoop &)> &during = {})
{
    BenchDialogs dialogs;
    dialogs.files = inputs;
    dialogs.folder = output_dir;
    Tavrin tavrin(dialogs, tool, ConverterDownload{});
    tavrin.select_files_dialog();
    tavrin.select_folder();
    QEventLoop loop;
    dialogs.summary_loop = &loop;
    QElapsedTimer clock;
    clock.start();
    tavrin.findChild<QPushButton *>(QStringLiteral("btn_convert"))->click();
    if (during)
        during(loop);
    loop.exec();
    return double(clock.nsecsElapsed()) / 1e9;
}

// The same conversions started from a bare loop, with nothing around them; returns seconds.
double plain_loop(const QString &tool, const QString &output_dir, const QStringList &inputs)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString &input : inputs) {
        const QStringList vector = CONVERSION_PROFILE(tool,
                                                      QFileInfo(input).absoluteFilePath(),
                                                      output_path(input, output_dir));
        std::vector<QByteArray> encoded;
        for (const QString &item : vector)
            encoded.push_back(item.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &item : encoded)
            argv.push_back(item.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int fd : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    return double(clock.nsecsElapsed()) / 1e9;
}

int overhead(const QString &name,
             const QString &goal,
             int rounds,
             const QString &tool,
             const QString &output_dir,
             const QStringList &inputs)
{
    std::vector<double> program, baseline;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first keeps a warming cache or a busy neighbour from favouring one.
        if (round % 2) {
            baseline.push_back(plain_loop(tool, output_dir, inputs));
            program.push_back(window_batch(tool, output_dir, inputs));
        } else {
            program.push_back(window_batch(tool, output_dir, inputs));
            baseline.push_back(plain_loop(tool, output_dir, inputs));
        }
    }
    std::printf("%s: %.3f (goal <= %s)\n",
                qPrintable(name),
                median(program) / median(baseline),
                qPrintable(goal));
    return 0;
}

int stall(const QString &goal,
          int rounds,
          const QString &tool,
          const QString &output_dir,
          const QStringList &inputs)
{
    constexpr double FRAME_MS = 1000.0 / 60.0;
    std::vector<double> longest_pauses;
    for (int round = 0; round < rounds; ++round) {
        double longest_ms = 0;
        QElapsedTimer since_tick;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest_ms = std::max(longest_ms, double(since_tick.nsecsElapsed()) / 1e6);
            since_tick.restart();
        });
        window_batch(tool, output_dir, inputs, [&](QEventLoop &) {
            since_tick.start();
            ticker.start();
        });
        ticker.stop();
        longest_pauses.push_back(longest_ms);
    }
    std::printf("ui_stall_frames: %.3f (goal <= %s)\n",
                median(longest_pauses) / FRAME_MS,
                qPrintable(goal));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() >= 8 && arguments.at(1) == u"overhead")
        return overhead(arguments.at(2),
                        arguments.at(3),
                        arguments.at(4).toInt(),
                        arguments.at(5),
                        arguments.at(6),
                        arguments.mid(7));
    if (arguments.size() >= 7 && arguments.at(1) == u"stall")
        return stall(arguments.at(2),
                     arguments.at(3).toInt(),
                     arguments.at(4),
                     arguments.at(5),
                     arguments.mid(6));
    std::fprintf(stderr, "usage: see the head of bench_batch.cpp\n");
    return 2;
}
