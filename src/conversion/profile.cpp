#include "conversion/profile.h"

#include "conversion/subtitles.h"

using namespace Qt::StringLiterals;

namespace {

// Two lines of the phone's subtitles, in its pixels, with their margins.
constexpr int TWO_SUBTITLE_LINES = 56;

QString subtitles_filter(const BurnedSubtitles &subtitles)
{
    QString filter = u"subtitles=filename="_s + filter_option_value(subtitles.file);
    if (!subtitles.fonts_folder.isEmpty())
        filter += u":fontsdir="_s + filter_option_value(subtitles.fonts_folder);
    return filter;
}

// Brings the sound, mixed to mono, to about -16 LUFS, the loudness people listen to phones at, with
// its true peak under -1 dBTP once AAC has encoded it, in the conversion's own run: a first run to
// measure the sound would cost a start of the converter per file, as much as converting a short
// clip. Every filter is in FFmpeg 4.1 and 9 alike.
// - The mono mix is the converter's own, ITU-R BS.775's downmix without LFE, in which a film's
//   centre channel, its dialogue, keeps its share.
// - The high shelf of +4 dB above 1.5 kHz stands for a loudness meter's K-weighting, so that the
//   levellers follow what the ear hears; it is taken back before the limiter.
// - Each dynaudnorm brings the level of each second, smoothed over five, to the target: a quiet
//   lecture up and a loud clip down alike. Sound shorter than its five seconds passes as it is.
//   The first raises by at most 24 dB, so that room noise alone stays under -35 LUFS and silence
//   stays silence. The 12 dB taken off before them leave the peaks room, for the limiter to take.
// - The compressor evens out the peaks of speech, which the limiter would otherwise leave quieter
//   than music of the same level. The second leveller makes up what it took; the gate keeps it
//   from raising the room noise between the words.
// - The limiter holds the peaks 3 dB under full scale, the room that AAC's encoding at 52 kbit/s
//   needs, and changes its gain over tens of milliseconds: at its default 5 ms the encoder, which
//   cannot code the quick changes, overshot by up to 3.4 dB now and then, a lecture's peak reaching
//   -0.6 dBTP. Cutting the encoder off at 12 kHz, which the phone's speaker does not reach, keeps
//   its overshoot small too.
constexpr char16_t MONO_MIX[] = u"aformat=channel_layouts=mono";
constexpr char16_t LEVELLERS[]
    = u"highshelf=f=1500:g=4,volume=-12dB,"
      u"dynaudnorm=f=1000:g=5:p=1:m=16:r=0.053:b=1,"
      u"acompressor=threshold=0.025:ratio=3:attack=3:release=80,"
      u"agate=threshold=0.015:ratio=4:range=0.2:attack=10:release=300:knee=1,"
      u"dynaudnorm=f=1000:g=5:p=1:m=4:r=0.053:b=1,"
      u"highshelf=f=1500:g=-4";
// The levellers leave the sound 12 dB under where they aim; the limiter makes that up.
constexpr char16_t LIMITER_AFTER_LEVELLERS[] = u"alimiter=level_in=4:";
constexpr char16_t LIMIT[] = u"limit=0.7:attack=30:release=300:level=0";

// The sound's filters: the one that starts it with the picture, the mix, then the levellers and the
// limiter. Sound left at its own loudness keeps the limiter: a short loud sound would otherwise
// clip on the phone.
QString sound_filters(SoundLevel sound)
{
    QString filters = u"aresample=async=1:first_pts=0,"_s + QString::fromUtf16(MONO_MIX) + u',';
    if (sound == SoundLevel::Levelled)
        filters += QString::fromUtf16(LEVELLERS) + u','
                   + QString::fromUtf16(LIMITER_AFTER_LEVELLERS);
    else
        filters += u"alimiter="_s;
    return filters + QString::fromUtf16(LIMIT);
}

} // namespace

QStringList CONVERSION_PROFILE(const QString &tool,
                               const QString &input,
                               const QString &output,
                               FrameRateOption frame_rate,
                               const OutputRates &rates,
                               const std::optional<BurnedSubtitles> &subtitles,
                               SoundLevel sound)
{
    // Every option is in the form that FFmpeg 4.1 and 9 alike accept, except the frame rate's.
    // The picture is fitted by the shape it is shown at ("dar": stored size times pixel shape, after
    // the converter has turned a rotated phone clip upright), never by its stored size: a 16:9
    // DVD or a camcorder's 1440 x 1080 has wide pixels, which a phone would draw square. The sizes
    // are rounded to even numbers and the pixels declared square, since that is how the phone
    // draws them.
    // format=yuv420p: the Baseline profile only carries 8-bit 4:2:0, so 10-bit, 4:2:2 and RGB
    // sources must be converted before they reach the encoder.
    // A picture faster than the phone plays keeps every second, third… frame: the fps filter picks
    // them by their times, so a variable rate comes out even too, and it runs first so that the
    // scaler never sees the frames left out.
    // aresample=async=1:first_pts=0 is the filter that "-async 1" stood for, an option newer
    // converters no longer know: the sound starts with the picture, padded or trimmed, and its
    // timestamps are kept by filling gaps with silence and dropping overlaps.
    // Subtitles are drawn last, on the phone's frame, in the bar under a wide picture: the picture
    // moves up as far as two lines of them need. They are drawn on the picture where there is no
    // such bar. Styled subtitles are drawn on the picture before its bars, so that each of their
    // signs lands where its maker put it. The source's own subtitle tracks are not copied into
    // the result then.
    const bool on_the_picture = subtitles && subtitles->on_the_picture;
    const bool in_the_bar = subtitles && !subtitles->on_the_picture;
    QString fewer_frames;
    if (rates.frame_rate)
        fewer_frames = u"fps=%1/%2,"_s.arg(rates.frame_rate->numerator)
                           .arg(rates.frame_rate->denominator);
    QStringList vector{tool,
                       u"-y"_s,
                       u"-i"_s,
                       input,
                       u"-vf"_s,
                       fewer_frames
                           + u"scale=w='if(gt(dar,4/3),320,max(2,2*round(120*dar)))'"
                             u":h='if(gt(dar,4/3),max(2,2*round(160/dar)),240)',"
                             u"setsar=1,"_s
                           + (on_the_picture ? subtitles_filter(*subtitles) + u',' : QString())
                           + u"pad=320:240:(ow-iw)/2:"_s
                           + (in_the_bar
                                  ? u"'max(0,min((oh-ih)/2,oh-ih-%1))'"_s.arg(TWO_SUBTITLE_LINES)
                                  : u"(oh-ih)/2"_s)
                           + u",format=yuv420p"_s
                           + (in_the_bar ? u","_s + subtitles_filter(*subtitles) : QString()),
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
                       u"-cutoff"_s,
                       u"12000"_s,
                       u"-ac"_s,
                       u"1"_s};
    if (rates.sample_rate)
        vector << u"-ar"_s << QString::number(*rates.sample_rate);
    if (subtitles)
        vector << u"-sn"_s;
    vector << u"-af"_s << sound_filters(sound)
           << (frame_rate == FrameRateOption::Vsync ? u"-vsync"_s : u"-fps_mode"_s) << u"cfr"_s
           << output;
    return vector;
}
