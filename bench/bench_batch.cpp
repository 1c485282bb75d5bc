// Measures what the program's batch adds to the converter's own time. The window is shown and
// given the system's desktop hooks, as the program does; every conversion on either side must
// succeed, or the run fails: a side that failed its files quickly would only look fast.
//
//   bench_batch overhead NAME GOAL ROUNDS TOOL OUTPUT_DIR INPUT...
//       The window's batch, from pressing Convert to the summary, against the same conversions
//       started one after another from a plain loop. Prints "NAME: RATIO (goal <= GOAL; rounds
//       LOWEST to HIGHEST)".
//   bench_batch stall GOAL ROUNDS TOOL OUTPUT_DIR INPUT...
//       The longest pause of the window's event loop, from just before pressing Convert to the
//       summary, in 60 Hz frames.
//   bench_batch own_cpu GOAL ROUNDS TOOL OUTPUT_DIR INPUT...
//       The program's own processor time, from pressing Convert to the summary, against that of the
//       converters it ran meanwhile. Prints "own_cpu_vs_converter: RATIO (goal <= GOAL; rounds
//       ...)".
//   bench_batch sound_cpu NAME GOAL ROUNDS TOOL OUTPUT_DIR INPUT...
//       The converters' processor time for the inputs with their sound levelled, against the same
//       conversions with it at its own loudness, only its peaks held, each from a plain loop.
//       Prints "NAME: RATIO ...".
//   bench_batch drop_stall GOAL ROUNDS TREE
//       The longest pause of the window's event loop while the folder TREE is dropped and searched,
//       from the drop to the count of the videos found, in 60 Hz frames.
#include "app/dialogs.h"
#include "app/tavrin.h"
#include "conversion/converter_download.h"
#include "conversion/output_naming.h"
#include "conversion/profile.h"
#include "median.h"
#include "platform/desktop_hooks.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Run
{
    double seconds = 0;
    qsizetype converted = 0;       // outputs made, or converters that exited with status 0
    bool reported_failure = false; // the window's summary said that some files failed
};

// Answers the choosers with the benchmark's files and ends the wait when the summary shows.
class BenchDialogs final : public Dialogs
{
public:
    QStringList files;
    QString folder;
    QEventLoop *summary_loop = nullptr;
    std::function<void()> at_summary;
    bool reported_failure = false;

    QStringList pick_files(QWidget *, const QString &) override { return files; }
    QString pick_folder(QWidget *) override { return folder; }
    void warn(QWidget *, const QString &, const QString &text, const QString &details) override
    {
        summary_shown();
        reported_failure = true;
        std::fprintf(stderr,
                     "the window reported failures:\n%s\n%s\n",
                     qPrintable(text),
                     qPrintable(details));
    }
    void inform(QWidget *, const QString &, const QString &) override { summary_shown(); }

private:
    void summary_shown()
    {
        if (at_summary)
            at_summary();
        summary_loop->quit();
    }
};

// Removes every file in the folder, so that a round counts only the outputs it made itself.
void empty_folder(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

qsizetype outputs_present(const QString &output_dir, const QStringList &inputs)
{
    return std::count_if(inputs.begin(), inputs.end(), [&](const QString &input) {
        return QFileInfo::exists(output_path(input, output_dir));
    });
}

void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// On screen as the user would see it, so that the batch's repaints cost what they cost there.
void show_on_screen(QWidget &window)
{
    window.show();
    QElapsedTimer waited;
    waited.start();
    while (!window.windowHandle()->isExposed() && waited.elapsed() < 5000)
        wait_ms(10);
    wait_ms(50);
}

// Runs one batch through the shown window, from just before the press of Convert to the summary.
// `before_click` and `at_summary` run on the window's thread at those two moments.
Run window_batch(DesktopHooks &desktop,
                 const QString &tool,
                 const QString &output_dir,
                 const QStringList &inputs,
                 const std::function<void()> &before_click = {},
                 const std::function<void()> &at_summary = {})
{
    empty_folder(output_dir);
    BenchDialogs dialogs;
    dialogs.files = inputs;
    dialogs.folder = output_dir;
    dialogs.at_summary = at_summary;
    Tavrin tavrin(dialogs, tool, ConverterDownload{}, &desktop);
    tavrin.select_files_dialog();
    tavrin.select_folder();
    show_on_screen(tavrin);
    QEventLoop loop;
    dialogs.summary_loop = &loop;
    if (before_click)
        before_click();
    QElapsedTimer clock;
    clock.start();
    tavrin.findChild<QPushButton *>(QStringLiteral("btn_convert"))->click();
    loop.exec();
    return {double(clock.nsecsElapsed()) / 1e9,
            outputs_present(output_dir, inputs),
            dialogs.reported_failure};
}

// The same conversions started from a bare loop, with nothing around them; a conversion counts as
// done when the converter exits with status 0.
Run plain_loop(const QString &tool,
               const QString &output_dir,
               const QStringList &inputs,
               SoundLevel sound = SoundLevel::Levelled)
{
    empty_folder(output_dir);
    Run run;
    QElapsedTimer clock;
    clock.start();
    for (const QString &input : inputs) {
        const QStringList vector = CONVERSION_PROFILE(tool,
                                                      QFileInfo(input).absoluteFilePath(),
                                                      output_path(input, output_dir),
                                                      FrameRateOption::FpsMode,
                                                      {},
                                                      {},
                                                      sound);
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
            if (waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                ++run.converted;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    return run;
}

// Says how many files a side failed in its worst round; true when it failed none.
bool all_converted(const QString &name,
                   const char *side,
                   const std::vector<Run> &runs,
                   const QStringList &inputs)
{
    const auto worst = std::min_element(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
        return a.converted < b.converted;
    });
    const bool reported_failure = std::any_of(runs.begin(), runs.end(), [](const Run &run) {
        return run.reported_failure;
    });
    if (worst->converted == inputs.size() && !reported_failure)
        return true;
    std::fprintf(stderr,
                 "%s: %s converted only %lld of %lld files in a round\n",
                 qPrintable(name),
                 side,
                 (long long) worst->converted,
                 (long long) inputs.size());
    return false;
}

double median_seconds(const std::vector<Run> &runs)
{
    std::vector<double> seconds;
    for (const Run &run : runs)
        seconds.push_back(run.seconds);
    return median(seconds);
}

int overhead(DesktopHooks &desktop,
             const QString &name,
             const QString &goal,
             int rounds,
             const QString &tool,
             const QString &output_dir,
             const QStringList &inputs)
{
    std::vector<Run> program, baseline;
    for (int round = 0; round < rounds; ++round) {
        // Alternating which goes first keeps a warming cache or a busy neighbour from favouring one.
        if (round % 2) {
            baseline.push_back(plain_loop(tool, output_dir, inputs));
            program.push_back(window_batch(desktop, tool, output_dir, inputs));
        } else {
            program.push_back(window_batch(desktop, tool, output_dir, inputs));
            baseline.push_back(plain_loop(tool, output_dir, inputs));
        }
    }
    const bool window_ok = all_converted(name, "the window", program, inputs);
    const bool loop_ok = all_converted(name, "the plain loop", baseline, inputs);
    if (!window_ok || !loop_ok)
        return 1;
    std::vector<double> program_seconds, baseline_seconds;
    for (const Run &run : program)
        program_seconds.push_back(run.seconds);
    for (const Run &run : baseline)
        baseline_seconds.push_back(run.seconds);
    print_figure(qPrintable(name),
                 ratios_by_round(program_seconds, baseline_seconds),
                 qPrintable(goal));
    std::fprintf(stderr,
                 "%s: %lld files, window %.3f s, plain loop %.3f s\n",
                 qPrintable(name),
                 (long long) inputs.size(),
                 median_seconds(program),
                 median_seconds(baseline));
    return 0;
}

// Nanoseconds the calling thread has spent ready to run but waiting for a processor. The machine is
// shared: while others' work holds the processors, a pause is theirs, not the window's.
long long waited_for_processor_ns()
{
    thread_local const int schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96] = {};
    if (schedstat < 0 || pread(schedstat, text, sizeof text - 1, 0) <= 0)
        return 0;
    unsigned long long ran = 0, waited = 0;
    std::sscanf(text, "%llu %llu", &ran, &waited);
    return static_cast<long long>(waited);
}

long long monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Time the window's event loop spends asleep in its poll with nothing to do. A wake-up that comes
// late there (a virtual machine whose processor the host lends elsewhere) finds the loop idle, ready
// for the next event: it is no pause of the window's making.
struct IdleWaits
{
    long long asleep_ns = 0;
    long long waited_for_processor_ns = 0; // the part of asleep_ns spent waiting for a processor
};
IdleWaits idle_waits;

// GLib's GPollFD has the layout of struct pollfd on every POSIX system.
using PollFunction = int (*)(pollfd *fds, unsigned count, int timeout_ms);
PollFunction glib_poll = nullptr;

int counted_poll(pollfd *fds, unsigned count, int timeout_ms)
{
    if (timeout_ms == 0)
        return glib_poll(fds, count, timeout_ms);
    const long long started = monotonic_ns();
    const long long waited = waited_for_processor_ns();
    const int result = glib_poll(fds, count, timeout_ms);
    idle_waits.asleep_ns += monotonic_ns() - started;
    idle_waits.waited_for_processor_ns += waited_for_processor_ns() - waited;
    return result;
}

// Counts the idle waits of the main thread's event loop, which Qt runs on GLib's default context.
// The bench links no GLib headers: Qt has loaded the library already, so its functions are looked
// up there. False when the loop does not run on GLib; pauses then include the loop's idle waits.
bool count_idle_waits()
{
    if (!QString::fromLatin1(QAbstractEventDispatcher::instance()->metaObject()->className())
             .contains(u"Glib"))
        return false;
    void *glib = dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!glib)
        return false;
    using Context = void *;
    const auto context_default = reinterpret_cast<Context (*)()>(
        dlsym(glib, "g_main_context_default"));
    const auto get_poll = reinterpret_cast<PollFunction (*)(Context)>(
        dlsym(glib, "g_main_context_get_poll_func"));
    const auto set_poll = reinterpret_cast<void (*)(Context, PollFunction)>(
        dlsym(glib, "g_main_context_set_poll_func"));
    if (!context_default || !get_poll || !set_poll)
        return false;
    glib_poll = get_poll(context_default());
    set_poll(context_default(), counted_poll);
    return true;
}

// The longest pause of the event loop: the longest time it went without running a timer that asks
// to run every millisecond, less the time it slept with nothing to do and the time its thread
// waited for a processor while working. What is left is the window's own work, and its waits on
// anything but its event loop. The plain wall-clock figure is kept as well.
class PauseMeter
{
public:
    PauseMeter()
    {
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] { close_gap(); });
    }
    void start()
    {
        last_ = now();
        ticker_.start();
    }
    // Ends the measurement: the gap still open counts too.
    void stop()
    {
        close_gap();
        ticker_.stop();
    }
    double longest_ms() const { return longest_ms_; }
    double longest_wall_clock_ms() const { return longest_wall_clock_ms_; }

private:
    struct Clocks
    {
        long long wall_ns;
        long long waited_for_processor_ns;
        IdleWaits idle;
    };
    static Clocks now() { return {monotonic_ns(), waited_for_processor_ns(), idle_waits}; }

    void close_gap()
    {
        const Clocks clocks = now();
        const long long wall = clocks.wall_ns - last_.wall_ns;
        const long long asleep = clocks.idle.asleep_ns - last_.idle.asleep_ns;
        const long long waited_while_working = (clocks.waited_for_processor_ns
                                                - last_.waited_for_processor_ns)
                                               - (clocks.idle.waited_for_processor_ns
                                                  - last_.idle.waited_for_processor_ns);
        longest_ms_ = std::max(longest_ms_, double(wall - asleep - waited_while_working) / 1e6);
        longest_wall_clock_ms_ = std::max(longest_wall_clock_ms_, double(wall) / 1e6);
        last_ = clocks;
    }

    QTimer ticker_;
    Clocks last_{};
    double longest_ms_ = 0;
    double longest_wall_clock_ms_ = 0;
};

constexpr double FRAME_MS = 1000.0 / 60.0;

int stall(DesktopHooks &desktop,
          const QString &goal,
          int rounds,
          const QString &tool,
          const QString &output_dir,
          const QStringList &inputs)
{
    if (!count_idle_waits())
        std::fprintf(stderr, "ui_stall_frames: the event loop's idle waits count as pauses\n");
    std::vector<double> longest_pauses, longest_wall_clock_pauses;
    std::vector<Run> runs;
    for (int round = 0; round < rounds; ++round) {
        PauseMeter meter;
        runs.push_back(window_batch(
            desktop, tool, output_dir, inputs, [&] { meter.start(); }, [&] { meter.stop(); }));
        longest_pauses.push_back(meter.longest_ms());
        longest_wall_clock_pauses.push_back(meter.longest_wall_clock_ms());
    }
    if (!all_converted(QStringLiteral("ui_stall_frames"), "the window", runs, inputs))
        return 1;
    print_figure("ui_stall_frames",
                 ratios_by_round(longest_pauses,
                                 std::vector<double>(longest_pauses.size(), FRAME_MS)),
                 qPrintable(goal));
    std::fprintf(stderr,
                 "longest pause: %.1f ms; on the wall clock, with idle waits and others' work: "
                 "%.1f ms\n",
                 median(longest_pauses),
                 median(longest_wall_clock_pauses));
    return 0;
}

int drop_stall(DesktopHooks &desktop, const QString &goal, int rounds, const QString &tree)
{
    if (!count_idle_waits())
        std::fprintf(stderr, "drop_stall_frames: the event loop's idle waits count as pauses\n");
    std::vector<double> longest_pauses, longest_wall_clock_pauses;
    qsizetype fewest_found = -1;
    for (int round = 0; round < rounds; ++round) {
        BenchDialogs dialogs;
        Tavrin tavrin(dialogs, QString(), ConverterDownload{}, &desktop);
        show_on_screen(tavrin);
        QEventLoop loop;
        dialogs.summary_loop = &loop;
        QTimer search_ended;
        search_ended.setInterval(1);
        QObject::connect(&search_ended, &QTimer::timeout, [&] {
            if (!tavrin.searching())
                loop.quit();
        });
        PauseMeter meter;
        meter.start();
        QTimer::singleShot(0, &tavrin, [&] {
            tavrin.handle_drop({tree});
            search_ended.start();
        });
        loop.exec();
        meter.stop();
        longest_pauses.push_back(meter.longest_ms());
        longest_wall_clock_pauses.push_back(meter.longest_wall_clock_ms());
        const qsizetype found = dialogs.reported_failure ? 0 : tavrin.file_paths().size();
        fewest_found = fewest_found < 0 ? found : std::min(fewest_found, found);
    }
    if (fewest_found <= 0) {
        std::fprintf(stderr, "drop_stall_frames: a round found no videos in %s\n", qPrintable(tree));
        return 1;
    }
    print_figure("drop_stall_frames",
                 ratios_by_round(longest_pauses,
                                 std::vector<double>(longest_pauses.size(), FRAME_MS)),
                 qPrintable(goal));
    std::fprintf(stderr,
                 "drop: %lld videos; longest pause: %.1f ms; on the wall clock: %.1f ms\n",
                 (long long) fewest_found,
                 median(longest_pauses),
                 median(longest_wall_clock_pauses));
    return 0;
}

double processor_seconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &time) {
        return double(time.tv_sec) + double(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time of the program's own threads and of its converters, which count once reaped.
struct ProcessorTime
{
    double own = 0;
    double converters = 0;
    static ProcessorTime now()
    {
        return {processor_seconds(RUSAGE_SELF), processor_seconds(RUSAGE_CHILDREN)};
    }
};

int own_cpu(DesktopHooks &desktop,
            const QString &goal,
            int rounds,
            const QString &tool,
            const QString &output_dir,
            const QStringList &inputs)
{
    std::vector<double> ratios, own_seconds, converter_seconds;
    std::vector<Run> runs;
    for (int round = 0; round < rounds; ++round) {
        ProcessorTime at_click, at_summary;
        runs.push_back(window_batch(
            desktop,
            tool,
            output_dir,
            inputs,
            [&] { at_click = ProcessorTime::now(); },
            [&] { at_summary = ProcessorTime::now(); }));
        own_seconds.push_back(at_summary.own - at_click.own);
        converter_seconds.push_back(at_summary.converters - at_click.converters);
        ratios.push_back(own_seconds.back() / converter_seconds.back());
    }
    if (!all_converted(QStringLiteral("own_cpu_vs_converter"), "the window", runs, inputs))
        return 1;
    print_figure("own_cpu_vs_converter", ratios, qPrintable(goal), 4);
    std::fprintf(stderr,
                 "own_cpu_vs_converter: the program %.3f s, its converters %.1f s\n",
                 median(own_seconds),
                 median(converter_seconds));
    return 0;
}

int sound_cpu(const QString &name,
              const QString &goal,
              int rounds,
              const QString &tool,
              const QString &output_dir,
              const QStringList &inputs)
{
    std::vector<double> levelled_seconds, peaks_held_seconds;
    std::vector<Run> levelled, peaks_held;
    const auto timed = [&](SoundLevel sound, std::vector<Run> &runs, std::vector<double> &seconds) {
        const double before = processor_seconds(RUSAGE_CHILDREN);
        runs.push_back(plain_loop(tool, output_dir, inputs, sound));
        seconds.push_back(processor_seconds(RUSAGE_CHILDREN) - before);
    };
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            timed(SoundLevel::OnlyPeaksHeld, peaks_held, peaks_held_seconds);
            timed(SoundLevel::Levelled, levelled, levelled_seconds);
        } else {
            timed(SoundLevel::Levelled, levelled, levelled_seconds);
            timed(SoundLevel::OnlyPeaksHeld, peaks_held, peaks_held_seconds);
        }
    }
    if (!all_converted(name, "levelled", levelled, inputs)
        || !all_converted(name, "only its peaks held", peaks_held, inputs))
        return 1;
    print_figure(qPrintable(name),
                 ratios_by_round(levelled_seconds, peaks_held_seconds),
                 qPrintable(goal),
                 3);
    std::fprintf(stderr,
                 "%s: %lld files, levelled %.2f s, only its peaks held %.2f s of processor time\n",
                 qPrintable(name),
                 (long long) inputs.size(),
                 median(levelled_seconds),
                 median(peaks_held_seconds));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const std::unique_ptr<DesktopHooks> desktop = make_system_desktop_hooks();
    if (arguments.size() >= 8 && arguments.at(1) == u"overhead")
        return overhead(*desktop,
                        arguments.at(2),
                        arguments.at(3),
                        arguments.at(4).toInt(),
                        arguments.at(5),
                        arguments.at(6),
                        arguments.mid(7));
    if (arguments.size() >= 7 && arguments.at(1) == u"stall")
        return stall(*desktop,
                     arguments.at(2),
                     arguments.at(3).toInt(),
                     arguments.at(4),
                     arguments.at(5),
                     arguments.mid(6));
    if (arguments.size() >= 7 && arguments.at(1) == u"own_cpu")
        return own_cpu(*desktop,
                       arguments.at(2),
                       arguments.at(3).toInt(),
                       arguments.at(4),
                       arguments.at(5),
                       arguments.mid(6));
    if (arguments.size() >= 8 && arguments.at(1) == u"sound_cpu")
        return sound_cpu(arguments.at(2),
                         arguments.at(3),
                         arguments.at(4).toInt(),
                         arguments.at(5),
                         arguments.at(6),
                         arguments.mid(7));
    if (arguments.size() == 5 && arguments.at(1) == u"drop_stall")
        return drop_stall(*desktop, arguments.at(2), arguments.at(3).toInt(), arguments.at(4));
    std::fprintf(stderr, "usage: see the head of bench_batch.cpp\n");
    return 2;
}
