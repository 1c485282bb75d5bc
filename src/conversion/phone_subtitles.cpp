/*
 * Turns a subtitle file into a temporary script in the phone's style, for the renderer to draw.
 * The PhoneSubtitles constructor does the whole job in order: read, decode, convert, write the
 * copy. SubRip and WebVTT go through cues_of into a list of cues, which phone_script lays out
 * anew; a SubStation Alpha script keeps its own layout and has only its fonts, encodings and text
 * direction changed. Whatever stops the job is recorded as a problem, and path() then stays empty.
 */
#include "conversion/phone_subtitles.h"

#include "conversion/logging.h"
#include "conversion/profile.h"
#include "threads/owned_thread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// The phone's style, in its own pixels: capitals 16 high, bold, with a dark outline so that they
// read over any picture; two lines fill the bar that a wide picture leaves under it.
constexpr int SUBTITLE_SIZE = 26;
// A long cue may shrink this far: capitals 12 pixels high still read on a 2-inch screen.
constexpr int SMALLEST_SUBTITLE_SIZE = (SUBTITLE_SIZE * 3 + 3) / 4;
constexpr int SIDE_MARGIN = 4;
constexpr double OUTLINE = 1.5;
// Also the script's PlayResX, so widths measured in lines_taken and sizes written to the script
// are in the same units.
constexpr int FRAME_WIDTH = 320;
constexpr int LINES_IN_THE_BAR = 2;

constexpr QChar RIGHT_TO_LEFT_MARK(0x200F);

// Far more than a film's subtitles take; what is larger is something else.
constexpr qint64 LARGEST_SUBTITLE_FILE = 16 * 1024 * 1024;

bool is_hebrew(QChar character)
{
    const char16_t code = character.unicode();
    // The Hebrew block, points included, and the Hebrew part of the presentation forms. Both lie
    // below 0x10000, so one QChar is enough to tell.
    return (code >= 0x0590 && code <= 0x05FF) || (code >= 0xFB1D && code <= 0xFB4F);
}

// Reads four groups in a row, hours to fraction, starting at group `first`. "01:02.5" has no hours
// and gives 62500.
qint64 milliseconds_of(const QRegularExpressionMatch &time, int first)
{
    const qint64 hours = time.capturedView(first).isEmpty() ? 0
                                                            : time.capturedView(first).toLongLong();
    const qint64 minutes = time.capturedView(first + 1).toLongLong();
    const qint64 seconds = time.capturedView(first + 2).toLongLong();
    QString fraction = time.captured(first + 3).left(3);
    // The fraction is a decimal part, not a count: "5" means 500 milliseconds and "05" means 50,
    // so zeros are added on the right.
    while (fraction.size() < 3)
        fraction += u'0';
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + fraction.toLongLong();
}

// "00:01:02,500 --> 00:01:04,000", with a dot for the comma in WebVTT, whose hours are optional,
// and settings after it that the phone has no use for.
const QRegularExpression &timing_line()
{
    // Groups 1 to 4 are the start and 5 to 8 the end; cues_of relies on these numbers. Compiled
    // once, at the first call.
    static const QRegularExpression shape(
        uR"(^\s*(?:(\d+):)?(\d{1,2}):(\d{1,2})[,.:](\d{1,3})\s*-->\s*(?:(\d+):)?(\d{1,2}):(\d{1,2})[,.:](\d{1,3}))"_s);
    return shape;
}

// HTML-like styling as the renderer's own, where it has one.
QString renderer_styling(QString text, bool webvtt)
{
    static const QRegularExpression italic(uR"(<\s*(/?)\s*i\s*>)"_s,
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression bold(uR"(<\s*(/?)\s*b\s*>)"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression underline(uR"(<\s*(/?)\s*u\s*>)"_s,
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression other_tag(uR"(<[^<>]*>)"_s);
    // Group 1 of each pattern holds the slash of a closing tag, if there is one. An italic pair
    // around "Hi" becomes {\i1}Hi{\i0}. The result is put into `text` only after the loop, since
    // the matches point into the old text.
    const auto to_override = [&text](const QRegularExpression &tag, QStringView letter) {
        QString result;
        qsizetype from = 0;
        for (const QRegularExpressionMatch &match : tag.globalMatch(text)) {
            result += QStringView(text).sliced(from, match.capturedStart() - from);
            result += u"{\\"_s + letter.toString()
                      + (match.capturedView(1).isEmpty() ? u"1}"_s : u"0}"_s);
            from = match.capturedEnd();
        }
        text = result + QStringView(text).sliced(from).toString();
    };
    to_override(italic, u"i");
    to_override(bold, u"b");
    to_override(underline, u"u");
    // Must come after the three conversions, as it removes every tag that is left, and before the
    // entities are decoded: a "<" written as an entity is text and must not start a tag.
    text.remove(other_tag);
    if (webvtt) {
        // The ampersand is decoded last. Were it first, "&amp;lt;" would become "&lt;" and then
        // "<", where the file means the text "&lt;".
        text.replace(u"&lt;"_s, u"<"_s)
            .replace(u"&gt;"_s, u">"_s)
            .replace(u"&nbsp;"_s, u"\u00A0"_s)
            .replace(u"&lrm;"_s, u"\u200E"_s)
            .replace(u"&rlm;"_s, u"\u200F"_s)
            .replace(u"&amp;"_s, u"&"_s);
    }
    return text;
}

// Reads line by line: a timing line opens a cue, the lines after it are its text, and a blank
// line, the next timing line or the end of the text closes it.
QList<SubtitleCue> cues_of(const QString &text, bool webvtt)
{
    QList<SubtitleCue> cues;
    // "\r\n" is replaced before a lone "\r"; the other way round each line end would become two,
    // and the empty line between them would close the cue.
    QStringList lines = QString(text).replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').split(u'\n');
    std::optional<SubtitleCue> cue;
    QStringList cue_lines;
    const auto close_cue = [&] {
        // Does nothing without an open cue, so it can be called at any boundary.
        if (!cue)
            return;
        // A SubRip file without blank lines between its cues puts the next cue's number last.
        if (!cue_lines.isEmpty() && !webvtt) {
            bool is_number = false;
            cue_lines.last().trimmed().toInt(&is_number);
            if (is_number)
                cue_lines.removeLast();
        }
        cue->text = renderer_styling(cue_lines.join(u'\n'), webvtt).trimmed();
        // A cue left without text once its tags are gone, or one that does not end after it
        // starts, would show nothing.
        if (!cue->text.isEmpty() && cue->end_ms > cue->start_ms)
            cues << *cue;
        cue.reset();
        cue_lines.clear();
    };
    for (const QString &line : lines) {
        if (const QRegularExpressionMatch timing = timing_line().match(line); timing.hasMatch()) {
            close_cue();
            cue = SubtitleCue{milliseconds_of(timing, 1), milliseconds_of(timing, 5), {}};
        } else if (line.trimmed().isEmpty()) {
            close_cue();
        } else if (cue) {
            // Lines outside a cue, such as SubRip's numbers or the WebVTT header, match no branch
            // and are passed over.
            cue_lines << line.trimmed();
        }
    }
    // The last cue may have no blank line after it.
    close_cue();
    return cues;
}

QString ass_time(qint64 milliseconds)
{
    // Rounded to the script's hundredths before the split into fields, so that a carry reaches the
    // seconds and minutes: 59996 gives 0:01:00.00, and 62505 gives 0:01:02.51.
    const qint64 centiseconds = (milliseconds + 5) / 10;
    return u"%1:%2:%3.%4"_s.arg(centiseconds / 360'000)
        .arg(centiseconds / 6000 % 60, 2, 10, QChar(u'0'))
        .arg(centiseconds / 100 % 60, 2, 10, QChar(u'0'))
        .arg(centiseconds % 100, 2, 10, QChar(u'0'));
}

// The lines a cue takes at `size`: its own, each wrapped at spaces where it is too wide, as the
// renderer wraps it.
int lines_taken(const QStringList &lines, const FontWidths &widths, double size)
{
    // The margins and the outline on both sides come off the frame: 320 - 8 - 3 = 309 pixels.
    const double room = FRAME_WIDTH - 2 * SIDE_MARGIN - 2 * OUTLINE;
    const double space = widths.width(u" ", size);
    int taken = 0;
    for (const QString &line : lines) {
        // Below zero means no word on this line yet, so the first word is placed without a space
        // before it, and without a wrap even when it is wider than the room.
        double so_far = -1;
        ++taken;
        for (const QString &word : line.split(u' ', Qt::SkipEmptyParts)) {
            const double width = widths.width(word, size);
            if (so_far < 0) {
                // With a space of 6, words of 150, 150 and 100 take two lines: 150 + 6 + 150 = 306
                // fits in 309, and 306 + 6 + 100 does not.
                so_far = width;
            } else if (so_far + space + width > room) {
                ++taken;
                so_far = width;
            } else {
                so_far += space + width;
            }
        }
    }
    return taken;
}

// The size a cue is drawn at: the phone's, or smaller where a cue of two lines would wrap into
// more, only as far as it needs.
int fitting_size(const QString &text, const std::optional<FontWidths> &widths)
{
    // Without the font's widths nothing can be measured, so the cue keeps the usual size.
    if (!widths)
        return SUBTITLE_SIZE;
    // Override blocks such as {\i1} are instructions, not drawn text, and would make a line seem
    // too wide.
    static const QRegularExpression override_block(uR"(\{[^}]*\})"_s);
    const QStringList lines = QString(text).remove(override_block).split(u'\n');
    // A cue that already has three lines of its own may take three; shrinking it could not bring
    // it down to two.
    const int wanted = std::max<int>(LINES_IN_THE_BAR, int(lines.size()));
    // Tries 26 down to 21. The smallest size, 20, is the answer when none of these fits, whether
    // or not the cue still wraps there.
    for (int size = SUBTITLE_SIZE; size > SMALLEST_SUBTITLE_SIZE; --size) {
        if (lines_taken(lines, *widths, size) <= wanted)
            return size;
    }
    return SMALLEST_SUBTITLE_SIZE;
}

// The renderer's event text for lines separated by "\n", each reading in its own direction.
QString event_text(const QString &lines)
{
    // Each line is marked by itself, since one cue may mix Hebrew lines with others. "\N" is the
    // script's forced line break.
    QStringList shown;
    for (const QString &line : lines.split(u'\n'))
        shown << in_reading_direction(line);
    return shown.join(u"\\N"_s);
}

// The fields of a line of a script's section, "Style: Default,Arial,20,…", after its key.
QStringList fields_of(const QString &line, qsizetype count)
{
    // Splits at the first count - 1 commas, so the last field keeps its own: with a count of 3,
    // "0,a,b,c" gives "0", "a" and "b,c". A short line gives fewer fields, but always at least
    // one.
    const QString values = line.mid(line.indexOf(u':') + 1);
    QStringList fields;
    qsizetype from = 0;
    for (qsizetype field = 0; field + 1 < count; ++field) {
        const qsizetype comma = values.indexOf(u',', from);
        if (comma < 0)
            break;
        fields << values.sliced(from, comma - from);
        from = comma + 1;
    }
    fields << values.mid(from);
    return fields;
}

// Where each field of a section's lines is, by the section's "Format:" line.
QStringList format_of(const QString &line)
{
    QStringList names;
    // Trimmed and in lower case, so that callers can look up "fontname" or "encoding" however the
    // script writes them.
    for (const QString &name : line.mid(line.indexOf(u':') + 1).split(u','))
        names << name.trimmed().toLower();
    return names;
}

} // namespace

std::optional<SubtitleFormat> subtitle_format_of(const QString &file_name)
{
    // Goes by the extension alone, in any letter case; the content is not looked at here.
    const QString extension = QFileInfo(file_name).suffix().toLower();
    if (extension == u"srt")
        return SubtitleFormat::SubRip;
    if (extension == u"vtt")
        return SubtitleFormat::WebVtt;
    if (extension == u"ass" || extension == u"ssa")
        return SubtitleFormat::SubStationAlpha;
    return std::nullopt;
}

QList<SubtitleCue> subrip_cues(const QString &text)
{
    return cues_of(text, false);
}

QList<SubtitleCue> webvtt_cues(const QString &text)
{
    return cues_of(text, true);
}

QString in_reading_direction(const QString &line)
{
    // A line that already starts with the mark is left as it is, so applying this twice adds no
    // second one.
    if (!std::any_of(line.cbegin(), line.cend(), is_hebrew) || line.startsWith(RIGHT_TO_LEFT_MARK))
        return line;
    return RIGHT_TO_LEFT_MARK + line;
}

// Builds a whole script: a fixed header with a single style, then one event per cue. A cue that
// needs a smaller size gets an override in its own event, so the style stays the same for the
// others.
QString phone_script(const QList<SubtitleCue> &cues, const std::optional<FontWidths> &widths)
{
    // Encoding -1 lays each line out in the direction of its first strong letter, rather than
    // always left to right.
    QString script = u"[Script Info]\nScriptType: v4.00+\nPlayResX: %1\nPlayResY: 240\n"
                     u"WrapStyle: 0\nScaledBorderAndShadow: yes\n\n"
                     u"[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
                     u"SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, "
                     u"StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, "
                     u"Alignment, MarginL, MarginR, MarginV, Encoding\n"
                     u"Style: Phone,%2,%3,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,-1,0,0,0,"
                     u"100,100,0,0,1,%4,0,2,%5,%5,2,-1\n\n"
                     u"[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                     u"MarginV, Effect, Text\n"_s.arg(FRAME_WIDTH)
                         .arg(QLatin1StringView(SUBTITLE_FONT))
                         .arg(SUBTITLE_SIZE)
                         .arg(OUTLINE)
                         .arg(SIDE_MARGIN);
    for (const SubtitleCue &cue : cues) {
        const int size = fitting_size(cue.text, widths);
        // The four strings go in by one call to arg, which fills all places in a single pass. In
        // chained calls, a "%1" inside a cue's text could be taken for a place to fill.
        script += u"Dialogue: 0,%1,%2,Phone,,0,0,0,,%3%4\n"_s.arg(ass_time(cue.start_ms),
                                                                  ass_time(cue.end_ms),
                                                                  size == SUBTITLE_SIZE
                                                                      ? QString()
                                                                      : u"{\\fs%1}"_s.arg(size),
                                                                  event_text(cue.text));
    }
    return script;
}

// Edits the script's lines in place and leaves those it has no rule for as they were. The
// "Format:" line of a section must come before the lines it describes, since it tells which field
// is which; styles and events met without one are not changed.
std::optional<QString> phone_script_of_styled(const QString &script)
{
    enum class Section { Other, Styles, Events };
    Section section = Section::Other;
    QStringList style_format, event_format;
    bool has_events = false;
    QStringList lines = QString(script).replace(u"\r\n"_s, u"\n"_s).split(u'\n');
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[')) {
            // Matching the end of the name takes in both "[V4 Styles]" and "[V4+ Styles]".
            section = trimmed.compare(u"[Events]", Qt::CaseInsensitive) == 0 ? Section::Events
                      : trimmed.contains(u"Styles]", Qt::CaseInsensitive)    ? Section::Styles
                                                                             : Section::Other;
            continue;
        }
        const bool is_format = trimmed.startsWith(u"Format:", Qt::CaseInsensitive);
        if (section == Section::Styles && is_format) {
            style_format = format_of(trimmed);
            // A format without an encoding field gets one at its end, so the lookup of that field
            // in the style lines below cannot fail.
            if (!style_format.contains(u"encoding"_s)) {
                style_format << u"encoding"_s;
                line = trimmed + u", Encoding"_s;
            }
        } else if (section == Section::Styles && trimmed.startsWith(u"Style:", Qt::CaseInsensitive)
                   && !style_format.isEmpty()) {
            QStringList fields = fields_of(trimmed, style_format.size());
            // Fills up styles with fewer fields than the format names, among them those whose
            // format has just gained the encoding, so that the indexes below stay in range.
            while (fields.size() < style_format.size())
                fields << QString();
            if (const qsizetype font = style_format.indexOf(u"fontname"_s); font >= 0)
                fields[font] = QLatin1StringView(SUBTITLE_FONT);
            fields[style_format.indexOf(u"encoding"_s)] = u"-1"_s;
            line = u"Style:"_s + fields.join(u',');
        } else if (section == Section::Events && is_format) {
            event_format = format_of(trimmed);
        } else if (section == Section::Events
                   && trimmed.startsWith(u"Dialogue:", Qt::CaseInsensitive)
                   && event_format.contains(u"text"_s)) {
            has_events = true;
            QStringList fields = fields_of(trimmed, event_format.size());
            // The text is the last field, so fields_of has left its commas in.
            QString &text = fields.last();
            QStringList parts = text.split(u"\\N"_s);
            for (QString &part : parts)
                part = in_reading_direction(part);
            text = parts.join(u"\\N"_s);
            line = u"Dialogue:"_s + fields.join(u',');
        }
    }
    // Without a readable event there is nothing to show, and without a style format the phone's
    // font was set nowhere.
    if (!has_events || style_format.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

// Each failure goes through leave_out and returns at once, so copy_ is set only when every step
// has succeeded.
PhoneSubtitles::PhoneSubtitles(const QString &subtitle_file,
                               const QString &fonts_folder,
                               const QString &named_as)
{
    const auto leave_out = [&](SubtitleProblem why, const QString &detail) {
        problem_ = SubtitlesLeftOut{why, named_as, detail};
        qCWarning(lcConversion) << subtitle_file << "left out:"
                                << (why == SubtitleProblem::NotSubtitles ? "it holds no subtitles"
                                    : why == SubtitleProblem::UnknownEncoding ? "unknown encoding"
                                                                              : "cannot read it")
                                << detail;
    };
    QByteArray bytes;
    {
        // A file on a network share that stopped answering holds its reader for good.
        const OwnedThread::AwaitingTheSystem awaiting;
        const QFileInfo info(subtitle_file);
        if (!info.isFile()) {
            leave_out(SubtitleProblem::Unreadable,
                      info.exists() ? u"not a regular file"_s : u"no such file"_s);
            return;
        }
        QFile file(subtitle_file);
        // One byte more than the limit is asked for: a file of exactly the limit passes, a larger
        // one is told by that extra byte, and no huge file is read whole.
        if (file.open(QIODevice::ReadOnly))
            bytes = file.read(LARGEST_SUBTITLE_FILE + 1);
        // Covers both a failed open and a failed read.
        if (file.error() != QFileDevice::NoError) {
            leave_out(SubtitleProblem::Unreadable, file.errorString());
            return;
        }
    }
    const std::optional<SubtitleFormat> format = subtitle_format_of(subtitle_file);
    if (!format || bytes.size() > LARGEST_SUBTITLE_FILE) {
        leave_out(SubtitleProblem::NotSubtitles, {});
        return;
    }
    const std::optional<SubtitleEncoding> encoding = detect_subtitle_encoding(bytes);
    if (!encoding) {
        leave_out(SubtitleProblem::UnknownEncoding, {});
        return;
    }
    const QString text = decode_subtitles(bytes, *encoding);
    std::optional<QString> script;
    // No text holds a NUL: such a file is something else.
    const bool is_text = !text.contains(QChar(0));
    if (is_text && *format == SubtitleFormat::SubStationAlpha) {
        script = phone_script_of_styled(text);
        styled_ = true;
    } else if (is_text) {
        const QList<SubtitleCue> cues = *format == SubtitleFormat::SubRip ? subrip_cues(text)
                                                                          : webvtt_cues(text);
        // No cues leaves `script` empty, which the check below reports as no subtitles. A font
        // that cannot be read costs only the fitting of long cues, not the subtitles.
        if (!cues.isEmpty())
            script = phone_script(cues,
                                  FontWidths::from_file(fonts_folder + u'/'
                                                        + QLatin1StringView(SUBTITLE_FONT_FILE)));
    }
    if (!script) {
        leave_out(SubtitleProblem::NotSubtitles, {});
        return;
    }
    auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + u"/tavrin-XXXXXX.ass"_s);
    // Writes are buffered, so a full disk may show only at the flush.
    if (!copy->open() || copy->write(script->toUtf8()) < 0 || !copy->flush()) {
        leave_out(SubtitleProblem::Unreadable, copy->errorString());
        return;
    }
    // Closing keeps the file on disk under its name, for another program to open; QTemporaryFile
    // deletes it when it is destroyed, so copy_ must outlive any use of path().
    copy->close();
    copy_ = std::move(copy);
}

QString PhoneSubtitles::path() const
{
    return copy_ ? copy_->fileName() : QString();
}
