#pragma once

#include "conversion/font_widths.h"
#include "conversion/subtitles.h"

#include <QList>
#include <QString>
#include <QTemporaryFile>

#include <memory>
#include <optional>

// How a subtitle text is written, by its file's extension: "srt", "vtt", "ass" or "ssa".
enum class SubtitleFormat { SubRip, WebVtt, SubStationAlpha };
std::optional<SubtitleFormat> subtitle_format_of(const QString &file_name);

// One subtitle as shown: from when to when, and its lines, separated by "\n", with the styling
// the subtitle renderer takes in braces ("{\i1}").
struct SubtitleCue
{
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    QString text;

    bool operator==(const SubtitleCue &) const = default;
};

// The cues of a SubRip or a WebVTT text. Their HTML-like styling becomes the renderer's where it
// has one (italics, bold, underline) and is dropped where it has none (colours, voices, classes).
QList<SubtitleCue> subrip_cues(const QString &text);
QList<SubtitleCue> webvtt_cues(const QString &text);

// A line that holds a Hebrew letter, made to read right to left whatever it starts with: a Latin
// word, a number, a dash. Punctuation then stands where a Hebrew reader looks for it.
QString in_reading_direction(const QString &line);

// The subtitle renderer's script of `cues` in the phone's style, sized for its 320 x 240 frame: a
// cue too wide for two lines is drawn smaller as far as it needs, down to three quarters of the
// size, when `widths` can measure it. Lines with Hebrew read right to left.
QString phone_script(const QList<SubtitleCue> &cues, const std::optional<FontWidths> &widths);

// A styled script (SubStation Alpha) as its maker wrote it, its places and sizes kept, but drawn
// in the font the program carries, which has Hebrew, and with its Hebrew lines reading right to
// left. None when it holds no event to draw.
std::optional<QString> phone_script_of_styled(const QString &script);

// The subtitles of a file, as the phone shows them, in a temporary file of the renderer's own
// format, in UTF-8, that lasts as long as this: what the converter burns in.
class PhoneSubtitles
{
public:
    // `subtitle_file` is read only when it is a regular file: a named pipe in its place would
    // hold the batch for good. Reasons name it `named_as`: the user's file, or the film whose
    // track it was taken from.
    PhoneSubtitles(const QString &subtitle_file,
                   const QString &fonts_folder,
                   const QString &named_as);
    PhoneSubtitles(const PhoneSubtitles &) = delete;
    PhoneSubtitles &operator=(const PhoneSubtitles &) = delete;

    // The prepared file, or empty when the subtitles cannot be burned in; problem() says why.
    QString path() const;
    // Whether they are placed by their maker on the picture itself, rather than in the bar
    // under it.
    bool styled() const { return styled_; }
    const std::optional<SubtitlesLeftOut> &problem() const { return problem_; }

private:
    std::unique_ptr<QTemporaryFile> copy_;
    std::optional<SubtitlesLeftOut> problem_;
    bool styled_ = false;
};
