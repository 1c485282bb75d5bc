// Start-up time to the first frame on screen, and the idle window's peak memory, for Tavrin and a
// bare Qt window, alternated round by round.
//
//   bench_startup ROUNDS PROBE_LIBRARY TAVRIN BARE_WINDOW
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
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_startup ROUNDS PROBE_LIBRARY TAVRIN BARE_WINDOW\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    std::vector<double> tavrin_ms, bare_ms, tavrin_kib, bare_kib;
    for (int round = 0; round < rounds; ++round) {
        const bool bare_first = round % 2;
        for (int turn = 0; turn < 2; ++turn) {
            const bool bare = (turn == 0) == bare_first;
            const Sample sample = measure(bare ? argv[4] : argv[3], argv[2]);
            (bare ? bare_ms : tavrin_ms).push_back(sample.first_frame_ms);
            (bare ? bare_kib : tavrin_kib).push_back(sample.peak_rss_kib);
        }
    }
    std::printf("startup_vs_bare_qt: %.3f (goal <= 1.15)\n", median(tavrin_ms) / median(bare_ms));
    std::printf("rss_vs_bare_qt: %.3f (goal <= 1.15)\n", median(tavrin_kib) / median(bare_kib));
    std::fprintf(
        stderr,
        "first frame: tavrin %.1f ms, bare %.1f ms; peak RSS: tavrin %.0f KiB, bare %.0f KiB\n",
        median(tavrin_ms),
        median(bare_ms),
        median(tavrin_kib),
        median(bare_kib));
    return 0;
}
