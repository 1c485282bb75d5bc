// A dropped folder of many files against the system's own listing of it.
//
//   bench_walk ROUNDS TREE FILES FOLDERS
// Makes TREE (FILES files in about FOLDERS folders, a tenth of them videos) unless it is there,
// then times the window's drop handling of it, from the drop to the videos found, against
// "find TREE -type f", warm cache, alternated.
#include "app/dialogs.h"
#include "app/tavrin.h"
#include "conversion/converter_download.h"
#include "median.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

class SilentDialogs final : public Dialogs
{
public:
    QStringList pick_files(QWidget *, const QString &) override { return {}; }
    QString pick_folder(QWidget *) override { return {}; }
    void warn(QWidget *, const QString &, const QString &, const QString &) override {}
    void inform(QWidget *, const QString &, const QString &) override {}
};

// Folders three levels deep, files spread evenly over them.
void make_tree(const QString &root, int files, int folders)
{
    QStringList made;
    const int per_level = std::max(2, int(std::cbrt(double(folders))));
    for (int a = 0; a < per_level && made.size() < folders; ++a) {
        for (int b = 0; b < per_level && made.size() < folders; ++b) {
            for (int c = 0; c < per_level && made.size() < folders; ++c)
                made << QString("%1/season %2/day %3/take %4").arg(root).arg(a).arg(b).arg(c);
        }
    }
    for (const QString &folder : std::as_const(made))
        QDir().mkpath(folder);
    static const char *const others[]
        = {".jpg", ".txt", ".srt", ".png", ".json", ".wav", ".xml", ".log", ".thm"};
    for (int i = 0; i < files; ++i) {
        const char *ending = i % 10 == 0 ? ".mp4" : others[i % 9];
        QFile(QString("%1/clip %2%3").arg(made.at(i % made.size())).arg(i).arg(ending))
            .open(QIODevice::WriteOnly);
    }
}

double time_find(const QString &tree)
{
    QByteArray tree_bytes = QFile::encodeName(tree);
    char find[] = "/usr/bin/find", type[] = "-type", file_type[] = "f";
    char *argv[] = {find, tree_bytes.data(), type, file_type, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) == 0)
        waitpid(child, nullptr, 0);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_walk ROUNDS TREE FILES FOLDERS\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const QString tree = QFile::decodeName(argv[2]);
    if (!QFileInfo::exists(tree))
        make_tree(tree, std::atoi(argv[3]), std::atoi(argv[4]));

    SilentDialogs dialogs;
    Tavrin tavrin(dialogs, QString(), ConverterDownload{});
    std::vector<double> program, baseline;
    qsizetype found = 0;
    time_find(tree); // warm the cache
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                QElapsedTimer clock;
                clock.start();
                tavrin.handle_drop({tree});
                while (tavrin.searching())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                program.push_back(double(clock.nsecsElapsed()) / 1e9);
                found = tavrin.file_paths().size();
            } else {
                baseline.push_back(time_find(tree));
            }
        }
    }
    print_figure("walk_vs_find", ratios_by_round(program, baseline), "0.50");
    std::fprintf(stderr,
                 "walk: %lld videos in %.1f ms; find: %.1f ms\n",
                 (long long) found,
                 median(program) * 1e3,
                 median(baseline) * 1e3);
    return 0;
}
