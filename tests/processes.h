#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>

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

// The pids of this process's children that are still alive (zombies included).
inline QList<qint64> child_processes()
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc"))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing paren.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> after_name = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after_name.value(1).toLongLong() == QCoreApplication::applicationPid())
            children << line.left(line.indexOf(' ')).toLongLong();
    }
    return children;
}

// Whether a child of this process runs with this text among its arguments.
inline bool child_running_with(const QString &argument_part)
{
    for (const qint64 pid : child_processes()) {
        QFile command_line(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (command_line.open(QIODevice::ReadOnly)
            && command_line.readAll().contains(argument_part.toUtf8()))
            return true;
    }
    return false;
}
