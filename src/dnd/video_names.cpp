#include "dnd/video_names.h"

using namespace Qt::StringLiterals;

const QStringList &VIDEO_EXTENSIONS()
{
    static const QStringList extensions{u".mp4"_s, u".avi"_s, u".mkv"_s, u".mov"_s, u".wmv"_s};
    return extensions;
}

bool is_video_name(const QString &name)
{
    const QString lower = name.toLower();
    for (const QString &extension : VIDEO_EXTENSIONS()) {
        if (lower.endsWith(extension))
            return true;
    }
    return false;
}

QString video_files_filter()
{
    QStringList patterns;
    for (const QString &extension : VIDEO_EXTENSIONS())
        patterns << u'*' + extension;
    return u"Video Files ("_s + patterns.join(u' ') + u')';
}
