#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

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

// Milliseconds since some fixed moment, never going back: what a batch's pace is timed by.
using PaceClock = std::function<qint64()>;
// The system's steady clock.
PaceClock steady_pace_clock();

// Times a batch for its estimates, from the moment it is made.
class BatchClock
{
public:
    explicit BatchClock(PaceClock now = steady_pace_clock());
    void file_started(int index);
    std::optional<double> seconds_left(int total,
                                       std::optional<double> file_fraction = std::nullopt) const;

private:
    PaceClock now_;
    int index_ = 1;
    qint64 batch_started_ms_;
    qint64 file_started_ms_;
};
