/*
 * Turns clock readings and the converter's reported fraction into batch progress and a guess at
 * the time left. BatchClock keeps the start times of the batch and of the current file, and hands
 * the elapsed seconds to estimate_seconds_left, which keeps no state. Call file_started as each
 * file begins, or its time is counted from an earlier start.
 */
#include "conversion/batch_pace.h"

#include "conversion/converter_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Before this much converting, a pace says little about the rest.
constexpr double SECONDS_BEFORE_ESTIMATING = 3.0;
// A file's own pace needs a moment of it too: its first second is mostly opening the input.
constexpr double FILE_SECONDS_BEFORE_ITS_PACE = 2.0;
// Longer than any batch anyone waits for: a figure beyond it comes from a pace gone wrong.
constexpr double LONGEST_BELIEVABLE_SECONDS = 100.0 * 3600.0;

} // namespace

double files_converted(int index, double file_fraction)
{
    return double(index - 1) + std::clamp(file_fraction, 0.0, MOST_OF_A_FILE);
}

std::optional<double> estimate_seconds_left(const BatchPace &pace)
{
    if (pace.batch_seconds < SECONDS_BEFORE_ESTIMATING || pace.total < 1)
        return {};
    const int files_ended = pace.index - 1;
    const double earlier_files_seconds = pace.batch_seconds - pace.file_seconds;
    // A zero fraction must not pass, since the rest of the file is found by dividing by it.
    const bool own_pace = pace.file_fraction && *pace.file_fraction > 0.0
                          && pace.file_seconds >= FILE_SECONDS_BEFORE_ITS_PACE;

    double file_rest = 0.0;
    double files_done = files_ended;
    if (own_pace) {
        const double fraction = std::min(*pace.file_fraction, MOST_OF_A_FILE);
        // With 10 s spent on a quarter of the file, 10 × 0.75 / 0.25 leaves 30 s.
        file_rest = pace.file_seconds * (1.0 - fraction) / fraction;
        files_done += fraction;
    } else if (files_ended > 0) {
        // Earlier files averaging 40 s leave 30 s for one that has run 10 s, and zero once it has
        // run past 40 s.
        file_rest = std::max(0.0, earlier_files_seconds / files_ended - pace.file_seconds);
    } else {
        return {};
    }
    // Without its own pace, files_ended is above zero here, because the first file has already
    // returned.
    const double seconds_per_file = own_pace ? pace.batch_seconds / files_done
                                             : earlier_files_seconds / files_ended;
    const double left = file_rest + double(pace.total - pace.index) * seconds_per_file;
    if (!std::isfinite(left) || left < 0.0 || left > LONGEST_BELIEVABLE_SECONDS)
        return {};
    return left;
}

PaceClock steady_pace_clock()
{
    return [] {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count());
    };
}

// The member order matters: now_ is declared first because batch_started_ms_ calls it.
BatchClock::BatchClock(PaceClock now)
    : now_(std::move(now))
    , batch_started_ms_(now_())
    , file_started_ms_(batch_started_ms_)
{}

void BatchClock::file_started(int index)
{
    index_ = index;
    file_started_ms_ = now_();
}

std::optional<double> BatchClock::seconds_left(int total, std::optional<double> file_fraction) const
{
    // One reading serves both spans, so the file's seconds cannot exceed the batch's through a
    // tick between two readings.
    const qint64 now = now_();
    return estimate_seconds_left({index_,
                                  total,
                                  file_fraction,
                                  double(now - file_started_ms_) / 1000.0,
                                  double(now - batch_started_ms_) / 1000.0});
}
