#pragma once

#include <QByteArray>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>

// Runs a tool to its end and gives what it wrote to its standard output; a failure is logged.
inline QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        qWarning() << program << arguments << process.readAllStandardError().right(2000);
    return process.readAllStandardOutput();
}

inline QJsonObject stream_of(const QJsonArray &streams, const QString &type)
{
    for (const QJsonValue &stream : streams) {
        if (stream["codec_type"].toString() == type)
            return stream.toObject();
    }
    return {};
}

// What keeps the file from being a clip the phones play, as ffprobe sees it; empty when nothing
// does: H.264 Constrained Baseline 3.0 in 320 x 240, 4:2:0 at a constant frame rate, and mono AAC
// when `has_audio`.
inline QStringList phone_clip_faults(const QString &ffprobe, const QString &path, bool has_audio)
{
    const QJsonArray streams = QJsonDocument::fromJson(
                                   run(ffprobe,
                                       {"-v", "error", "-show_streams", "-of", "json", path}))
                                   .object()["streams"]
                                   .toArray();
    QStringList faults;
    const auto expect = [&faults](const QString &what,
                                  const QVariant &seen,
                                  const QVariant &wanted) {
        if (seen != wanted)
            faults << QStringLiteral("%1 %2, not %3").arg(what, seen.toString(), wanted.toString());
    };
    const QJsonObject video = stream_of(streams, "video");
    expect("video", video["codec_name"].toString(), "h264");
    expect("profile", video["profile"].toString(), "Constrained Baseline");
    expect("level", video["level"].toInt(), 30);
    expect("width", video["width"].toInt(), 320);
    expect("height", video["height"].toInt(), 240);
    expect("pixels", video["pix_fmt"].toString(), "yuv420p");
    // Constant frame rate: the stream's rate is its average.
    expect("frame rate", video["avg_frame_rate"].toString(), video["r_frame_rate"].toString());
    // A camcorder's or a studio's time code is carried along as a track of its own, with no picture
    // or sound in it; anything else beside the picture and the sound is a fault.
    const auto time_codes = std::count_if(streams.begin(),
                                          streams.end(),
                                          [](const QJsonValue &stream) {
                                              return stream["codec_type"].toString() == "data"
                                                     && stream["codec_tag_string"].toString()
                                                            == "tmcd";
                                          });
    expect("streams", int(streams.size() - time_codes), has_audio ? 2 : 1);
    if (has_audio) {
        const QJsonObject audio = stream_of(streams, "audio");
        expect("audio", audio["codec_name"].toString(), "aac");
        expect("channels", audio["channels"].toInt(), 1);
    }
    return faults;
}
