#pragma once

#include "conversion/subtitles.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>

// Frames a second as an exact fraction, as a converter takes it: 30000/1001 is NTSC's 29.97.
struct FrameRate
{
    qint64 numerator = 0;
    qint64 denominator = 1;

    double value() const { return double(numerator) / double(denominator); }
    bool operator==(const FrameRate &) const = default;
};

// The rates of the picture and the sound a converter takes from its source; each is missing where
// its description does not give it: a source without sound, a converter that says nothing.
struct SourceRates
{
    // The rate the converter would keep the picture at: the stream's own ("tbr"), or its average
    // where the own rate is a container's clock rather than the picture's (as FFmpeg guesses it).
    std::optional<FrameRate> frame_rate;
    std::optional<int> sample_rate; // Hz

    bool operator==(const SourceRates &) const = default;
};

// Reads what a converter says of its source before it converts, from its error stream as it
// comes: the streams it describes under "Input #0" and those of them it takes, under "Stream
// mapping:", and the source's subtitle tracks. FFmpeg writes both, from 4.1 on, before its first frame.
class SourceDescriptionReader
{
public:
    // Takes the next piece of the error stream. True once the description is whole: the converter
    // has gone on to convert ("Press [q] to stop", or its first progress line). A converter that
    // writes a megabyte without getting there is not read further.
    bool feed(QByteArrayView piece);
    bool complete() const { return complete_; }
    // Of the streams taken, the first picture's and the first sound's, as far as read.
    SourceRates rates() const;
    // The source's subtitle tracks in its order, as far as read, whether taken or not.
    const QList<SubtitleTrack> &subtitle_tracks() const { return subtitle_tracks_; }

private:
    void take_line(const QString &line);

    enum class Section { Before, SourceName, Input, Mapping, After };
    struct Stream
    {
        int index = 0;
        bool video = false;
        std::optional<FrameRate> frame_rate;
        std::optional<int> sample_rate;
    };
    Section section_ = Section::Before;
    QList<Stream> described_;
    // Every stream number described so far, whatever its kind: the first line for a number is the
    // converter's, any later one is a line break in a metadata key.
    QSet<int> described_numbers_;
    QList<int> taken_;
    QList<SubtitleTrack> subtitle_tracks_;
    QByteArray partial_line_;
    qsizetype read_ = 0;
    bool complete_ = false;
};

// The rates an output is made at where they must differ from the source's; each missing one keeps
// the source's.
struct OutputRates
{
    std::optional<FrameRate> frame_rate;
    std::optional<int> sample_rate; // Hz

    bool operator==(const OutputRates &) const = default;
};

// The most a phone's decoder takes: H.264 level 3.0 in 320 x 240 allows more frames, but a
// feature phone plays no more than 30, and its AAC decoder takes 8 to 48 kHz.
constexpr double MAX_OUTPUT_FRAME_RATE = 30.0;
constexpr int MAX_OUTPUT_SAMPLE_RATE = 48'000;

// A picture faster than the phone plays comes out at its rate divided by the smallest whole number
// that brings it within, so that every kept frame is shown for the same time (60 → 30, 59.94 →
// 29.97, 50 → 25, 240 → 30). A rate no more than 1 % above 30, or above such a share of it that
// is 30 (30.01 from a clip whose clock is a little off, 60.05), comes out at exactly 30, which
// drops at most a frame in a hundred, rather than at half its rate or less. Rates up to 30, 29.97
// among them, are kept.
// Sound comes out at a rate that the AAC encoder takes and the phone plays, 8 to 48 kHz: its
// source's own where that is one of them. Faster sound comes out at 44.1 kHz where its rate is of
// that family (88.2, 176.4 kHz), an exact share of it, else at 48 kHz (96, 50 kHz). Sound at a rate
// AAC does not take (37.8 kHz, 25 kHz) or below 8 kHz comes out at the nearest one above: one
// below would cut the sound above half its rate.
OutputRates output_rates_for(const SourceRates &source);
