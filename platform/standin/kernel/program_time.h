// Stand-in: program time, for Sleep, waits and the window system's timers.
//
// Program time runs at real speed unless a test sets a scale below 1
// (SetTimeScale, standin/testing/time_scale.h), so that the program's 250 ms
// tick and its 500 ms and 1000 ms pauses cost little.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace standin {

// `milliseconds` of program time, as real time under the current scale.
std::chrono::nanoseconds ScaledDuration(uint32_t milliseconds);
// The scale itself (1.0 at the start): any thread may read or set it at any time.
std::atomic<double>& TimeScaleSetting();

}  // namespace standin
