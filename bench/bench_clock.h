// What the benchmarks share: their clock, and host paths as the program
// sees them (the stand-in's drive Z: is the host's root).
#pragma once

#include <chrono>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

inline std::string WindowsPath(const std::string& host) {
  std::string path = "Z:" + host;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace bench
