#pragma once

#include <QString>
#include <QtGlobal>

// Whether a process with this id runs on this machine. Another user's process counts; so does one
// that has ended but has not been reaped yet.
bool process_running(qint64 pid);

// What the system says ended a process that did not exit normally, from the exit code QProcess
// reports for it.
QString crash_reason(int exit_code);
