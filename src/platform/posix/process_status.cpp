#include "platform/process_status.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <signal.h>

bool process_running(qint64 pid)
{
    // Anything else would name a process group or every process to kill().
    if (pid <= 0 || pid > std::numeric_limits<qint32>::max())
        return false;
    // Another user's process refuses the signal but exists all the same.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The exit code is the signal that ended the process.
QString crash_reason(int exit_code)
{
    return QString::fromLocal8Bit(::strsignal(exit_code));
}
