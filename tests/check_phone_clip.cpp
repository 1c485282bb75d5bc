// Tells whether a file is a clip the phones play, for the tests that are scripts:
//   check_phone_clip FILE with-audio|silent [WIDTHxHEIGHT[+LEFT+TOP]]
// With a size, the clip must also show the grey picture with the darker top left quarter that it
// was made from at that size, the right way up: centred, or with its top left corner at LEFT, TOP
// where a clip with subtitles has its picture moved up. Prints what is wrong, a line each, and
// exits with 1; or says that the clip is right.
#include "phone_clip.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    QTextStream out(stdout);
    const QRegularExpressionMatch geometry
        = QRegularExpression(R"(^(\d+)x(\d+)(?:\+(\d+)\+(\d+))?$)").match(arguments.value(3));
    const QSize picture(geometry.captured(1).toInt(), geometry.captured(2).toInt());
    if (arguments.size() < 3 || arguments.size() > 4
        || !QStringList{"with-audio", "silent"}.contains(arguments.at(2))
        || (arguments.size() == 4 && picture.isEmpty())) {
        out << "usage: check_phone_clip FILE with-audio|silent [WIDTHxHEIGHT[+LEFT+TOP]]\n";
        return 2;
    }
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    const QString ffprobe = QStandardPaths::findExecutable("ffprobe");
    if (ffmpeg.isEmpty() || ffprobe.isEmpty()) {
        out << "ffmpeg or ffprobe is missing: apt-get install ffmpeg\n";
        return 2;
    }
    const QString &file = arguments.at(1);
    QStringList faults = phone_clip_faults(ffprobe, file, arguments.at(2) == "with-audio");
    if (geometry.hasCaptured(3))
        faults << picture_faults(ffmpeg,
                                 file,
                                 QRect(QPoint(geometry.captured(3).toInt(),
                                              geometry.captured(4).toInt()),
                                       picture));
    else if (!picture.isEmpty())
        faults << picture_faults(ffmpeg, file, picture);
    for (const QString &fault : faults)
        out << "FAIL: " << file << ": " << fault << '\n';
    if (faults.isEmpty())
        out << "ok: " << file << " is a phone clip\n";
    return faults.isEmpty() ? 0 : 1;
}
