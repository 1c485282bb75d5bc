/*
 * Judges a file by its name first and opens it only for ".ts", with one extension list behind the
 * name tests and the chooser's filter, so that an ending added there reaches both.
 */
#include "dnd/video_names.h"

#include <QFile>

using namespace Qt::StringLiterals;

const QStringList &VIDEO_EXTENSIONS()
{
    // Lower case, with the dot, and at most eight characters each: the POSIX scan packs an ending
    // into a 64-bit integer.
    static const QStringList extensions{
        u".mp4"_s,  u".avi"_s, u".mkv"_s, u".mov"_s, u".wmv"_s,  u".m4v"_s, u".webm"_s, u".flv"_s,
        u".f4v"_s,  u".3gp"_s, u".3g2"_s, u".mpg"_s, u".mpeg"_s, u".vob"_s, u".ts"_s,   u".mts"_s,
        u".m2ts"_s, u".ogv"_s, u".asf"_s, u".rm"_s,  u".rmvb"_s, u".dv"_s,  u".divx"_s, u".mxf"_s,
    };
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

bool is_transport_stream_name(const QString &name)
{
    // The dot matters: "a.mts" and "a.m2ts" do not end in ".ts", so is_video_file() accepts them
    // by name alone.
    return name.toLower().endsWith(u".ts"_s);
}

bool starts_as_transport_stream(QByteArrayView head)
{
    constexpr char SYNC = 0x47;
    constexpr qsizetype PACKET = 188;
    constexpr qsizetype TIME_CODE = 4;
    const auto sync_at = [head](qsizetype offset) {
        return head.size() > offset && head[offset] == SYNC;
    };
    // With time codes a packet spans 4 + 188 = 192 bytes, which puts the second sync at 4 + 192 =
    // 196, the last byte of a full head. A shorter head fails the test instead of being read past
    // its end.
    return (sync_at(0) && sync_at(PACKET))
           || (sync_at(TIME_CODE) && sync_at(TIME_CODE + TIME_CODE + PACKET));
}

bool is_video_file(const QString &path)
{
    if (!is_video_name(path))
        return false;
    if (!is_transport_stream_name(path))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
           && starts_as_transport_stream(file.read(TRANSPORT_STREAM_HEAD));
}

QString video_files_filter()
{
    QStringList patterns;
    for (const QString &extension : VIDEO_EXTENSIONS())
        patterns << u'*' + extension;
    return u"Video Files ("_s + patterns.join(u' ') + u')';
}
