#pragma once

#include "conversion/converter.h"
#include "conversion/profile.h"

#include <QString>

#include <atomic>
#include <chrono>

// Which frame rate option the converter at `tool` takes (see probe_frame_rate_option), remembered
// for as long as the file there keeps its size and modification time, so that a batch asks only a
// converter it has not met: the program asks ahead, while the user is still choosing. Whoever asks
// a converter while it is being asked takes that question's outcome instead of running it again;
// askers of other converters never wait for it. A converter that gives no answer, silent past
// `time_limit`, gets "-fps_mode", the spelling of today, and so does a caller stopped by `abort`;
// that is not remembered, nor is the answer of a converter that is not a file.
FrameRateOption frame_rate_option_for(
    const QString &tool,
    const std::atomic_bool &abort,
    std::chrono::milliseconds time_limit = FRAME_RATE_QUESTION_LIMIT);

// Runs the conversion as run_conversion does, with `frame_rate`. A converter that fails saying it
// does not know that option converts the file once more with the other spelling, as one that did
// not answer within the question's time limit may: a first start that the system scans first.
// The spelling that converted it then becomes `frame_rate`, and is remembered for the converter
// file at `tool` as its answer would have been.
ConversionResult run_conversion_in_its_spelling(const QString &tool,
                                                const QString &input,
                                                const QString &output,
                                                const std::atomic_bool &abort,
                                                FrameRateOption &frame_rate,
                                                const ProgressListener &on_progress = {},
                                                const SubtitleSettings &subtitles = {});
