#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringList>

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

// Tells the encoding from the bytes alone: a byte-order mark, the zero bytes of UTF-16 text, UTF-8
// (also with a few bytes that are not, left by an editor that saved a line in a Windows code
// page), else Hebrew letters or Western Latin ones in a single-byte code page. Nothing for letters
// of another code page (Russian, Greek, Arabic…): they share their bytes with the Hebrew letters
// and would be drawn as Hebrew ones.
std::optional<SubtitleEncoding> detect_subtitle_encoding(QByteArrayView bytes);
// The text, without a byte-order mark. A byte of UTF-8 text that is not UTF-8 is read as Windows
// would have written it: in its Hebrew code page where the text or those bytes are Hebrew, else in
// its Western one (0x85 is "…" in both).
QString decode_subtitles(QByteArrayView bytes, SubtitleEncoding encoding);

// The subtitle file that goes with the video named `video_name` among the names of the files in
// its folder and, as "Subs/name", in a folder beside it named "Subs" or "Subtitles" (in any case),
// where media players look too. A subtitle file's name is the video's without its extension, then
// any of a language part ("he", "heb", "hebrew", "iw", the word for Hebrew in Hebrew, or one with a
// region: "he-IL") and
// the parts "forced", "sdh", "hi" and "cc" in any order, then ".srt", ".vtt", ".ass" or ".ssa";
// all in any case, since Windows does not tell names apart by it. Subtitles in other languages
// are not taken, nor those marked "hi" without a language part: "hi" is also Hindi's code.
// Chosen first, in this order:
// - a Hebrew file: one without a language part may be in any language;
// - a full one: "forced" ones only translate signs and the odd line in another language;
// - one without "sdh", "hi" or "cc": their descriptions of sounds crowd the phone's small screen;
// - one beside the video: it was put there for it, more likely than a release's folder;
// - SubRip or WebVTT, drawn in the program's own style, before SubStation Alpha, styled for a
//   large screen;
// - the first name in the order of its UTF-16 code units, so that the choice never depends on the
//   order the system lists a folder in.
// Empty for none.
QString sidecar_subtitles_among(const QString &video_name, const QStringList &names_in_folder);

// Finds the subtitle file beside each video of a batch. A folder's names are read once, and again
// only once the folder has changed: reading a folder of thousands of videos for each of them would
// cost each a millisecond, and asking for each name a subtitle file may have, a tenth of one. A
// "Subs" folder is a folder of its own: a file saved into it changes it, not the folder above.
// Only regular files are taken: opening a named pipe called "film.srt" would wait for a writer
// that never comes, holding up the batch.
class SidecarFinder
{
public:
    // The subtitle file beside the video, or empty for none, and when the folder cannot be read.
    QString subtitles_for(const QString &video_path);

private:
    struct Folder
    {
        QDateTime modified;
        // The subtitle files by the name, in small letters, of each video they may go with.
        QMultiHash<QString, QString> by_video_name;
        QStringList subtitle_folders; // its "Subs" and "Subtitles" folders, by name
    };
    // The folder as read when it last changed.
    const Folder &folder(const QString &path);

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
    UnknownEncoding,  // the subtitle file is written in a code page the program does not read
};

struct SubtitlesLeftOut
{
    SubtitleProblem why = SubtitleProblem::NotSubtitles;
    QString subtitles; // the subtitle file's name, or the video's for its own track
    QString detail;    // what the system or the converter said, where it said something

    bool operator==(const SubtitlesLeftOut &) const = default;
};

// `value` escaped for an option of a filter in the converter's -vf: once for the option's own
// parser, once more for the filter graph's.
QString filter_option_value(const QString &value);
