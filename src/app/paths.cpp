#include "app/paths.h"

#include "platform/file_names.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

QString application_path()
{
    return QCoreApplication::applicationDirPath();
}

QString local_converter_path(const QString &application_folder)
{
    return application_folder + u'/' + executable_file_name(u"ffmpeg"_s);
}
