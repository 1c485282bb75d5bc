#include "conversion/batch.h"
#include "conversion/converter.h"
#include "conversion/frame_rate_answers.h"
#include "conversion/profile.h"
#include "phone_clip.h"
#include "test_files.h"

#include <QBitArray>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A source clip as a device or a program writes it, and the picture it must give on the phone.
struct Clip
{
    QString name;
    QString size_and_rate; // of the stored picture
    bool audio;
    QStringList encoding;   // how it is written
    QStringList rewrapping; // how it is then copied into its final file, when it is
    QSize picture;          // where it must sit, centred, in the 320 x 240 frame
    QString marker = "0:0"; // where the stored picture has the darker quarter that is shown top left
};

// The shape a picture is shown at decides its size on the phone, whatever its stored size.
const QSize WIDE{320, 180}, FOUR_THREE{320, 240}, PORTRAIT{136, 240};

// How a camera or a phone of today writes its clips, and a PAL DV tape of the given shape.
const QStringList X264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
const QStringList X264_WITH_AAC = X264 + QStringList{"-c:a", "aac"};
QStringList pal_dv(const QString &aspect)
{
    return {"-c:v",
            "dvvideo",
            "-pix_fmt",
            "yuv420p",
            "-aspect",
            aspect,
            "-c:a",
            "pcm_s16le",
            "-ar",
            "48000",
            "-ac",
            "2",
            "-f",
            "dv"};
}

const QList<Clip> CLIPS{
    {"wide 1080p.mp4",
     "size=1920x1080:rate=25",
     true,
     {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"},
     {},
     WIDE},
    {"four-three.avi", "size=640x480:rate=25", false, {"-c:v", "mpeg4"}, {}, FOUR_THREE},
    {"ten-bit.mkv",
     "size=640x360:rate=25",
     true,
     {"-c:v", "ffv1", "-pix_fmt", "yuv420p10le", "-c:a", "flac"},
     {},
     WIDE},
    {"camera 422.mov",
     "size=640x360:rate=25",
     false,
     {"-c:v", "ffv1", "-pix_fmt", "yuv422p"},
     {},
     WIDE},
    {"camera 10-bit 422.mov",
     "size=1280x720:rate=50",
     true,
     {"-c:v", "ffv1", "-pix_fmt", "yuv422p10le", "-c:a", "pcm_s24le"},
     {},
     WIDE},
    {"screen rgb.mov",
     "size=640x360:rate=25",
     false,
     {"-c:v", "qtrle", "-pix_fmt", "rgb24"},
     {},
     WIDE},
    {"חופשה בים.mov", "size=480x270:rate=25", true, X264_WITH_AAC, {}, WIDE},
    // Pixels wider than they are tall: 64:45 for a PAL DVD's 16:9 film, 32:27 for NTSC's.
    {"VTS_01_1.VOB",
     "size=720x576:rate=25",
     true,
     {"-target", "pal-dvd", "-aspect", "16:9"},
     {},
     WIDE},
    {"VTS_02_1.VOB",
     "size=720x480:rate=30000/1001",
     true,
     {"-target", "ntsc-dvd", "-aspect", "16:9"},
     {},
     WIDE},
    // PAL DV from a tape camcorder, 4:3 in pixels of 16:15, and its widescreen mode.
    {"camcorder tape.dv", "size=720x576:rate=25", true, pal_dv("4:3"), {}, FOUR_THREE},
    {"camcorder wide tape.dv", "size=720x576:rate=25", true, pal_dv("16:9"), {}, WIDE},
    // 1440 x 1080 in pixels of 4:3: HDV's MPEG-2 transport stream and an AVCHD card's H.264.
    {"hdv tape.ts",
     "size=1440x1080:rate=25",
     true,
     {"-c:v", "mpeg2video", "-b:v", "8M", "-aspect", "16:9", "-c:a", "mp2", "-f", "mpegts"},
     {},
     WIDE},
    {"00001.MTS",
     "size=1440x1080:rate=25",
     true,
     {"-c:v",
      "libx264",
      "-preset",
      "ultrafast",
      "-pix_fmt",
      "yuv420p",
      "-aspect",
      "16:9",
      "-c:a",
      "ac3",
      "-f",
      "mpegts",
      "-mpegts_m2ts_mode",
      "1"},
     {},
     WIDE},
    {"portrait phone.mp4", "size=1080x1920:rate=30", true, X264_WITH_AAC, {}, PORTRAIT},
    // A phone held upright stores its picture lying down and says how to turn it: shown turned a
    // quarter to the left, the stored top right corner is the top left.
    {"upright phone.mp4",
     "size=1920x1080:rate=30",
     true,
     X264_WITH_AAC,
     {"-c", "copy", "-metadata:s:v:0", "rotate=90"},
     PORTRAIT,
     "iw*3/4:0"},
    {"old phone.3gp",
     "size=176x144:rate=15",
     true,
     {"-c:v", "h263", "-aspect", "4:3", "-c:a", "aac", "-ac", "1", "-ar", "8000", "-b:a", "12k"},
     {},
     FOUR_THREE},
};

// A source at the rates a device or a program records at, `seconds` long, and the rates its clip
// must play at on the phone: fewer frames, each shown for the same time, and sound the phone's
// decoder takes.
struct RateClip
{
    QString name;
    QString picture_rate;
    int sample_rate; // of the source's sound; 0 for none
    QStringList encoding;
    QString output_frame_rate; // as ffprobe writes it
    int output_sample_rate;
    int seconds = 1;
};

const QList<RateClip> RATE_CLIPS{
    {"slow motion 240.mp4", "240", 48000, X264_WITH_AAC, "30/1", 48000},
    {"slow motion 120.mp4", "120", 48000, X264_WITH_AAC, "30/1", 48000},
    {"phone 60.mp4", "60", 48000, X264_WITH_AAC, "30/1", 48000},
    {"camcorder 59.94.MTS",
     "60000/1001",
     48000,
     X264 + QStringList{"-c:a", "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1"},
     "30000/1001",
     48000},
    {"camera 50.mov", "50", 48000, X264 + QStringList{"-c:a", "pcm_s16le"}, "25/1", 48000},
    {"phone 30.mp4", "30", 44100, X264_WITH_AAC, "30/1", 44100},
    {"tv 29.97.ts", "30000/1001", 48000, X264 + QStringList{"-c:a", "mp2"}, "30000/1001", 48000},
    {"film 25.mkv", "25", 48000, X264_WITH_AAC, "25/1", 48000},
    {"film 24.mkv", "24", 44100, X264_WITH_AAC, "24/1", 44100},
    {"webcam 15.avi", "15", 0, {"-c:v", "mpeg4"}, "15/1", 0},
    // A phone lowers its rate in the dark: a second at 30 frames, then one at 10.
    {"variable phone.mp4",
     "30",
     48000,
     X264_WITH_AAC + QStringList{"-vf", "select='lt(t,1)+not(mod(n,3))'", "-fps_mode", "vfr"},
     "30/1",
     48000,
     2},
    {"studio 96k.mkv", "25", 96000, X264 + QStringList{"-c:a", "flac"}, "25/1", 48000},
    {"concert 88.2k.mkv", "25", 88200, X264 + QStringList{"-c:a", "pcm_s24le"}, "25/1", 44100},
    {"phone 30.01.mp4", "3001/100", 48000, X264_WITH_AAC, "30/1", 48000},
    // Sound that AAC cannot take halved: the source must keep its rate, which AAC would not.
    {"recorder 50k.mkv", "25", 50000, X264 + QStringList{"-c:a", "flac"}, "25/1", 48000},
    {"old phone 8k.3gp",
     "15",
     8000,
     {"-s", "176x144", "-c:v", "h263", "-c:a", "aac", "-ac", "1", "-b:a", "12k"},
     "15/1",
     8000},
};

// The picture's and the sound's lavfi sources for a clip of RATE_CLIPS, and its encoding.
QStringList rate_clip_arguments(const RateClip &clip)
{
    QStringList arguments{"-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          QString("testsrc2=size=640x360:rate=%1:duration=%2")
                              .arg(clip.picture_rate)
                              .arg(clip.seconds)};
    if (clip.sample_rate)
        arguments << "-f"
                  << "lavfi"
                  << "-i"
                  << QString("sine=frequency=440:sample_rate=%1:duration=%2")
                         .arg(clip.sample_rate)
                         .arg(clip.seconds);
    return arguments + clip.encoding;
}

// The times of a clip's picture frames, in the units of its stream's time base, and that base.
struct FrameTimes
{
    QList<qint64> times;
    double time_base = 0;
};

FrameTimes frame_times(const QString &ffprobe, const QString &path)
{
    FrameTimes seen;
    seen.time_base = rate_of(QString::fromUtf8(run(ffprobe,
                                                   {"-v",
                                                    "error",
                                                    "-select_streams",
                                                    "v:0",
                                                    "-show_entries",
                                                    "stream=time_base",
                                                    "-of",
                                                    "csv=p=0",
                                                    path}))
                                 .trimmed());
    const QByteArray packets = run(ffprobe,
                                   {"-v",
                                    "error",
                                    "-select_streams",
                                    "v:0",
                                    "-show_entries",
                                    "packet=pts",
                                    "-of",
                                    "csv=p=0",
                                    path});
    for (const QByteArray &line : packets.split('\n')) {
        if (!line.trimmed().isEmpty())
            seen.times << line.trimmed().toLongLong();
    }
    std::sort(seen.times.begin(), seen.times.end());
    return seen;
}

// A grey picture whose quarter at `marker` is darker, so that the result shows where the picture
// went and which way up it is.
QString marked_picture(const Clip &clip)
{
    const QStringList marker = clip.marker.split(':');
    return QString("color=c=0xc0c0c0:%1:duration=1,drawbox=x=%2:y=%3:w=iw/4:h=ih/4:"
                   "color=0x505050:t=fill")
        .arg(clip.size_and_rate, marker.at(0), marker.at(1));
}

QString output_name(const QString &input)
{
    return QFileInfo(input).completeBaseName() + "_nokia.mp4";
}

// A film with subtitles, as people get them: a subtitle file beside it, in whatever encoding its
// maker saved, or text tracks of its own. Each is a grey picture, so that the only bright pixels
// of a result are the subtitles' letters.
struct SubtitleClip
{
    QString name;
    QString sidecar;                               // the subtitle file beside it, if any
    QByteArray sidecar_bytes;                      // its contents
    QList<QPair<QString, QByteArray>> tracks = {}; // its own subtitle tracks: options, cues
    QString codec = "srt";                         // of its own tracks
    QString drawn = "line"; // LINE, "other", "styled" (see styled_script) or none (""); or a part of
                            // a line, to be found at one of its ends
    QString size = "640x360";
};

// The line every Hebrew case draws, and its first word, which reading right to left puts at
// the right end of the line.
const QString LINE = "שלום עולם ומלואו";
const QString FIRST_WORD = "שלום";

QByteArray srt(const QString &text)
{
    return "1\n00:00:00,000 --> 00:00:05,000\n" + text.toUtf8() + "\n";
}
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(srt(text)));
}
// The line in Hebrew's single-byte code pages, where alef to tav are 0xE0 to 0xFA.
QByteArray single_byte_hebrew(const QString &text)
{
    QByteArray bytes;
    for (const QChar character : QString::fromUtf8(srt(text)))
        bytes += character.unicode() >= 0x05D0 ? char(character.unicode() - 0x05D0 + 0xE0)
                                               : char(character.unicode());
    return bytes;
}
// A styled script for a 1920 x 1080 picture: a sign its maker placed towards the top right, and
// the line at the bottom of the picture, in a font the computer may not have.
QByteArray styled_script(const QString &text)
{
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 1920\nPlayResY: 1080\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, Bold, Alignment, MarginV\n"
           "Style: Default,Comic Sans MS,72,&H00FFFFFF,0,2,40\n"
           "Style: Sign,Comic Sans MS,90,&H00FFFFFF,1,5,0\n\n[Events]\n"
           "Format: Layer, Start, End, Style, Text\n"
           "Dialogue: 0,0:00:00.00,0:00:05.00,Sign,{\\pos(1650,200)}שלט\n"
           "Dialogue: 0,0:00:00.00,0:00:05.00,Default,"
           + text.toUtf8() + "\n";
}
// Where the sign lands on the phone: the picture is 320 x 180 with 30 rows of bar above it.
const QPoint SIGN_ON_THE_PHONE{1650 * 320 / 1920, 30 + 200 * 180 / 1080};

const QPair<QString, QByteArray> ENGLISH_DEFAULT{"language=eng:default",
                                                 srt("Hello there, friends")};
const QPair<QString, QByteArray> HEBREW_TRACK{"language=heb", srt(LINE)};

// Two lines as long as subtitling guidelines allow, which at the phone's size would wrap into four.
const QString LONG_CUE = "אני לא יודע מה קרה אתמול בלילה בבית\nאבל אני בטוח שמישהו כאן ראה את הכול";
const QByteArray WEB_PAGE = "<html><head><title>404 Not Found</title></head></html>\n";

const QList<SubtitleClip> SUBTITLE_CLIPS{
    {"sidecar utf-8.mkv", "sidecar utf-8.srt", srt(LINE)},
    {"sidecar bom.mkv", "sidecar bom.he.srt", encoded(LINE, QStringConverter::Utf8)},
    {"sidecar utf-16.mkv", "sidecar utf-16.heb.srt", encoded(LINE, QStringConverter::Utf16LE)},
    // A later cue's dash is a byte that only Windows-1255 uses.
    {"sidecar 1255.mkv",
     "sidecar 1255.hebrew.srt",
     single_byte_hebrew(LINE) + "\n2\n00:00:10,000 --> 00:00:11,000\n\xF9 \x96 \xF9\n"},
    {"sidecar 8859-8.mkv", "sidecar 8859-8.srt", single_byte_hebrew(LINE)},
    // An editor's Windows ellipsis in a later cue of a UTF-8 file.
    {"stray byte.mkv",
     "stray byte.srt",
     srt(LINE) + "\n2\n00:00:10,000 --> 00:00:11,000\n" + QString("רגע").toUtf8() + "\x85\n"},
    {"downloaded.mkv", "downloaded.iw.vtt", "WEBVTT\n\n00:00.000 --> 00:05.000\n" + LINE.toUtf8()},
    {"library film.mkv", "Subs/library film.he-IL.srt", srt(LINE)},
    {"styled.mkv", "styled.ass", styled_script(LINE), {}, "srt", "styled"},
    {"first word.mkv", "first word.srt", srt(FIRST_WORD), {}, "srt", FIRST_WORD},
    {"dialogue.mkv", "dialogue.srt", srt("- שלום, עולם!"), {}, "srt", "other"},
    {"dash.mkv", "dash.srt", srt("-"), {}, "srt", "-"},
    {"exclamation.mkv", "exclamation.srt", srt("!"), {}, "srt", "!"},
    {"latin first.mkv", "latin first.srt", srt("OK, שלום עולם"), {}, "srt", "other"},
    {"ok.mkv", "ok.srt", srt("OK"), {}, "srt", "OK"},
    {"english.mkv", "english.srt", srt("Hello, world!"), {}, "srt", "other"},
    {"hello.mkv", "hello.srt", srt("Hello"), {}, "srt", "Hello"},
    {"long cue.mkv", "long cue.srt", srt(LONG_CUE), {}, "srt", "other"},
    {"western 1252.mkv",
     "western 1252.srt",
     "1\n00:00:00,000 --> 00:00:05,000\nD\xE9j\xE0 vu\n",
     {},
     "srt",
     "other"},
    {"square film.mkv", "square film.srt", srt(LINE), {}, "srt", "other", "640x480"},
    {"two tracks.mkv", {}, {}, {ENGLISH_DEFAULT, HEBREW_TRACK}},
    {"mov_text.mp4", {}, {}, {HEBREW_TRACK}, "mov_text"},
    {"english default.mkv", {}, {}, {ENGLISH_DEFAULT}, "srt", "other"},
    {"broken beside.mkv", "broken beside.srt", WEB_PAGE, {HEBREW_TRACK}},
    // Names whose characters the filter graph and the option take for their own.
    {"סרט עם רווחים.mkv", {}, {}, {HEBREW_TRACK}},
    {"it's [a], b; c.mkv", {}, {}, {HEBREW_TRACK}},
    {"colon: here, back\\slash.mkv", {}, {}, {HEBREW_TRACK}},
    {"no subtitles.mkv", {}, {}, {}, "srt", ""},
    {"damaged subtitles.mkv", "damaged subtitles.srt", WEB_PAGE, {}, "srt", ""},
    // Russian in its Windows code page, which has no Hebrew to be mistaken for.
    {"russian.mkv",
     "russian.srt",
     "1\n00:00:00,000 --> 00:00:05,000\n\xcf\xf0\xe8\xe2\xe5\xf2, \xea\xe0\xea "
     "\xe4\xe5\xeb\xe0? \xdf \xed\xe5 \xe7\xed\xe0\xfe.\n",
     {},
     "srt",
     ""},
    {"english beside.mkv", "english beside.en.srt", srt("Hello"), {}, "srt", ""},
};

// The arguments that make a clip of SUBTITLE_CLIPS, its tracks' cues read from `cue_files`.
QStringList subtitle_clip_arguments(const SubtitleClip &clip, const QStringList &cue_files)
{
    QStringList arguments{"-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          "color=c=0x808080:size=" + clip.size + ":rate=25:duration=2",
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=duration=2"};
    for (const QString &cues : cue_files)
        arguments << "-i" << cues;
    arguments << "-map"
              << "0"
              << "-map"
              << "1";
    for (int track = 0; track < clip.tracks.size(); ++track) {
        arguments << "-map" << QString::number(track + 2);
        const QStringList options = clip.tracks.at(track).first.split(':');
        arguments << QString("-metadata:s:s:%1").arg(track) << options.first();
        arguments << QString("-disposition:s:%1").arg(track)
                  << (options.contains("default") ? "default" : "0");
    }
    return arguments + X264_WITH_AAC + QStringList{"-c:s", clip.codec};
}

// The luma of a result's frame a second in, 320 x 240.
QByteArray grey_frame(const QString &ffmpeg, const QString &path)
{
    return run(ffmpeg,
               {"-v",
                "error",
                "-ss",
                "1",
                "-i",
                path,
                "-frames:v",
                "1",
                "-f",
                "rawvideo",
                "-pix_fmt",
                "gray",
                "-"});
}

// Which pixels of rows `top` to 239 are a letter's white, as a mask.
QBitArray letters(const QByteArray &frame, int top)
{
    QBitArray mask(320 * (240 - top));
    for (int i = 0; i < mask.size() && top * 320 + i < frame.size(); ++i)
        mask.setBit(i, quint8(frame.at(top * 320 + i)) > 200);
    return mask;
}

// How far two masks differ: the pixels set in one alone, against those set in either.
double difference(const QBitArray &one, const QBitArray &other)
{
    const qsizetype either = (one | other).count(true);
    return either == 0 ? 0 : double((one ^ other).count(true)) / double(either);
}

// The columns from `left` to `right` of a mask `width` wide, moved to start at column 0.
QBitArray columns(const QBitArray &mask, int left, int right)
{
    const int width = 320, rows = int(mask.size()) / width;
    QBitArray taken(mask.size());
    for (int y = 0; y < rows; ++y) {
        for (int x = left; x <= right; ++x)
            taken.setBit(y * width + x - left, mask.testBit(y * width + x));
    }
    return taken;
}

std::pair<int, int> column_span(const QBitArray &mask)
{
    int left = 320, right = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (mask.testBit(i)) {
            left = std::min(left, int(i % 320));
            right = std::max(right, int(i % 320));
        }
    }
    return {left, right};
}

// Twenty seconds of sound as people's files have it, under a small picture, and the loudness it
// must come out at (LUFS): a lecture recorded from the back of a hall, speech that espeak-ng says,
// with the hall's noise, of a seed with which AAC overshot a quick limiter by 3 dB; a loud clip
// whose true peak is above full scale; shots, whose peaks stand far above the quiet scene around
// them; a 5.1 film with a tone of its own in each channel, so that the centre's share can be told in
// the mono result; a moment of loud sound, too short to be measured or levelled (FFmpeg 5.1's
// leveller crashes on it); room noise alone, silence and no sound at all. Each noise has a seed of
// its own, so that every run measures the same sound.
struct SoundClip
{
    QString name;
    QStringList sound; // inputs and filters after the picture's, which is input 0
    QStringList encoding;
    double quietest; // LUFS the result must reach at least
    double loudest;  // and at most
};

const QString SPEECH_FILE = "speech.wav";
const QList<SoundClip> SOUND_CLIPS{
    {"quiet lecture.mp4",
     {"-i",
      SPEECH_FILE,
      "-f",
      "lavfi",
      "-i",
      "anoisesrc=color=pink:amplitude=0.003:sample_rate=44100:seed=191",
      "-filter_complex",
      "[1:a]aresample=44100,volume=-18.5dB[speech];"
      "[speech][2:a]amix=inputs=2:duration=first:normalize=0[sound]",
      "-map",
      "0:v",
      "-map",
      "[sound]"},
     {"-c:a", "aac", "-b:a", "96k"},
     -17.5,
     -14.5},
    {"loud clip.mp4",
     {"-f",
      "lavfi",
      "-i",
      "aevalsrc=0.6*sin(2*PI*110*t)*(0.6+0.4*sin(2*PI*2*t))+0.4*sin(2*PI*440*t)"
      "+0.3*sin(2*PI*1320*t)*sin(2*PI*0.5*t)|0.6*sin(2*PI*110*t)+0.4*sin(2*PI*660*t)"
      "+0.3*sin(2*PI*2500*t):s=48000:c=stereo",
      "-f",
      "lavfi",
      "-i",
      "anoisesrc=color=pink:amplitude=0.3:sample_rate=48000:seed=1",
      "-filter_complex",
      "[1:a][2:a]amix=inputs=2:normalize=0,volume=3dB[sound]",
      "-map",
      "0:v",
      "-map",
      "[sound]"},
     {"-c:a", "aac", "-b:a", "192k"},
     -17.5,
     -14.5},
    {"film 5.1.mkv",
     {"-f",
      "lavfi",
      "-i",
      "aevalsrc=0.1*sin(2*PI*500*t)|0.1*sin(2*PI*700*t)|0.1*sin(2*PI*1000*t)"
      "|0.1*sin(2*PI*60*t)|0.1*sin(2*PI*1300*t)|0.1*sin(2*PI*1700*t):s=48000:c=5.1"},
     {"-c:a", "aac", "-b:a", "256k"},
     -17.5,
     -14.5},
    {"shots in a quiet scene.mp4",
     {"-f",
      "lavfi",
      "-i",
      "aevalsrc=0.02*sin(2*PI*300*t)+if(lt(mod(t\\,0.7)\\,0.004)\\,0.5*sin(2*PI*2000*t)\\,0)"
      ":s=48000"},
     {"-c:a", "aac", "-b:a", "128k"},
     -17.5,
     -14.5},
    {"room noise.mp4",
     {"-f", "lavfi", "-i", "anoisesrc=color=pink:amplitude=0.006:sample_rate=48000:seed=1"},
     {"-c:a", "aac", "-b:a", "96k"},
     -70,
     -35},
    {"a moment of sound.mp4",
     {"-f", "lavfi", "-i", "aevalsrc=0.99*sin(2*PI*300*t):s=48000:d=0.3"},
     {"-c:a", "aac", "-b:a", "192k"},
     -70,
     0},
    {"silence.mp4",
     {"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo"},
     {"-c:a", "aac", "-b:a", "96k"},
     -70,
     -70},
    {"no sound.mp4", {}, {}, 0, 0},
};

// The clip's arguments, with the speech file in `folder`.
QStringList sound_clip_arguments(const SoundClip &clip, const QDir &folder)
{
    QStringList sound = clip.sound;
    for (QString &item : sound) {
        if (item == SPEECH_FILE)
            item = folder.filePath(SPEECH_FILE);
    }
    return QStringList{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=10"}
           + sound + X264 + clip.encoding + QStringList{"-t", "20"};
}

// The level of one tone in the sound of `path`, in dB: two narrow band-passes around it.
double tone_level(const QString &ffmpeg, const QString &path, int frequency)
{
    const QString band = QString("bandpass=f=%1:width_type=q:w=30").arg(frequency);
    const QByteArray said
        = sound_filter_log(ffmpeg,
                           path,
                           band + ',' + band
                               + ",astats=measure_overall=RMS_level:measure_perchannel=none");
    const qsizetype at = said.lastIndexOf("RMS level dB:");
    return at < 0 ? std::nan("") : said.mid(at + 13).trimmed().split('\n').first().toDouble();
}

// The rows below a 16:9 picture moved up for two lines of subtitles, where the letters are.
constexpr int BAR_TOP = 186;

} // namespace

// Runs the program's batch with a real converter: Debian's ffmpeg, or the one that
// $TAVRIN_TEST_CONVERTER names, which must take the frame rate option $TAVRIN_TEST_FRAME_RATE_OPTION
// ("-fps_mode" unless set). Clips are made and checked with Debian's ffmpeg and ffprobe.
class TestRealFfmpeg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void converter_gets_the_frame_rate_option_it_knows();
    void phone_clips_data();
    void phone_clips();
    void phone_rates_data();
    void phone_rates();
    void damaged_input_says_why();
    void sound_levelled_data();
    void sound_levelled();
    void subtitles_drawn_data();
    void subtitles_drawn();
    void lines_read_in_their_direction_data();
    void lines_read_in_their_direction();
    void subtitles_left_out_say_why();

private:
    QString ffmpeg, ffprobe, converter;
    QTemporaryDir inputs, outputs;
    QMap<QString, QString> outputs_by_input;
    BatchReport batch_report;
};

// Converts every generated clip in one batch, the way the window does.
void TestRealFfmpeg::initTestCase()
{
    ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    ffprobe = QStandardPaths::findExecutable("ffprobe");
    QVERIFY2(!ffmpeg.isEmpty() && !ffprobe.isEmpty(), "ffmpeg and ffprobe must be installed");
    converter = qEnvironmentVariable("TAVRIN_TEST_CONVERTER", ffmpeg);
    qInfo() << "converter:" << converter;

    QStringList files;
    for (const Clip &clip : CLIPS) {
        const QString path = inputs.filePath(clip.name);
        const QString written = clip.rewrapping.isEmpty() ? path : path + ".written.mp4";
        QStringList arguments{"-v", "error", "-y", "-f", "lavfi", "-i", marked_picture(clip)};
        if (clip.audio)
            arguments << "-f"
                      << "lavfi"
                      << "-i"
                      << "sine=frequency=440:duration=1";
        run(ffmpeg, arguments + clip.encoding + QStringList{written});
        if (!clip.rewrapping.isEmpty())
            run(ffmpeg,
                QStringList{"-v", "error", "-y", "-i", written} + clip.rewrapping
                    + QStringList{path});
        QVERIFY2(QFile::exists(path), qPrintable(clip.name));
        files << path;
    }
    for (const RateClip &clip : RATE_CLIPS) {
        const QString path = inputs.filePath(clip.name);
        run(ffmpeg, rate_clip_arguments(clip) << path);
        QVERIFY2(QFile::exists(path), qPrintable(clip.name));
        files << path;
    }

    run("espeak-ng",
        {"-v",
         "en",
         "-s",
         "150",
         "-w",
         inputs.filePath(SPEECH_FILE),
         "Good morning everyone. Today we will talk about the history of the printing press, and "
         "how it changed the way people read. Before the press, books were copied by hand. It took "
         "months to make a single copy. Then, around fourteen fifty, a goldsmith in Mainz built a "
         "machine with movable type."});
    for (const SoundClip &clip : SOUND_CLIPS) {
        const QString path = inputs.filePath(clip.name);
        run(ffmpeg, sound_clip_arguments(clip, QDir(inputs.path())) << path);
        QVERIFY2(QFile::exists(path), qPrintable(clip.name));
        files << path;
    }

    QVERIFY(QDir(inputs.path()).mkdir("cues"));
    for (const SubtitleClip &clip : SUBTITLE_CLIPS) {
        QStringList cue_files;
        for (const auto &track : clip.tracks) {
            cue_files << inputs.filePath(QString("cues/%1.srt").arg(cue_files.size()));
            QVERIFY(write_file(cue_files.last(), track.second));
        }
        const QString path = inputs.filePath(clip.name);
        run(ffmpeg, subtitle_clip_arguments(clip, cue_files) << path);
        QVERIFY2(QFile::exists(path), qPrintable(clip.name));
        if (!clip.sidecar.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(inputs.filePath(clip.sidecar)).absolutePath()));
            QVERIFY(write_file(inputs.filePath(clip.sidecar), clip.sidecar_bytes));
        }
        files << path;
    }
    // The subtitles' copies go to a folder whose name the filter graph would take apart unescaped.
    const QString temporary_folder = inputs.filePath("it's [temporary], a; b: תיקייה");
    QVERIFY(QDir().mkpath(temporary_folder));
    qputenv("TMPDIR", QFile::encodeName(temporary_folder));

    BatchRunner runner(converter, SUBTITLE_FONTS);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start(files, outputs.path()));
    QVERIFY(finished.wait(420'000));
    batch_report = finished.first().first().value<BatchReport>();
    const BatchReport &report = batch_report;
    for (const FailedFile &failure : report.failures)
        qWarning() << failure.name << failure.detail;
    QVERIFY(report.failures.isEmpty());
    QCOMPARE(report.success,
             int(CLIPS.size() + RATE_CLIPS.size() + SOUND_CLIPS.size() + SUBTITLE_CLIPS.size()));
    QCOMPARE(entries_of(temporary_folder), QStringList());
}

void TestRealFfmpeg::converter_gets_the_frame_rate_option_it_knows()
{
    const std::atomic_bool no_abort{false};
    const QStringList vector = CONVERSION_PROFILE(converter,
                                                  "in.mp4",
                                                  "out.mp4",
                                                  frame_rate_option_for(converter, no_abort));
    QCOMPARE(vector.at(vector.size() - 3),
             qEnvironmentVariable("TAVRIN_TEST_FRAME_RATE_OPTION", "-fps_mode"));
}

void TestRealFfmpeg::phone_clips_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("has_audio");
    QTest::addColumn<QSize>("picture");
    for (const Clip &clip : CLIPS)
        QTest::newRow(qPrintable(clip.name))
            << output_name(clip.name) << clip.audio << clip.picture;
}

// Each result is a clip the phones play, its picture fitted by the shape it is shown at: centred,
// upright, with black bars where it is narrower or wider than 4:3.
void TestRealFfmpeg::phone_clips()
{
    QFETCH(QString, output);
    QFETCH(bool, has_audio);
    QFETCH(QSize, picture);
    const QString path = outputs.filePath(output);
    QVERIFY2(QFile::exists(path), qPrintable(path));

    const QStringList faults = phone_clip_faults(ffprobe, path, has_audio);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));

    const QStringList misplaced = picture_faults(ffmpeg, path, picture);
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join("; ")));
}

void TestRealFfmpeg::phone_rates_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("frame_rate");
    QTest::addColumn<int>("sample_rate");
    QTest::addColumn<int>("seconds");
    for (const RateClip &clip : RATE_CLIPS)
        QTest::newRow(qPrintable(clip.name)) << output_name(clip.name) << clip.output_frame_rate
                                             << clip.output_sample_rate << clip.seconds;
}

// Each result plays at a rate the phone takes: the source's own where it is within it, else an
// even share of it, every frame shown for the same time and the clip as long as its source.
void TestRealFfmpeg::phone_rates()
{
    QFETCH(QString, output);
    QFETCH(QString, frame_rate);
    QFETCH(int, sample_rate);
    QFETCH(int, seconds);
    const QString path = outputs.filePath(output);
    QVERIFY2(QFile::exists(path), qPrintable(path));

    const QStringList faults = phone_clip_faults(ffprobe, path, sample_rate != 0);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    const QJsonArray streams = QJsonDocument::fromJson(
                                   run(ffprobe,
                                       {"-v", "error", "-show_streams", "-of", "json", path}))
                                   .object()["streams"]
                                   .toArray();
    QCOMPARE(stream_of(streams, "video")["r_frame_rate"].toString(), frame_rate);
    if (sample_rate)
        QCOMPARE(stream_of(streams, "audio")["sample_rate"].toString().toInt(), sample_rate);

    const FrameTimes seen = frame_times(ffprobe, path);
    QVERIFY2(seen.times.size() > 1 && seen.time_base > 0, qPrintable(path));
    const double frame_seconds = 1 / rate_of(frame_rate);
    const qint64 step = seen.times.at(1) - seen.times.at(0);
    QVERIFY(qAbs(double(step) * seen.time_base - frame_seconds) < 0.0005);
    for (qsizetype i = 1; i < seen.times.size(); ++i) {
        const qint64 gap = seen.times.at(i) - seen.times.at(i - 1);
        QVERIFY2(qAbs(gap - step) <= 1,
                 qPrintable(QString("frame %1 comes after %2, the others after %3")
                                .arg(i)
                                .arg(gap)
                                .arg(step)));
    }
    const double length = double(seen.times.size()) * frame_seconds;
    QVERIFY2(qAbs(length - seconds) <= frame_seconds + 0.002,
             qPrintable(QString("%1 s of pictures from %2 s").arg(length).arg(seconds)));
}

// A file that is no video at all fails with the converter's own words for it.
void TestRealFfmpeg::damaged_input_says_why()
{
    QTemporaryDir folder;
    const QString damaged = folder.filePath("broken.mp4");
    QVERIFY(write_file(damaged, QByteArray(64 * 1024, '\x5a')));
    BatchRunner runner(converter);
    QSignalSpy finished(&runner, &BatchRunner::finished);
    QVERIFY(runner.start({damaged}, folder.path()));
    QVERIFY(finished.wait(60'000));
    const auto report = finished.first().first().value<BatchReport>();
    QCOMPARE(report.failures.size(), 1);
    QCOMPARE(report.failures.first().why, ConversionOutcome::ConverterFailed);
    QCOMPARE(report.failures.first().detail, damaged + ": Invalid data found when processing input");
    QCOMPARE(entries_of(folder.path()), QStringList{"broken.mp4"});
}

void TestRealFfmpeg::sound_levelled_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("has_audio");
    QTest::addColumn<double>("quietest");
    QTest::addColumn<double>("loudest");
    for (const SoundClip &clip : SOUND_CLIPS)
        QTest::newRow(qPrintable(clip.name))
            << output_name(clip.name) << !clip.sound.isEmpty() << clip.quietest << clip.loudest;
}

// Every file comes out at one loudness, -16 LUFS give or take 1.5, its true peak under -1 dBTP
// (the phone clip's check); room noise is not raised to it, silence stays silence. A film's centre,
// its dialogue, keeps at least its share in ITU-R BS.775's mono downmix: 1.8 dB under the four
// other channels together when all five are at one level.
void TestRealFfmpeg::sound_levelled()
{
    QFETCH(QString, output);
    QFETCH(bool, has_audio);
    QFETCH(double, quietest);
    QFETCH(double, loudest);
    const QString path = outputs.filePath(output);
    const QStringList faults = phone_clip_faults(ffprobe, path, has_audio);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    if (!has_audio)
        return;
    const std::optional<Loudness> loudness = loudness_of(ffmpeg, path);
    QVERIFY(loudness);
    qInfo("%s: %.1f LUFS, true peak %.1f dBTP",
          qPrintable(output),
          loudness->integrated,
          loudness->true_peak);
    QVERIFY2(loudness->integrated >= quietest && loudness->integrated <= loudest,
             qPrintable(QString("%1 LUFS").arg(loudness->integrated)));
    if (loudest <= -70)
        QCOMPARE(loudness->true_peak, -std::numeric_limits<double>::infinity());
    if (output.contains("5.1")) {
        double others = 0;
        for (int frequency : {500, 700, 1300, 1700})
            others += std::pow(10, tone_level(ffmpeg, path, frequency) / 10);
        const double centre_share = tone_level(ffmpeg, path, 1000) - 10 * std::log10(others);
        qInfo("centre: %.1f dB against the four others", centre_share);
        QVERIFY2(centre_share >= -2, qPrintable(QString("%1 dB").arg(centre_share)));
    }
}

void TestRealFfmpeg::subtitles_drawn_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("drawn");
    QTest::addColumn<bool>("wide");
    for (const SubtitleClip &clip : SUBTITLE_CLIPS)
        QTest::newRow(qPrintable(clip.name))
            << output_name(clip.name) << clip.drawn << (clip.size == "640x360");
}

// Each result is a clip the phones play. Its subtitles are drawn in the bar under the picture,
// which moved up for them, never over it however long the cue, or on a picture without a bar;
// the same Hebrew line, whichever its encoding, format and place, gives the same letters as the
// plain UTF-8 file does. Styled subtitles land where their maker put them on the picture. A film
// without subtitles to burn in has none of their white.
void TestRealFfmpeg::subtitles_drawn()
{
    QFETCH(QString, output);
    QFETCH(QString, drawn);
    QFETCH(bool, wide);
    const QString path = outputs.filePath(output);
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QStringList faults = phone_clip_faults(ffprobe, path, true);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));

    const QByteArray frame = grey_frame(ffmpeg, path);
    QCOMPARE(frame.size(), 320 * 240);
    const auto row_mean = [&frame](int y) {
        int sum = 0;
        for (int x = 0; x < 320; ++x)
            sum += quint8(frame.at(y * 320 + x));
        return sum / 320;
    };
    if (drawn == "styled") {
        // The sign, its middle where its maker put it on the picture; the line at the picture's
        // bottom, none of it in the bar under it.
        const QBitArray top = letters(frame.first(120 * 320), 0);
        int left = 320, right = -1, high = 240, low = -1;
        for (qsizetype i = 0; i < top.size(); ++i) {
            if (top.testBit(i)) {
                left = std::min(left, int(i % 320));
                right = std::max(right, int(i % 320));
                high = std::min(high, int(i / 320));
                low = std::max(low, int(i / 320));
            }
        }
        const QPoint middle((left + right) / 2, (high + low) / 2);
        QVERIFY2((middle - SIGN_ON_THE_PHONE).manhattanLength() <= 8,
                 qPrintable(
                     QString("the sign's middle is at %1, %2").arg(middle.x()).arg(middle.y())));
        QVERIFY(letters(frame.sliced(120 * 320, 90 * 320), 0).count(true) > 100);
        QCOMPARE(letters(frame, 210).count(true), 0);
        return;
    }
    const QBitArray bar = letters(frame, wide ? BAR_TOP : 200);
    const qsizetype white = bar.count(true);
    if (drawn.isEmpty()) {
        QCOMPARE(white, 0);
        return;
    }
    const bool a_part = drawn != "line" && drawn != "other";
    QVERIFY2(white > (a_part ? 10 : 150), qPrintable(QString("%1 white pixels").arg(white)));
    if (wide) {
        // Up to four rows of bar above the picture, all of the bar for two lines under it, and
        // nothing drawn over the picture.
        QVERIFY2(row_mean(4) > 100 && row_mean(183) > 100 && row_mean(185) < 40,
                 qPrintable(QString("rows 4, 183, 185: %1, %2, %3")
                                .arg(row_mean(4))
                                .arg(row_mean(183))
                                .arg(row_mean(185))));
        QCOMPARE(letters(frame.first(BAR_TOP * 320), 0).count(true), 0);
    }
    if (drawn == "line") {
        const QBitArray reference = letters(grey_frame(ffmpeg,
                                                       outputs.filePath("sidecar utf-8_nokia.mp4")),
                                            BAR_TOP);
        const double apart = difference(bar, reference);
        QVERIFY2(apart < 0.25, qPrintable(QString("%1 of the letters differ").arg(apart)));
    }
}

void TestRealFfmpeg::lines_read_in_their_direction_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("at_the_right");
    QTest::newRow("a Hebrew line starts at the right") << "sidecar utf-8"
                                                       << "first word" << true;
    QTest::newRow("its end punctuation is at its left") << "dialogue"
                                                        << "exclamation" << false;
    QTest::newRow("its leading dash is at its right") << "dialogue"
                                                      << "dash" << true;
    QTest::newRow("a Latin word first is still at the right") << "latin first"
                                                              << "ok" << true;
    QTest::newRow("an English line starts at the left") << "english"
                                                        << "hello" << false;
}

// A part of a line, drawn alone, is found at the end of the line where a reader of its language
// looks for it: a Hebrew line reads right to left, its punctuation included, whatever it starts
// with; an English one left to right.
void TestRealFfmpeg::lines_read_in_their_direction()
{
    QFETCH(QString, line);
    QFETCH(QString, part);
    QFETCH(bool, at_the_right);
    const QBitArray whole = letters(grey_frame(ffmpeg, outputs.filePath(line + "_nokia.mp4")),
                                    BAR_TOP);
    const QBitArray alone = letters(grey_frame(ffmpeg, outputs.filePath(part + "_nokia.mp4")),
                                    BAR_TOP);
    const auto [line_left, line_right] = column_span(whole);
    const auto [part_left, part_right] = column_span(alone);
    QVERIFY(line_right > line_left && part_right >= part_left);
    const int width = part_right - part_left;
    QVERIFY2(line_right - line_left > 2 * width, "the line is longer than its part");
    const QBitArray part_mask = columns(alone, part_left, part_right);
    // Where a glyph lands within its pixel depends on where the line starts: allow for it.
    const auto nearest = [&](int left) {
        double least = 1;
        for (int shift = -2; shift <= 2; ++shift) {
            if (left + shift >= 0 && left + shift + width < 320)
                least = std::min(least,
                                 difference(part_mask,
                                            columns(whole, left + shift, left + shift + width)));
        }
        return least;
    };
    const double at_its_end = nearest(at_the_right ? line_right - width : line_left);
    const double at_the_other = nearest(at_the_right ? line_left : line_right - width);
    QVERIFY2(at_its_end < 0.25 && at_the_other > 0.5,
             qPrintable(QString("the part differs by %1 from the end it belongs at, by %2 from "
                                "the other")
                            .arg(at_its_end)
                            .arg(at_the_other)));
}

// Subtitles that cannot be burned in leave the film converted without them, and the report says
// which and why; subtitles in another language beside a film are not taken at all, and a broken
// file beside a film with a track of its own gives way to the track.
void TestRealFfmpeg::subtitles_left_out_say_why()
{
    QCOMPARE(batch_report.without_subtitles.size(), 2);
    QCOMPARE(batch_report.without_subtitles.at(0).name, "damaged subtitles.mkv");
    QCOMPARE(batch_report.without_subtitles.at(0).why,
             (SubtitlesLeftOut{SubtitleProblem::NotSubtitles, "damaged subtitles.srt", {}}));
    QCOMPARE(batch_report.without_subtitles.at(1).name, "russian.mkv");
    QCOMPARE(batch_report.without_subtitles.at(1).why,
             (SubtitlesLeftOut{SubtitleProblem::UnknownEncoding, "russian.srt", {}}));
}

QTEST_GUILESS_MAIN(TestRealFfmpeg)
#include "test_real_ffmpeg.moc"
