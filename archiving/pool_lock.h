// The lock of a pool of worker threads (the readers ahead of a creation, the
// writers behind a restore): a critical section of the system with its
// condition variables. Their waits and wakes stay inside the process where
// they can (the C++ library's mutex of the Windows build waits on kernel
// events, a call to the system for every wait and every wake, which costs
// more than the small file that a pool hands over).
#pragma once

#include "kryvon_win32.h"

// Holds `section` for its lifetime.
class PoolHold {
 public:
  explicit PoolHold(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  ~PoolHold() { LeaveCriticalSection(section_); }
  PoolHold(const PoolHold&) = delete;
  PoolHold& operator=(const PoolHold&) = delete;

  // Sleeps on `variable` until woken, the section given up meanwhile; the
  // caller looks at its condition again (a sleeper may wake without cause).
  void Sleep(CONDITION_VARIABLE* variable) { SleepConditionVariableCS(variable, section_, INFINITE); }

 private:
  CRITICAL_SECTION* section_;
};
