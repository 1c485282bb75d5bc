#pragma once

#include "conversion/source_rates.h"

#include <QString>
#include <QStringList>

#include <optional>

// How the converter is told to keep a constant frame rate. FFmpeg 5.1 brought "-fps_mode" in
// place of "-vsync", and 9.0 removed "-vsync": no one spelling serves every converter.
enum class FrameRateOption {
    FpsMode, // "-fps_mode cfr"
    Vsync,   // "-vsync cfr", for converters older than 5.1
};

// Subtitles drawn into the picture.
struct BurnedSubtitles
{
    QString file;         // the renderer's script of them (see PhoneSubtitles)
    QString fonts_folder; // where SUBTITLE_FONT lies; empty for the system's fonts
    // Placed by their maker on the picture, rather than in the bar under it.
    bool on_the_picture = false;

    bool operator==(const BurnedSubtitles &) const = default;
};

// The font the subtitles are drawn in, which the program carries: it has Hebrew and Latin letters,
// narrow enough for a line of a film's subtitles across the phone's screen.
inline constexpr char SUBTITLE_FONT[] = "DejaVu Sans Condensed";
inline constexpr char SUBTITLE_FONT_FILE[] = TAVRIN_SUBTITLE_FONT_FILE;

// Whether the sound is brought to one loudness for the phone's speaker, or left at its source's
// loudness with only its peaks held under full scale: for a converter whose leveller fails on the
// source.
enum class SoundLevel {
    Levelled,
    OnlyPeaksHeld,
};

// The converter's whole argument vector for one input, the tool first: 31 items, two more, the
// sample rate, for sound faster than the phone takes, and one more, leaving out the source's own
// subtitle tracks, for subtitles burned in.
QStringList CONVERSION_PROFILE(const QString &tool,
                               const QString &input,
                               const QString &output,
                               FrameRateOption frame_rate,
                               const OutputRates &rates = {},
                               const std::optional<BurnedSubtitles> &subtitles = {},
                               SoundLevel sound = SoundLevel::Levelled);
