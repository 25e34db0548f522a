// Stand-in, internal: the table of kernel objects (threads and events) that
// threads.cpp keeps, for the calls on them that the testing library makes
// (events, a thread's exit code, resuming a thread). Every object's state is
// guarded by the kernel's one mutex; every change of state notifies
// `changed`, on which the waits look again.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "standin/kernel/kernel.h"

namespace standin {
namespace kernel {

enum class Kind { Thread, Event };

struct KernelObject {
  Kind kind;
  int references = 1;
  bool signalled = false;
  // events
  bool manualReset = false;
  // threads
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  DWORD id = 0;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
};

// The kernel's state is never destroyed: threads may still run, and wait,
// while the process exits.
struct Kernel {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<uintptr_t, KernelObject*> openHandles;
  uintptr_t nextHandle = 0x1000;  // multiples of 4, as on Windows
};

Kernel& TheKernel();
// Called with the kernel's mutex held.
void Release(KernelObject* object);
// Called with the kernel's mutex held: a new handle for `object`.
HANDLE AddHandle(KernelObject* object);
// Called with the kernel's mutex held: the object behind an open handle.
KernelObject* Open(HANDLE handle);
KernelObject* Open(HANDLE handle, Kind kind);

}  // namespace kernel
}  // namespace standin
