#include "app/paths.h"

#include "platform/file_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString application_path()
{
    return QCoreApplication::applicationDirPath();
}

QString local_converter_path(const QString &application_folder)
{
    return application_folder + u'/' + executable_file_name(u"ffmpeg"_s);
}

QString subtitle_fonts_path(const QString &application_folder)
{
    for (const QString &candidate :
         {application_folder + u"/fonts"_s, application_folder + u"/../share/tavrin/fonts"_s}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}
