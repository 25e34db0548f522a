// Stand-in: the time scale for Sleep, timers and the program's fixed pauses
// (program time, standin/kernel/program_time.h).
//
// Tests set a scale below 1 so that the program's 250 ms tick and its 500 ms
// and 1000 ms pauses cost little; the default is real time (1.0).
#pragma once

#include "standin/kernel/program_time.h"

namespace standin {

// A scale that is not a positive number is refused; the old one stays.
void SetTimeScale(double scale);
double TimeScale();

}  // namespace standin
