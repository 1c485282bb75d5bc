// QProcess starts a program by a vfork-like clone whose child, on the parent's memory, calls execv
// (execve when given an environment) from Qt Core; these definitions come first. The child only
// reads and counts through atomics and sleeps, as a child sharing its parent's memory may. Qt Core
// opens files with open64, which comes from here too.
#include "hanging_start.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

std::atomic_bool held{false};
std::atomic_int hanging{0};

using Open = int (*)(const char *, int, ...);
using Execv = int (*)(const char *, char *const[]);
using Execve = int (*)(const char *, char *const[], char *const[]);
// Looked up at start-up, never in a child.
const Execv next_execv = reinterpret_cast<Execv>(dlsym(RTLD_NEXT, "execv"));
const Execve next_execve = reinterpret_cast<Execve>(dlsym(RTLD_NEXT, "execve"));

void wait_while_held()
{
    ++hanging;
    const timespec pause{0, 5'000'000};
    while (held)
        nanosleep(&pause, nullptr);
    --hanging;
}

void hang_while_held(char *const arguments[])
{
    bool marked = false;
    for (char *const *argument = arguments; *argument && !marked; ++argument)
        marked = std::strstr(*argument, HANGING_START) != nullptr;
    if (marked && held)
        wait_while_held();
}

} // namespace

void hold_hanging_starts(bool hold)
{
    held = hold;
}

int hanging_starts()
{
    return hanging;
}

extern "C" int execv(const char *path, char *const arguments[])
{
    hang_while_held(arguments);
    return next_execv(path, arguments);
}

extern "C" int execve(const char *path, char *const arguments[], char *const environment[])
{
    hang_while_held(arguments);
    return next_execve(path, arguments, environment);
}

extern "C" int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    // Looked up at the first opening, which may come before this file's own start-up.
    static const Open next_open64 = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    if (held && std::strstr(path, HANGING_READ))
        wait_while_held();
    return next_open64(path, flags, mode);
}
