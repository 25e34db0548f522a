// Stand-in: threads, waits, Sleep, GetTickCount, the processor count, thread ids and the
// per-thread last error. (Events, which only tests create, and the calls on
// threads that only tests make are the testing library's, on the same
// table: kernel_objects.h.)
//
// Threads and events are kernel objects: a record with a reference count,
// one reference for the handle that the caller holds until CloseHandle and,
// for a thread, one that the running thread holds until it has ended. A
// handle is a number that is never given out twice, so a handle that has
// been closed stays invalid (ERROR_INVALID_HANDLE) for good. Every object's
// state is guarded by one mutex, and every change of state wakes the
// waiters, which then look again: simple, and fast enough for the few
// objects that the program has.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "standin/kernel/kernel.h"
#include "standin/kernel/kernel_objects.h"
#include "standin/kernel/program_time.h"

namespace standin {
namespace kernel {

Kernel& TheKernel() {
  static Kernel* kernel = new Kernel;
  return *kernel;
}

// Called with the kernel's mutex held.
void Release(KernelObject* object) {
  if (--object->references == 0) delete object;
}

// Called with the kernel's mutex held: a new handle for `object`.
HANDLE AddHandle(KernelObject* object) {
  const uintptr_t handle = TheKernel().nextHandle;
  TheKernel().nextHandle += 4;
  TheKernel().openHandles[handle] = object;
  return reinterpret_cast<HANDLE>(handle);
}

// Called with the kernel's mutex held: the object behind an open handle.
KernelObject* Open(HANDLE handle) {
  const auto found = TheKernel().openHandles.find(reinterpret_cast<uintptr_t>(handle));
  return found == TheKernel().openHandles.end() ? nullptr : found->second;
}

KernelObject* Open(HANDLE handle, Kind kind) {
  KernelObject* object = Open(handle);
  return (object != nullptr && object->kind == kind) ? object : nullptr;
}

}  // namespace kernel
}  // namespace standin

using namespace standin::kernel;

namespace {

std::atomic<DWORD> nextThreadId{4};
std::atomic<int> failingThreadCreations{0};
// Threads created and not yet at their end (their start routine returned).
std::atomic<int> runningThreads{0};
// Closes the handles that are not kernel objects here (files); see kernel.h.
std::atomic<standin::HandleCloser> otherHandleCloser{nullptr};
thread_local DWORD currentThreadId = 0;
thread_local DWORD lastError = ERROR_SUCCESS;

DWORD NewThreadId() { return nextThreadId.fetch_add(4); }

void* ThreadMain(void* argument) {
  KernelObject* thread = static_cast<KernelObject*>(argument);
  currentThreadId = thread->id;
  {
    std::unique_lock<std::mutex> lock(TheKernel().mutex);
    TheKernel().changed.wait(lock, [thread] { return thread->suspendCount == 0; });
  }
  const DWORD exitCode = thread->start(thread->parameter);
  // Before the thread is signalled: once a wait has seen its end, it is not counted.
  runningThreads.fetch_sub(1);
  std::lock_guard<std::mutex> lock(TheKernel().mutex);
  thread->exitCode = exitCode;
  thread->signalled = true;
  Release(thread);
  TheKernel().changed.notify_all();
  return nullptr;
}

// Called with the kernel's mutex held. Whether the wait is satisfied, and then its
// result; an auto-reset event that satisfies it is reset.
bool Satisfy(const std::vector<KernelObject*>& objects, bool waitAll, DWORD* result) {
  auto consume = [](KernelObject* object) {
    if (object->kind == Kind::Event && !object->manualReset) object->signalled = false;
  };
  if (waitAll) {
    for (KernelObject* object : objects) {
      if (!object->signalled) return false;
    }
    for (KernelObject* object : objects) consume(object);
    *result = WAIT_OBJECT_0;
    return true;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->signalled) {
      consume(objects[i]);
      *result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace standin {

void FailThreadCreations(int count) { failingThreadCreations.store(count); }

int RunningThreadCount() { return runningThreads.load(); }

void SetHandleCloser(HandleCloser closer) { otherHandleCloser.store(closer); }

}  // namespace standin

DWORD GetLastError(void) { return lastError; }

void SetLastError(DWORD error) { lastError = error; }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (startAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int failing = failingThreadCreations.load();
  while (failing > 0 && !failingThreadCreations.compare_exchange_weak(failing, failing - 1)) {
  }
  if (failing > 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  KernelObject* thread = new KernelObject{Kind::Thread};
  thread->references = 2;  // the handle and the running thread
  thread->start = startAddress;
  thread->parameter = parameter;
  thread->id = NewThreadId();
  thread->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  if (threadId != nullptr) *threadId = thread->id;
  HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    handle = AddHandle(thread);
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0) {
    const SIZE_T page = 4096;
    const SIZE_T size = std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attributes, (size + page - 1) / page * page);
  }
  pthread_t host;
  runningThreads.fetch_add(1);
  const int created = pthread_create(&host, &attributes, ThreadMain, thread);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    runningThreads.fetch_sub(1);
    {
      std::lock_guard<std::mutex> lock(TheKernel().mutex);
      TheKernel().openHandles.erase(reinterpret_cast<uintptr_t>(handle));
    }
    delete thread;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return handle;
}

DWORD GetCurrentThreadId(void) {
  if (currentThreadId == 0) currentThreadId = NewThreadId();
  return currentThreadId;
}

BOOL CloseHandle(HANDLE handle) {
  {
    std::lock_guard<std::mutex> lock(TheKernel().mutex);
    if (KernelObject* object = Open(handle)) {
      TheKernel().openHandles.erase(reinterpret_cast<uintptr_t>(handle));
      Release(object);
      return TRUE;
    }
  }
  const standin::HandleCloser closer = otherHandleCloser.load();
  if (closer != nullptr && closer(handle)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The timeout is program time, like Sleep's.
  const auto deadline = std::chrono::steady_clock::now() + standin::ScaledDuration(milliseconds);
  std::unique_lock<std::mutex> lock(TheKernel().mutex);
  std::vector<KernelObject*> objects;
  for (DWORD i = 0; i < count; ++i) {
    KernelObject* object = Open(handles[i]);
    if (object == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(object);
  }
  // Held for the wait, so that a handle closed meanwhile leaves no dangling
  // object behind.
  for (KernelObject* object : objects) ++object->references;
  DWORD result = WAIT_TIMEOUT;
  while (!Satisfy(objects, waitAll != FALSE, &result)) {
    if (milliseconds == 0) break;
    if (milliseconds == INFINITE) {
      TheKernel().changed.wait(lock);
    } else if (TheKernel().changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (!Satisfy(objects, waitAll != FALSE, &result)) result = WAIT_TIMEOUT;
      break;
    }
  }
  for (KernelObject* object : objects) Release(object);
  return result;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(standin::ScaledDuration(milliseconds));
}

DWORD GetTickCount(void) {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

namespace {
std::atomic<int> processorCountShown{0};
}

void standin::SetProcessorCount(int count) { processorCountShown.store(count); }

void GetSystemInfo(LPSYSTEM_INFO info) {
  *info = SYSTEM_INFO();
  const int shown = processorCountShown.load();
  const unsigned machine = std::thread::hardware_concurrency();
  info->dwNumberOfProcessors = shown > 0 ? static_cast<DWORD>(shown) : (machine > 0 ? machine : 1);
  info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 32 ? ~DWORD_PTR(0)
                                                                 : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
  info->dwPageSize = 4096;
  info->dwAllocationGranularity = 65536;
  info->dwProcessorType = 586;  // PROCESSOR_INTEL_PENTIUM
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(0x7FFEFFFF);
}
