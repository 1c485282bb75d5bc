#include "app/paths.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

QString application_path()
{
    return QCoreApplication::applicationDirPath();
}

QString local_converter_path(const QString &application_folder)
{
#ifdef Q_OS_WIN
    return application_folder + u"/ffmpeg.exe"_s;
#else
    return application_folder + u"/ffmpeg"_s;
#endif
}
