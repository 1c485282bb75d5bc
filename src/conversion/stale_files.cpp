#include "conversion/stale_files.h"

#include "conversion/logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

using namespace Qt::StringLiterals;

OwnedFileShape temporary_output_shape()
{
    return {u".tavrin-"_s, u".mp4"_s};
}

OwnedFileShape download_part_shape(const QString &target)
{
    return {QFileInfo(target).fileName() + u'.', u".part"_s};
}

QString owned_file_name(const OwnedFileShape &shape, const QString &random)
{
    return shape.prefix + QString::number(QCoreApplication::applicationPid()) + u'-' + random
           + shape.suffix;
}

qint64 owner_of(const QString &file_name, const OwnedFileShape &shape)
{
    if (!file_name.startsWith(shape.prefix) || !file_name.endsWith(shape.suffix)
        || file_name.size() < shape.prefix.size() + shape.suffix.size())
        return 0;
    static const QRegularExpression middle_shape(u"^([1-9][0-9]{0,9})-[A-Za-z0-9]+$"_s);
    const QRegularExpressionMatch match = middle_shape.match(
        QStringView(file_name).sliced(shape.prefix.size(),
                                      file_name.size() - shape.prefix.size() - shape.suffix.size()));
    if (!match.hasMatch())
        return 0;
    const qint64 pid = match.capturedView(1).toLongLong();
    return pid <= std::numeric_limits<qint32>::max() ? pid : 0;
}

int remove_stale_files(const QString &folder,
                       const OwnedFileShape &shape,
                       const std::function<bool(qint64 pid)> &running)
{
    int removed = 0;
    const QFileInfoList candidates = QDir(folder).entryInfoList({shape.prefix + u'*' + shape.suffix},
                                                                QDir::Files | QDir::Hidden
                                                                    | QDir::NoSymLinks);
    for (const QFileInfo &candidate : candidates) {
        const qint64 pid = owner_of(candidate.fileName(), shape);
        if (pid == 0 || running(pid))
            continue;
        if (QFile::remove(candidate.filePath()))
            ++removed;
        else
            qCDebug(lcConversion) << "cannot remove the stale" << candidate.filePath();
    }
    return removed;
}
