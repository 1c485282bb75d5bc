#include "platform/process_status.h"

#include "platform/windows/processes.h"

#include <limits>

using namespace Qt::StringLiterals;

bool process_running(qint64 pid)
{
    // Process ids are positive 32-bit numbers on every system the program runs on.
    if (pid <= 0 || pid > std::numeric_limits<qint32>::max())
        return false;
    return process_exists(static_cast<unsigned long>(pid));
}

// Windows reports the exception that ended the process as its exit code.
QString crash_reason(int exit_code)
{
    return u"0x%1"_s.arg(quint32(exit_code), 8, 16, QChar(u'0'));
}
