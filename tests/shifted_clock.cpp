#include "shifted_clock.h"

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<time_t> offset_seconds{0};

using ClockGettime = int (*)(clockid_t, timespec *);

int system_clock_gettime(clockid_t clock, timespec *time)
{
    // Looked up at the first reading, which may come before this file's own start-up.
    static const auto next = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return next(clock, time);
}

bool is_wall_clock(clockid_t clock)
{
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

} // namespace

void shift_clock(std::chrono::seconds offset)
{
    offset_seconds = offset.count();
}

extern "C" int clock_gettime(clockid_t clock, timespec *time) noexcept
{
    const int result = system_clock_gettime(clock, time);
    if (result == 0 && is_wall_clock(clock))
        time->tv_sec += offset_seconds;
    return result;
}

extern "C" int gettimeofday(timeval *__restrict time, void *__restrict zone) noexcept
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return -1;
    time->tv_sec = now.tv_sec;
    time->tv_usec = now.tv_nsec / 1000;
    // As the system's does: no one keeps a time zone there any more.
    if (zone)
        std::memset(zone, 0, sizeof(struct timezone));
    return 0;
}

extern "C" time_t time(time_t *result) noexcept
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (result)
        *result = now.tv_sec;
    return now.tv_sec;
}
