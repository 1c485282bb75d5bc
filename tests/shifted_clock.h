#pragma once

#include <chrono>

// Linked into the tests that need it: stands in for a computer whose clock is off, as one with a
// flat battery or set by hand may be. The wall clock this process reads (time, gettimeofday and
// the real-time clocks of clock_gettime) runs `offset` away from the system's; the clocks that
// measure intervals, and the times the file system stamps files with, stay the system's.
void shift_clock(std::chrono::seconds offset);
