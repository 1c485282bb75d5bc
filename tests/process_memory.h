#pragma once

#include <QByteArray>
#include <QFile>

// One memory figure of this process from /proc/self/status ("VmRSS", "VmHWM"), in KiB; -1 where
// the system does not report it.
inline qint64 process_memory_kib(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = field + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
