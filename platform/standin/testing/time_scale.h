// Stand-in: the time scale for Sleep, timers and the program's fixed pauses.
//
// Tests set a scale below 1 so that the program's 250 ms tick and its 500 ms
// and 1000 ms pauses cost little; the default is real time (1.0).
#pragma once

#include <chrono>
#include <cstdint>

namespace standin {

// A scale that is not a positive number is refused; the old one stays.
void SetTimeScale(double scale);
double TimeScale();
// `milliseconds` of program time, as real time under the current scale.
std::chrono::nanoseconds ScaledDuration(uint32_t milliseconds);

}  // namespace standin
