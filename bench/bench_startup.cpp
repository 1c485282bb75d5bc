// Start-up time to the first frame on screen, and the idle window's peak memory, for Tavrin, for
// the cheapest window that shows the same content, and for a bare Qt window, taken in turns whose
// order rotates round by round.
//
//   bench_startup ROUNDS PROBE_LIBRARY TAVRIN SAME_CONTENT_WINDOW BARE_WINDOW
#include "median.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Sample
{
    double first_frame_ms = 0;
    double peak_rss_kib = 0;
};

long long monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

double peak_rss_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

Sample measure(const std::string &program, const std::string &probe)
{
    const std::string mark = "/tmp/tavrin-first-frame-" + std::to_string(getpid());
    std::remove(mark.c_str());
    std::vector<std::string> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
    environment.push_back("LD_PRELOAD=" + probe);
    environment.push_back("FIRST_FRAME_FILE=" + mark);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program_copy = program;
    char *argv[] = {program_copy.data(), nullptr};

    const long long started = monotonic_ns();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    long long first_frame = 0;
    for (int i = 0; i < 20'000 && !first_frame; ++i) {
        std::ifstream(mark) >> first_frame;
        if (!first_frame)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Idle for a moment so that start-up work done after the first frame counts too.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Sample sample{double(first_frame - started) / 1e6, peak_rss_kib(child)};
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::remove(mark.c_str());
    if (!first_frame) {
        std::fprintf(stderr, "%s never showed a frame\n", program.c_str());
        std::exit(1);
    }
    return sample;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: bench_startup ROUNDS PROBE_LIBRARY TAVRIN SAME_CONTENT_WINDOW "
                     "BARE_WINDOW\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    constexpr int PROGRAMS = 3;
    const char *const programs[PROGRAMS] = {argv[3], argv[4], argv[5]};
    std::vector<double> ms[PROGRAMS], kib[PROGRAMS];
    for (int round = 0; round < rounds; ++round) {
        // Each program goes first, second and third equally often, so that a cache warmed by the
        // one before, or a neighbour's burst of work, does not favour any of them.
        for (int turn = 0; turn < PROGRAMS; ++turn) {
            const int program = (round + turn) % PROGRAMS;
            const Sample sample = measure(programs[program], argv[2]);
            ms[program].push_back(sample.first_frame_ms);
            kib[program].push_back(sample.peak_rss_kib);
        }
    }
    enum { TAVRIN, SAME_CONTENT, BARE };
    print_figure("startup_vs_same_content", ratios_by_round(ms[TAVRIN], ms[SAME_CONTENT]), "1.05");
    print_figure("rss_vs_same_content", ratios_by_round(kib[TAVRIN], kib[SAME_CONTENT]), "1.05");
    print_figure("startup_vs_bare_qt", ratios_by_round(ms[TAVRIN], ms[BARE]), "information");
    print_figure("rss_vs_bare_qt", ratios_by_round(kib[TAVRIN], kib[BARE]), "information");
    std::fprintf(stderr,
                 "first frame: tavrin %.1f ms, same content %.1f ms, bare %.1f ms; "
                 "peak RSS: tavrin %.0f KiB, same content %.0f KiB, bare %.0f KiB\n",
                 median(ms[TAVRIN]),
                 median(ms[SAME_CONTENT]),
                 median(ms[BARE]),
                 median(kib[TAVRIN]),
                 median(kib[SAME_CONTENT]),
                 median(kib[BARE]));
    return 0;
}
