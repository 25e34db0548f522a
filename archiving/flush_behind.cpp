#include "archiving/flush_behind.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>

// The flusher's record. Everything below the lock is guarded by it; the
// path, `tried`, `file` and `thread` are the writer's, and `file` is set
// before the thread starts.
struct FlushBehind {
  char path[MAX_PATH] = {};
  bool tried = false;                  // the flusher was started, or could not be
  HANDLE file = INVALID_HANDLE_VALUE;  // the flusher's own handle to the archive
  HANDLE thread = nullptr;
  std::mutex lock;
  std::condition_variable wake;  // a step written, or the end
  uint64_t written = 0;          // bytes the writer has written
  uint64_t flushedFrom = 0;      // `written` when the last flush began
  bool waiting = false;          // the flusher waits for `wake`
  bool ending = false;
  bool failed = false;
};

namespace {

// Called with the lock held: whether the flusher has a step to flush.
bool StepWritten(const FlushBehind& behind) { return behind.written - behind.flushedFrom >= kFlushStep; }

DWORD WINAPI Flusher(LPVOID parameter) {
  FlushBehind& behind = *static_cast<FlushBehind*>(parameter);
  std::unique_lock<std::mutex> held(behind.lock);
  for (;;) {
    behind.waiting = true;
    behind.wake.wait(held, [&behind] { return behind.ending || StepWritten(behind); });
    behind.waiting = false;
    if (behind.ending) return 0;
    // What the writer writes during the flush counts toward the next one.
    const uint64_t from = behind.written;
    held.unlock();
    const bool flushed = FlushFileBuffers(behind.file) != FALSE;
    held.lock();
    if (!flushed) {
      behind.failed = true;
      return 0;
    }
    behind.flushedFrom = from;
  }
}

// Opens the flusher's handle and starts its thread, once; either failing
// means no flush behind.
void StartFlusher(FlushBehind* behind) {
  behind->tried = true;
  // Sharing what the C runtime's stream shares (reading and writing), so
  // that neither open refuses the other.
  behind->file = CreateFileA(behind->path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (behind->file == INVALID_HANDLE_VALUE) return;
  behind->thread = CreateThread(nullptr, 0, Flusher, behind, 0, nullptr);
  if (behind->thread != nullptr) return;
  CloseHandle(behind->file);
  behind->file = INVALID_HANDLE_VALUE;
}

}  // namespace

FlushBehind* BeginFlushBehind(const char* path) {
  FlushBehind* behind = new (std::nothrow) FlushBehind;
  if (behind == nullptr) return nullptr;
  // A path that does not fit names no file the flusher could open.
  const int length = std::snprintf(behind->path, sizeof(behind->path), "%s", path);
  if (length < 0 || length >= static_cast<int>(sizeof(behind->path))) behind->tried = true;
  return behind;
}

bool NoteWritten(FlushBehind* behind, size_t count) {
  if (behind == nullptr) return true;
  bool wake, failed;
  uint64_t written;
  {
    std::lock_guard<std::mutex> held(behind->lock);
    behind->written += count;
    written = behind->written;
    wake = behind->waiting && StepWritten(*behind);
    failed = behind->failed;
  }
  if (wake) behind->wake.notify_one();
  if (!behind->tried && written >= kFlushStep) StartFlusher(behind);
  return !failed;
}

bool FlushingBehind(const FlushBehind* behind) { return behind != nullptr && behind->thread != nullptr; }

bool EndFlushBehind(FlushBehind* behind) {
  if (behind == nullptr) return true;
  if (behind->thread != nullptr) {
    {
      std::lock_guard<std::mutex> held(behind->lock);
      behind->ending = true;
    }
    behind->wake.notify_one();
    // A flush under way cannot be cut short: the end waits for it, so that
    // the file is never closed, renamed or deleted beneath it.
    WaitForSingleObject(behind->thread, INFINITE);
    CloseHandle(behind->thread);
    CloseHandle(behind->file);
  }
  bool failed;
  {
    std::lock_guard<std::mutex> held(behind->lock);
    failed = behind->failed;
  }
  delete behind;
  return !failed;
}
