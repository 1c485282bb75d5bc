#include "conversion/process_lifetime.h"

#include "conversion/logging.h"

#include <QProcess>

#include <limits>

#if defined(Q_OS_WIN)
#include "conversion/process_lifetime_win.h"
#elif defined(Q_OS_LINUX)
#include "conversion/parent_death_linux.h"
#endif

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

void bind_children_to_program()
{
#ifdef Q_OS_WIN
    if (const unsigned long error = join_kill_on_close_job())
        qCWarning(lcConversion) << "converters may outlive the program: no job object, error"
                                << error;
#endif
}

void bind_to_program(QProcess &process)
{
#ifdef Q_OS_LINUX
    process.setChildProcessModifier([parent = getpid()] { die_with_parent(parent); });
#else
    Q_UNUSED(process);
#endif
}

bool process_running(qint64 pid)
{
    // Anything else would name a process group or every process to kill().
    if (pid <= 0 || pid > std::numeric_limits<qint32>::max())
        return false;
#ifdef Q_OS_WIN
    return process_exists(static_cast<unsigned long>(pid));
#else
    // Another user's process refuses the signal but exists all the same.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}
