#include "platform/process_status.h"

#include <limits>

using namespace Qt::StringLiterals;

// Without a system to ask, every process that can exist counts as running: no file is ever taken
// from under a program still writing it, and what a program that died left on this computer stays.
bool process_running(qint64 pid)
{
    return pid > 0 && pid <= std::numeric_limits<qint32>::max();
}

// Only the number the process ended with is known.
QString crash_reason(int exit_code)
{
    return u"exit code %1"_s.arg(exit_code);
}
