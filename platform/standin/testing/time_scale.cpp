// Stand-in: setting the time scale that Sleep, waits and the window system's
// timers share (standin/kernel/program_time.h).
#include "standin/testing/time_scale.h"

#include <cmath>

namespace standin {

void SetTimeScale(double scale) {
  // A scale of zero or below, or not a number, would stop or reverse time;
  // such a value is refused and the old scale stays.
  if (!std::isfinite(scale) || scale <= 0.0) return;
  TimeScaleSetting().store(scale);
}

double TimeScale() { return TimeScaleSetting().load(); }

}  // namespace standin
