#include "conversion/profile.h"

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

QStringList CONVERSION_PROFILE(const QString &tool, const QString &input, const QString &output)
{
    // format=yuv420p: the Baseline profile only carries 8-bit 4:2:0, so 10-bit, 4:2:2 and RGB
    // sources must be converted before they reach the encoder.
    return {tool,
            u"-y"_s,
            u"-i"_s,
            input,
            u"-vf"_s,
            u"scale=320:240:force_original_aspect_ratio=decrease,pad=320:240:(ow-iw)/2:(oh-ih)/2,"
            u"format=yuv420p"_s,
            u"-vcodec"_s,
            u"libx264"_s,
            u"-profile:v"_s,
            u"baseline"_s,
            u"-level"_s,
            u"3.0"_s,
            u"-b:v"_s,
            u"250k"_s,
            u"-maxrate"_s,
            u"300k"_s,
            u"-bufsize"_s,
            u"500k"_s,
            u"-acodec"_s,
            u"aac"_s,
            u"-b:a"_s,
            u"52k"_s,
            u"-ac"_s,
            u"1"_s,
            u"-async"_s,
            u"1"_s,
            u"-vsync"_s,
            u"cfr"_s,
            output};
}
