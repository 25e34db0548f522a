#include "archiving/worker_count.h"


int DefaultWorkerCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const int processors = static_cast<int>(info.dwNumberOfProcessors);
  if (processors < 1) return 1;
  return processors < kMaxWorkers ? processors : kMaxWorkers;
}

int WorkerCount(int asked) { return asked >= 1 && asked <= kMaxWorkers ? asked : DefaultWorkerCount(); }

int DefaultWriterCount() {
  const int workers = DefaultWorkerCount();
  return workers < kDefaultWriters ? workers : kDefaultWriters;
}

int WriterCount(int asked) { return asked >= 1 && asked <= kMaxWorkers ? asked : DefaultWriterCount(); }

int StartWorkers(LPTHREAD_START_ROUTINE routine, void* parameter, int wanted, HANDLE threads[kMaxWorkers]) {
  int started = 0;
  for (int i = 0; i < wanted && i < kMaxWorkers; ++i) {
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    if (thread != nullptr) threads[started++] = thread;
  }
  return started;
}

void JoinWorkers(HANDLE threads[kMaxWorkers], int count) {
  for (int i = 0; i < count; ++i) {
    WaitForSingleObject(threads[i], INFINITE);
    CloseHandle(threads[i]);
  }
}
