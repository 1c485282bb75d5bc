#include "platform/windows/processes.h"

#include <windows.h>

unsigned long join_kill_on_close_job()
{
    // Not inheritable: a converter holding a handle to its own job would keep the job, and so
    // itself, alive after the program is gone.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
        || !AssignProcessToJobObject(job, GetCurrentProcess())) {
        const DWORD error = GetLastError();
        CloseHandle(job);
        return error;
    }
    // The handle stays open for the program's whole life: closing it would end the job, and the
    // program with it.
    return 0;
}

bool process_exists(unsigned long pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    // Another user's process may refuse to be opened, and runs all the same.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}
