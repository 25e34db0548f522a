// Stand-in: the time scale shared by Sleep, waits and the window system's
// timers. One atomic value: any thread may set or read it at any time.
#include "standin/testing/time_scale.h"

#include <atomic>
#include <cmath>

namespace standin {

namespace {
std::atomic<double> timeScale{1.0};
}  // namespace

void SetTimeScale(double scale) {
  // A scale of zero or below, or not a number, would stop or reverse time;
  // such a value is refused and the old scale stays.
  if (!std::isfinite(scale) || scale <= 0.0) return;
  timeScale.store(scale);
}

double TimeScale() { return timeScale.load(); }

std::chrono::nanoseconds ScaledDuration(uint32_t milliseconds) {
  const double nanoseconds = static_cast<double>(milliseconds) * 1e6 * TimeScale();
  return std::chrono::nanoseconds(std::llround(nanoseconds));
}

}  // namespace standin
