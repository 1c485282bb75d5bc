#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>
#include <optional>

// How a subtitle file's text is written. Subtitles from the web come in whatever their maker's
// system saved: Hebrew ones very often in the Windows code page rather than in UTF-8.
enum class SubtitleEncoding {
    Utf8,
    Utf16LittleEndian,
    Utf16BigEndian,
    Windows1255, // Hebrew, Windows' code page
    Iso8859_8,   // Hebrew, the older standard, which Windows-1255 extends
    Windows1252, // Western European languages
};

// Tells the encoding from the bytes alone: a byte-order mark, the zero bytes of UTF-16 text, valid
// UTF-8, else Hebrew letters or Latin ones in a single-byte code page.
SubtitleEncoding detect_subtitle_encoding(QByteArrayView bytes);
// The text, without a byte-order mark.
QString decode_subtitles(QByteArrayView bytes, SubtitleEncoding encoding);

// The subtitle file that goes with the video named `video_name` among the names of the files in
// its folder: the video's name without its extension, then optionally a language part, then
// ".srt", ".ass" or ".ssa", in any case. Hebrew ones ("he", "heb", "hebrew") come first, then
// those without a language part; subtitles in other languages are not taken. Empty for none.
QString sidecar_subtitles_among(const QString &video_name, const QStringList &names_in_folder);

// Finds the subtitle file beside each video of a batch. A folder's names are read once, and again
// only once the folder has changed: reading a folder of thousands of videos for each of them would
// cost each a millisecond, and asking for each name a subtitle file may have, a tenth of one.
class SidecarFinder
{
public:
    // The subtitle file beside the video, or empty for none, and when the folder cannot be read.
    QString subtitles_for(const QString &video_path);

private:
    struct Folder
    {
        QDateTime modified;
        // The subtitle files by the name, in small letters, of the video they may go with.
        QMultiHash<QString, QString> by_video_name;
    };
    QHash<QString, Folder> folders_;
};

// A subtitle track of the video itself, as its converter describes it.
struct SubtitleTrack
{
    QString codec;    // "subrip", "ass", "mov_text", "dvd_subtitle"…
    QString language; // as tagged, "heb", "eng"; empty when untagged
    bool is_default = false;

    bool operator==(const SubtitleTrack &) const = default;
};

// Which of the video's subtitle tracks is burned in, counted among its subtitle tracks alone: a
// Hebrew one first, else the one marked default. Only tracks of text can be drawn; pictures of
// text (a DVD's, a Blu-ray's) are not taken.
std::optional<int> chosen_subtitle_track(const QList<SubtitleTrack> &tracks);

// Why subtitles that go with a video were left out of its result, which was converted without
// them.
enum class SubtitleProblem {
    Unreadable,       // the subtitle file could not be read
    NotSubtitles,     // the subtitle file holds no subtitles
    ConverterRefused, // the converter failed on them
};

struct SubtitlesLeftOut
{
    SubtitleProblem why = SubtitleProblem::NotSubtitles;
    QString subtitles; // the subtitle file's name, or the video's for its own track
    QString detail;    // what the system or the converter said, where it said something

    bool operator==(const SubtitlesLeftOut &) const = default;
};

// A subtitle file's text, as UTF-8, in a temporary file of its own that lasts as long as this, so
// that the converter reads it the same whatever its encoding and on every system.
class SubtitleCopy
{
public:
    explicit SubtitleCopy(const QString &subtitle_file);
    SubtitleCopy(const SubtitleCopy &) = delete;
    SubtitleCopy &operator=(const SubtitleCopy &) = delete;

    // The copy, or empty when the file's subtitles cannot be burned in; problem() says why.
    QString path() const;
    const std::optional<SubtitlesLeftOut> &problem() const { return problem_; }

private:
    std::unique_ptr<QTemporaryFile> copy_;
    std::optional<SubtitlesLeftOut> problem_;
};

// `value` escaped for an option of a filter in the converter's -vf: once for the option's own
// parser, once more for the filter graph's.
QString filter_option_value(const QString &value);
