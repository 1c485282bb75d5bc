#pragma once

#include <QByteArray>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

// Runs a tool to its end and gives what it wrote to its standard output; a failure is logged.
inline QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0)
        qWarning() << program << arguments << process.readAllStandardError().right(2000);
    return process.readAllStandardOutput();
}

// A rate as ffprobe writes it: "30000/1001", "25/1"; 0 for "0/0".
inline double rate_of(const QString &fraction)
{
    const QStringList parts = fraction.split('/');
    const double denominator = parts.size() == 2 ? parts.at(1).toDouble() : 0;
    return denominator > 0 ? parts.at(0).toDouble() / denominator : 0;
}

inline QJsonObject stream_of(const QJsonArray &streams, const QString &type)
{
    for (const QJsonValue &stream : streams) {
        if (stream["codec_type"].toString() == type)
            return stream.toObject();
    }
    return {};
}

// What FFmpeg's `filters` say of the first sound stream of `path`, which they measure: FFmpeg logs
// its filters' figures on its error stream.
inline QByteArray sound_filter_log(const QString &ffmpeg,
                                   const QString &path,
                                   const QString &filters)
{
    QProcess meter;
    meter.setProcessChannelMode(QProcess::MergedChannels);
    meter.start(
        ffmpeg,
        {"-nostats", "-hide_banner", "-i", path, "-map", "0:a:0", "-af", filters, "-f", "null", "-"});
    if (!meter.waitForFinished(120'000) || meter.exitCode() != 0)
        qWarning() << ffmpeg << filters << "could not measure" << path;
    return meter.readAll();
}

// The loudness of a file's sound as an EBU R128 meter gives it (FFmpeg's ebur128): integrated, in
// LUFS (-70 for silence), and its true peak, in dBTP.
struct Loudness
{
    double integrated = 0;
    double true_peak = 0;
};

inline std::optional<Loudness> loudness_of(const QString &ffmpeg, const QString &path)
{
    const QByteArray said = sound_filter_log(ffmpeg, path, "ebur128=peak=true");
    const QByteArray summary = said.mid(said.lastIndexOf("Summary:"));
    const auto figure = [&summary](const QByteArray &label) -> std::optional<double> {
        const qsizetype at = summary.indexOf(label);
        if (at < 0)
            return std::nullopt;
        const QByteArray value = summary.mid(at + label.size()).trimmed().split(' ').first();
        if (value == "-inf")
            return -std::numeric_limits<double>::infinity();
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? std::optional(number) : std::nullopt;
    };
    const auto integrated = figure(" I:");
    const auto peak = figure("Peak:");
    if (!integrated || !peak)
        return std::nullopt;
    return Loudness{*integrated, *peak};
}

// What keeps the file from being a clip the phones play, as ffprobe sees it; empty when nothing
// does: H.264 Constrained Baseline 3.0 in 320 x 240, 4:2:0 8-bit, square pixels, upright as
// stored, at a constant frame rate of at most 30, and AAC-LC mono of 8 to 48 kHz when `has_audio`.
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
    // A phone draws every pixel square and ignores a rotation: the picture must need neither.
    expect("pixel shape", video["sample_aspect_ratio"].toString(), "1:1");
    for (const QJsonValue &side_data : video["side_data_list"].toArray())
        expect("rotation", side_data["rotation"].toInt(), 0);
    // Constant frame rate: the stream's rate is its average. No faster than the phone plays, and
    // within what level 3.0 allows a second: 40,500 macroblocks of 16 x 16 pixels.
    expect("frame rate", video["avg_frame_rate"].toString(), video["r_frame_rate"].toString());
    const double frame_rate = rate_of(video["r_frame_rate"].toString());
    if (!(frame_rate > 0 && frame_rate <= 30))
        faults << QStringLiteral("frame rate %1, not above 0 and at most 30")
                      .arg(video["r_frame_rate"].toString());
    const double macroblocks = std::ceil(video["width"].toInt() / 16.0)
                               * std::ceil(video["height"].toInt() / 16.0) * frame_rate;
    if (macroblocks > 40'500)
        faults << QStringLiteral("%1 macroblocks a second, more than level 3.0 allows")
                      .arg(macroblocks);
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
        expect("audio profile", audio["profile"].toString(), "LC");
        expect("channels", audio["channels"].toInt(), 1);
        const int sample_rate = audio["sample_rate"].toString().toInt();
        if (sample_rate < 8000 || sample_rate > 48'000)
            faults << QStringLiteral("sample rate %1 Hz, not 8 to 48 kHz").arg(sample_rate);
        // Above -1 dBTP the decoded sound clips on the phone.
        const auto loudness = loudness_of(QFileInfo(ffprobe).dir().filePath("ffmpeg"), path);
        if (!loudness)
            faults << QStringLiteral("no loudness measured");
        else if (loudness->true_peak > -1)
            faults << QStringLiteral("true peak %1 dBTP, above -1").arg(loudness->true_peak);
    }
    return faults;
}

// Where the picture sits in a clip's first frame, found on the frame itself: the rows and columns
// of which more than a quarter is brighter than the black of the bars. `dark_corner` is the corner
// of the picture, 0 to 3 clockwise from the top left, whose quarter is darkest.
struct PictureOnScreen
{
    QRect picture;
    int dark_corner = -1;
};

inline PictureOnScreen picture_on_screen(const QString &ffmpeg, const QString &path)
{
    constexpr int width = 320, height = 240;
    constexpr int bar_black = 64; // 8-bit grey: the bars are 0, the pictures of the tests far above
    const QByteArray frame = run(
        ffmpeg,
        {"-v", "error", "-i", path, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (frame.size() != width * height)
        return {};
    const auto grey = [&frame](int x, int y) { return quint8(frame.at(y * width + x)); };

    std::array<int, width> bright_in_column{};
    std::array<int, height> bright_in_row{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (grey(x, y) > bar_black) {
                ++bright_in_column[x];
                ++bright_in_row[y];
            }
        }
    }
    const auto span = [](const auto &counts, int of) -> std::pair<int, int> {
        const auto taken = [of](int count) { return count * 4 > of; };
        const auto first = std::find_if(counts.begin(), counts.end(), taken);
        const auto last = std::find_if(counts.rbegin(), counts.rend(), taken);
        if (first == counts.end())
            return {0, -1};
        return {int(first - counts.begin()), int(counts.rend() - last) - 1};
    };
    const auto [left, right] = span(bright_in_column, height);
    const auto [top, bottom] = span(bright_in_row, width);
    PictureOnScreen seen;
    seen.picture = QRect(QPoint(left, top), QPoint(right, bottom));
    if (seen.picture.width() < 8 || seen.picture.height() < 8)
        return seen;

    const QRect picture = seen.picture;
    const int corner_width = picture.width() / 4 - 2, corner_height = picture.height() / 4 - 2;
    const std::array<QRect, 4> corners{
        QRect(picture.left() + 1, picture.top() + 1, corner_width, corner_height),
        QRect(picture.right() - corner_width, picture.top() + 1, corner_width, corner_height),
        QRect(picture.right() - corner_width,
              picture.bottom() - corner_height,
              corner_width,
              corner_height),
        QRect(picture.left() + 1, picture.bottom() - corner_height, corner_width, corner_height),
    };
    std::array<double, 4> means{};
    for (int corner = 0; corner < 4; ++corner) {
        const QRect area = corners.at(corner);
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                sum += grey(x, y);
        }
        means.at(corner) = sum / (area.width() * area.height());
    }
    seen.dark_corner = int(std::min_element(means.begin(), means.end()) - means.begin());
    return seen;
}

// What keeps a clip made from a grey picture with a darker top left quarter from showing it at
// `expected` in the frame, the right way up; empty when nothing does. Exactly, to the pixel: the
// picture is scaled to even sides first and the bars are put around it after, at even offsets, so
// its edges are sharp, and a side rounded to an odd number, which comes out two pixels short,
// shows.
inline QStringList picture_faults(const QString &ffmpeg, const QString &path, const QRect &expected)
{
    const PictureOnScreen seen = picture_on_screen(ffmpeg, path);
    QStringList faults;
    if (seen.picture != expected)
        faults << QStringLiteral("picture %1 x %2 at %3, %4, not %5 x %6 at %7, %8")
                      .arg(seen.picture.width())
                      .arg(seen.picture.height())
                      .arg(seen.picture.left())
                      .arg(seen.picture.top())
                      .arg(expected.width())
                      .arg(expected.height())
                      .arg(expected.left())
                      .arg(expected.top());
    if (seen.dark_corner != 0)
        faults << QStringLiteral("darker corner %1 (clockwise from the top left), not 0")
                      .arg(seen.dark_corner);
    return faults;
}

// The same for the picture `picture` wide and high, centred in the frame.
inline QStringList picture_faults(const QString &ffmpeg, const QString &path, QSize picture)
{
    return picture_faults(ffmpeg,
                          path,
                          QRect(QPoint((320 - picture.width()) / 2, (240 - picture.height()) / 2),
                                picture));
}
