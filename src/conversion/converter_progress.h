#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// A conversion is whole only once the converter has ended, however far its clock has come: the
// most of a file that progress reports.
inline constexpr double MOST_OF_A_FILE = 0.999;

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
