#pragma once

#include "conversion/profile.h"

#include <QString>

#include <atomic>

// Which frame rate option the converter at `tool` takes (see probe_frame_rate_option), remembered
// for as long as the file there keeps its size and modification time, so that a batch asks only a
// converter it has not met: the program asks ahead, while the user is still choosing. One converter
// is asked at a time; a caller that comes while it is asked waits for the answer. An answer cut
// short by `abort`, or from a converter that is not a file, is not remembered.
FrameRateOption frame_rate_option_for(const QString &tool, const std::atomic_bool &abort);
