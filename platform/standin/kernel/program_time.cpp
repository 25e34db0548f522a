// Stand-in: program time (program_time.h).
#include "standin/kernel/program_time.h"

#include <cmath>

namespace standin {

std::atomic<double>& TimeScaleSetting() {
  // Initialized on the first call, so even static initializers elsewhere can use it.
  static std::atomic<double> scale{1.0};
  return scale;
}

std::chrono::nanoseconds ScaledDuration(uint32_t milliseconds) {
  // At scale 0.01, 250 ms gives 2,500,000 ns; any uint32_t count times 1e6 is exact in a double.
  const double nanoseconds = static_cast<double>(milliseconds) * 1e6 * TimeScaleSetting().load();
  return std::chrono::nanoseconds(std::llround(nanoseconds));
}

}  // namespace standin
