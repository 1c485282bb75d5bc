#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Small file helpers shared by the tests.

inline QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The names of `count` videos: "v1.mp4" to "v{count}.mp4".
inline QStringList numbered_videos(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("v%1.mp4").arg(i);
    return names;
}

// Creates each named file in the folder (its content a short stand-in) and returns their paths.
inline QStringList make_files(const QString &folder, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        const QString path = QDir(folder).filePath(name);
        if (!write_file(path, "video"))
            qFatal("cannot write %s", qPrintable(path));
        paths << path;
    }
    return paths;
}

// Every entry of a folder, hidden ones included, sorted by name.
inline QStringList entries_of(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                  | QDir::System);
}
