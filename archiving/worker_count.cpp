#include "archiving/worker_count.h"

#include "kryvon_win32.h"

int DefaultWorkerCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const int processors = static_cast<int>(info.dwNumberOfProcessors);
  if (processors < 1) return 1;
  return processors < kMaxWorkers ? processors : kMaxWorkers;
}

int WorkerCount(int asked) { return asked >= 1 && asked <= kMaxWorkers ? asked : DefaultWorkerCount(); }
