#include "archiving/write_behind.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <new>

#include "archiving/block_streams.h"
#include "archiving/worker_count.h"

struct WriteBehind {
  std::mutex lock;
  std::condition_variable handedOver;  // an order in the queue, or the end
  std::condition_variable written;     // the awaited order written
  // The order that the reader waits for, if any.
  std::atomic<const WriteOrder*> awaited{nullptr};
  WriteOrder* first = nullptr;  // the queue: handed over, not yet taken
  WriteOrder* last = nullptr;
  int queued = 0;    // orders in the queue
  int sleeping = 0;  // writers waiting for an order
  bool ending = false;
  PauseHook pause = {};
  HANDLE threads[kMaxWorkers] = {};
  int threadCount = 0;
};

namespace {

void WaitWhilePaused(const PauseHook& pause) {
  if (pause.waitWhilePaused != nullptr) pause.waitWhilePaused(pause.context);
}

// The next order of the queue; null once the pool ends and the queue is empty.
WriteOrder* TakeOrder(WriteBehind* pool) {
  std::unique_lock<std::mutex> held(pool->lock);
  ++pool->sleeping;
  pool->handedOver.wait(held, [pool] { return pool->first != nullptr || pool->ending; });
  --pool->sleeping;
  WriteOrder* order = pool->first;
  if (order == nullptr) return nullptr;
  --pool->queued;
  pool->first = order->next;
  if (pool->first == nullptr) pool->last = nullptr;
  return order;
}

// Creates, writes and closes the order's file, as the reader would: one
// unbuffered write of its bytes.
void WriteFile(const PauseHook& pause, WriteOrder* order) {
  order->created = false;
  order->writeFailed = false;
  WaitWhilePaused(pause);
  FILE* output = fopen(order->path, "wb");
  if (output == nullptr) return;
  order->created = true;
  UnbufferStream(output);
  WaitWhilePaused(pause);
  const bool wrote = std::fwrite(order->bytes, 1, order->size, output) == order->size;
  const bool closed = std::fclose(output) == 0;
  order->writeFailed = !wrote || !closed;
}

DWORD WINAPI Writer(LPVOID parameter) {
  WriteBehind* pool = static_cast<WriteBehind*>(parameter);
  for (WriteOrder* order = TakeOrder(pool); order != nullptr; order = TakeOrder(pool)) {
    WriteFile(pool->pause, order);
    order->written.store(true);
    // Either the reader sees `written` before it waits, or the writer sees
    // that it waits (both in one order, seq_cst); the lock then makes sure
    // that it is in its wait before it is woken.
    if (pool->awaited.load() == order) {
      { std::lock_guard<std::mutex> held(pool->lock); }
      pool->written.notify_one();
    }
  }
  return 0;
}

}  // namespace

WriteBehind* StartWriteBehind(int writers, const PauseHook& pause) {
  WriteBehind* pool = new (std::nothrow) WriteBehind;
  if (pool == nullptr) return nullptr;
  pool->pause = pause;
  pool->threadCount = StartWorkers(Writer, pool, writers, pool->threads);
  if (pool->threadCount == 0) {
    delete pool;
    return nullptr;
  }
  return pool;
}

int WriterCount(const WriteBehind* pool) { return pool->threadCount; }

void HandOver(WriteBehind* pool, WriteOrder* order) {
  order->written.store(false);
  order->next = nullptr;
  bool wake = false;
  {
    std::lock_guard<std::mutex> held(pool->lock);
    if (pool->last != nullptr) {
      pool->last->next = order;
    } else {
      pool->first = order;
    }
    pool->last = order;
    // A sleeping writer is woken only when more orders wait than the busy
    // ones will take next: a writer that keeps up takes them without a
    // wakeup, and one held by a slow file soon has help.
    ++pool->queued;
    wake = pool->sleeping > 0 && pool->queued > pool->threadCount - pool->sleeping;
  }
  if (wake) pool->handedOver.notify_one();
}

bool IsWritten(WriteBehind*, const WriteOrder* order) { return order->written.load(); }

void WaitUntilWritten(WriteBehind* pool, const WriteOrder* order) {
  if (order->written.load()) return;
  pool->awaited.store(order);
  {
    std::unique_lock<std::mutex> held(pool->lock);
    // The reader waits: an order still queued gets a sleeping writer now.
    // (HandOver counts on the busy writers for the next orders, and one of
    // them may be held by a slow file for as long as it takes.)
    if (pool->queued > 0 && pool->sleeping > 0) pool->handedOver.notify_one();
    pool->written.wait(held, [order] { return order->written.load(); });
  }
  pool->awaited.store(nullptr);
}

void EndWriteBehind(WriteBehind* pool) {
  {
    std::lock_guard<std::mutex> held(pool->lock);
    pool->ending = true;
  }
  // Wakes every writer that waits for an order; one in the middle of a file
  // finishes it and the queue first. A writer in the pause hook waits there
  // until the caller's resume or stop, as the reader would.
  pool->handedOver.notify_all();
  JoinWorkers(pool->threads, pool->threadCount);
  delete pool;
}
