#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>

#include <optional>

// A clock reading as the converter writes it, "01:02:03.45" (hours may run past two digits), in
// seconds. Nothing for "N/A", a negative reading or anything else.
std::optional<double> parse_clock(QByteArrayView text);

// The input's length from a line of the converter's error stream, "  Duration: 01:02:03.45,
// start: ...". Nothing for another line or a stream without a length ("Duration: N/A").
std::optional<double> parse_duration_line(QByteArrayView line);

// How far into the input a progress line has come, "frame= ... time=00:01:02.03 ...", or "size=
// ... time=..." where there is no picture. Nothing for any other line or a "time=N/A".
std::optional<double> parse_progress_time(QByteArrayView line);

// Follows a converter's error stream, fed piece by piece as it comes, for how far the conversion
// has come. Lines end in a line feed, progress updates in a carriage return, and either may be cut
// anywhere between two pieces.
class ConverterProgressReader
{
public:
    // True when the piece moved the conversion on: fraction() has a new, larger value.
    bool feed(QByteArrayView piece);

    // The part of the input converted so far, from 0 up to just below 1: the conversion is whole
    // only once the converter has ended. Nothing while the input's length is unknown.
    std::optional<double> fraction() const;

private:
    void take_line(QByteArrayView line);

    QByteArray partial_line_;
    bool partial_line_overlong_ = false;
    bool duration_read_ = false;
    std::optional<double> duration_;
    double position_ = 0.0;
};

// The files of a batch converted while file `index` (from 1) is `file_fraction` done: below
// `index`, the count once that file has ended.
double files_converted(int index, double file_fraction);

// Where a batch stands, for estimating the time it has left.
struct BatchPace
{
    int index = 1;                       // the file converting now, from 1
    int total = 1;                       // the files of the batch
    std::optional<double> file_fraction; // of the file converting now, when its length is known
    double file_seconds = 0.0;           // since the file converting now began
    double batch_seconds = 0.0;          // since the batch began
};

// The seconds the batch has left: the file converting now at its own pace, the files after it at
// the pace of the batch so far. Nothing until a few seconds of converting give a pace to go by, or
// when the figure would be beyond belief.
std::optional<double> estimate_seconds_left(const BatchPace &pace);

// Times a batch for its estimates.
class BatchClock
{
public:
    BatchClock();
    void file_started(int index);
    std::optional<double> seconds_left(int total,
                                       std::optional<double> file_fraction = std::nullopt) const;

private:
    int index_ = 1;
    QElapsedTimer batch_;
    QElapsedTimer file_;
};
