#include "archiving/read_ahead.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "archive/archive_format.h"
#include "archiving/worker_count.h"
#include "kryvon_win32.h"

// The pool's record. Everything below the lock is guarded by it, but for
// what says otherwise; the setting is read only, from before the first
// reader starts.
//
// Waking a sleeping thread is what costs most here (more than a file's
// open, read and close on some machines), so each side wakes the other
// only when it must: a reader wakes the writer only when the writer waits
// for the very file that the reader finished, and the writer wakes the
// readers waiting for room only once a good part of the memory is free
// again, all of them at once; the writer gives its files back a run at a
// time, and looks at the files the readers have finished without the lock.
struct ReadAhead {
  ReadAheadSetting setting;
  std::mutex lock;
  std::condition_variable roomGiven;  // readers waiting for room; every reader at the end
  std::condition_variable fileDone;   // the writer waiting for its next file; the writer at the end
  int readersWaiting = 0;
  uint64_t writerWaitsFor = kNoPlace;   // the place of the file the writer waits for
  const FileListEntry* next = nullptr;  // the next file to claim; null: all claimed
  // Files claimed (by a reader, or by the writer itself): written under the
  // lock, read by the writer without it.
  std::atomic<uint64_t> claimed{0};
  uint64_t taken = 0;             // files the writer has given back
  size_t room = kReadAheadBytes;  // memory not reserved or held
  std::atomic<bool> ended{false};  // set under the lock, read without it between blocks
  std::atomic<uint64_t> archiveLength{0};  // the archive's length when the writer last took a file
  HANDLE threads[kMaxWorkers] = {};
  int threadCount = 0;
  // The writer's own, on its thread alone: the files it has taken, and of
  // them those it has not given back to the pool yet (a run of them goes
  // back under one lock).
  uint64_t reached = 0;
  uint64_t claimedSeen = 0;  // `claimed` as the writer last read it
  // The files claimed and not given back, by their place in the list: a
  // ring, since at most kRingSize are ahead of the writer.
  static constexpr uint64_t kRingSize = 4096;
  static constexpr uint64_t kNoPlace = ~static_cast<uint64_t>(0);
  AheadFile ring[kRingSize];
  // The files' bytes: one block of kReadAheadBytes for the whole run, handed
  // out as a ring of spans in the order they are asked for. `head` and
  // `tail` count bytes from the run's start (the block's place is their
  // remainder); a span that does not fit before the block's end starts at
  // its beginning. The spans are given back in the writer's order, which may
  // differ a little from the readers'; the tail moves past the oldest span
  // once it is given back, and past those after it that were given back before.
  unsigned char* memory = nullptr;
  uint64_t head = 0;
  uint64_t tail = 0;
  static constexpr uint64_t kSpanCount = 2 * kRingSize;
  struct Span {
    uint64_t end;
    bool given;
  };
  Span spans[kSpanCount];
  uint64_t firstSpan = 0;  // the oldest span not passed by the tail
  uint64_t spanCount = 0;  // spans handed out so far
};

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a claim reserves: room for the largest file read ahead and the extra
// byte that tells whether it grew.
constexpr size_t kReserve = kLargestReadAhead + 1;
// Readers waiting for room go on once this much memory and this many places
// of the ring are free again.
constexpr size_t kRefillRoom = kReadAheadBytes / 4;
constexpr uint64_t kRingRefill = ReadAhead::kRingSize / 4;
// The writer gives its files back to the pool in runs of this many (and
// before it waits).
constexpr uint64_t kGiveBackRun = 32;
// How often the writer looks for a file a reader is at before it sleeps
// (measured with one and two readers on 20,000 files of 4 KiB: 145 and 82 ms
// sleeping at once, 127 and 73 ms after 100 looks, no better after 1000).
constexpr int kLooksBeforeSleeping = 200;

// A reader's point between steps: waits while the run holds the readers
// (the run's own wait, which the pool's end releases), then true unless the
// pool has ended.
bool MayGoOn(ReadAhead& ahead) {
  const ReadAheadSetting& setting = ahead.setting;
  if (setting.hold != nullptr) setting.hold(setting.context);
  return !ahead.ended;
}

// Called with the lock held: whether a reader may claim the next file now.
bool RoomToClaim(const ReadAhead& ahead) {
  return ahead.claimed - ahead.taken < ReadAhead::kRingSize && ahead.room >= kReserve;
}

// The next file for a reader, once the run does not hold it and there is
// room ahead of the writer; null when every file is claimed or the pool has
// ended.
AheadFile* Claim(ReadAhead& ahead) {
  if (!MayGoOn(ahead)) return nullptr;
  std::unique_lock<std::mutex> lock(ahead.lock);
  for (;;) {
    if (ahead.ended || ahead.next == nullptr) return nullptr;
    if (RoomToClaim(ahead)) break;
    ++ahead.readersWaiting;
    ahead.roomGiven.wait(lock);
    --ahead.readersWaiting;
  }
  const uint64_t place = ahead.claimed;
  AheadFile* file = &ahead.ring[place % ReadAhead::kRingSize];
  file->entry = ahead.next;
  file->state.store(AheadState::Reading, std::memory_order_relaxed);
  file->handle = nullptr;
  file->data = nullptr;
  file->size = 0;
  file->identity = {};
  file->charge = kReserve;
  file->place = place;
  ahead.next = ahead.next->next;
  ahead.room -= kReserve;
  // Seen by the writer without the lock: the file's fields come before.
  ahead.claimed.store(place + 1, std::memory_order_release);
  return file;
}

// Hands the claimed file over in `state`, keeping `charge` of its reserve.
void Finish(ReadAhead& ahead, AheadFile* file, AheadState state, size_t charge) {
  bool wakeWriter;
  {
    std::lock_guard<std::mutex> lock(ahead.lock);
    ahead.room += file->charge - charge;
    file->charge = charge;
    file->state.store(state, std::memory_order_release);
    wakeWriter = ahead.writerWaitsFor == file->place;
  }
  if (wakeWriter) ahead.fileDone.notify_one();
}

// Called with the lock held: `size` bytes of the pool's block for `file`,
// or null when the ring has no such span free now.
unsigned char* TakeSpan(ReadAhead& ahead, AheadFile* file, size_t size) {
  constexpr uint64_t kBlock = kReadAheadBytes;
  uint64_t start = ahead.head;
  if (start % kBlock + size > kBlock) start += kBlock - start % kBlock;
  if (start + size - ahead.tail > kBlock || ahead.spanCount - ahead.firstSpan == ReadAhead::kSpanCount) return nullptr;
  ahead.spans[ahead.spanCount % ReadAhead::kSpanCount] = {start + size, false};
  file->span = ahead.spanCount++;
  ahead.head = start + size;
  return ahead.memory + start % kBlock;
}

// Called with the lock held (or once the readers have ended): gives back
// the span of `file`, and moves the tail past every span given back.
void GiveSpanBack(ReadAhead& ahead, AheadFile* file) {
  if (file->data == nullptr) return;
  file->data = nullptr;
  ahead.spans[file->span % ReadAhead::kSpanCount].given = true;
  while (ahead.firstSpan < ahead.spanCount && ahead.spans[ahead.firstSpan % ReadAhead::kSpanCount].given) {
    ahead.tail = ahead.spans[ahead.firstSpan++ % ReadAhead::kSpanCount].end;
  }
}

// Reads the `size` bytes of `handle` into `data` in blocks (room for one
// byte more, which must not come), stopping between blocks for a pause and
// at the end. True when exactly `size` bytes came.
bool ReadWhole(ReadAhead& ahead, HANDLE handle, unsigned char* data, size_t size) {
  size_t done = 0;
  for (;;) {
    if (!MayGoOn(ahead)) return false;
    const size_t left = size + 1 - done;
    const DWORD asked = static_cast<DWORD>(left < kDataBlockSize ? left : kDataBlockSize);
    DWORD got = 0;
    if (ReadFile(handle, data + done, asked, &got, nullptr) == FALSE || got > asked) return false;
    done += got;
    if (done > size) return false;  // it grew
    if (got < asked) return done == size;
  }
}

// One claimed file: read whole, opened, or left to the writer.
void ReadOne(ReadAhead& ahead, AheadFile* file) {
  const ReadAheadSetting& setting = ahead.setting;
  const char* path = file->entry->path;
  // The archive's own paths are the writer's to pass over, unopened.
  const bool archivePath = std::strcmp(path, setting.archivePath) == 0 ||
                           (setting.previous != nullptr && std::strcmp(path, setting.previous->path) == 0);
  if (archivePath || !MayGoOn(ahead)) return Finish(ahead, file, AheadState::NotOpened, 0);
  HANDLE handle = CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Finish(ahead, file, AheadState::NotOpened, 0);
  LARGE_INTEGER fileSize;
  const bool sized = GetFileSizeEx(handle, &fileSize) != FALSE && fileSize.QuadPart >= 0;
  const uint64_t size = sized ? static_cast<uint64_t>(fileSize.QuadPart) : 0;
  // Which file it is matters only for one that may be the archive or the
  // file it replaces: as large as either.
  file->identity.known = false;
  const bool maybeArchive = size >= ahead.archiveLength.load(std::memory_order_relaxed) ||
                            (setting.previous != nullptr && size == setting.previous->size);
  uint64_t ignored = 0;
  const bool identified = !sized || !maybeArchive || IdentifyHandle(handle, &file->identity, &ignored);
  if (!sized || !identified || size == 0 || size > kLargestReadAhead) {
    // Empty, large, or no plain file (a FIFO's size is 0): the writer reads it
    // from this handle, as from its own.
    file->handle = handle;
    return Finish(ahead, file, AheadState::Opened, kHandleCharge);
  }
  {
    std::lock_guard<std::mutex> lock(ahead.lock);
    file->data = TakeSpan(ahead, file, static_cast<size_t>(size) + 1);
  }
  if (file->data == nullptr) {
    // No room in the ring after all (the spans given back out of order):
    // the writer reads it from this handle.
    file->handle = handle;
    return Finish(ahead, file, AheadState::Opened, kHandleCharge);
  }
  const bool read = ReadWhole(ahead, handle, file->data, static_cast<size_t>(size));
  CloseHandle(handle);
  if (!read) {
    // Changed, failed or ended: the writer opens it again and sees for itself.
    {
      std::lock_guard<std::mutex> lock(ahead.lock);
      GiveSpanBack(ahead, file);
    }
    return Finish(ahead, file, AheadState::NotOpened, 0);
  }
  file->size = static_cast<int32_t>(size);
  Finish(ahead, file, AheadState::Read, static_cast<size_t>(size) + 1);
}

DWORD WINAPI ReaderMain(LPVOID parameter) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(parameter);
  while (AheadFile* file = Claim(ahead)) ReadOne(ahead, file);
  return 0;
}

// Closes a handle that a file left in the ring holds.
void CloseLeftHandle(AheadFile* file) {
  if (file->handle != nullptr) CloseHandle(file->handle);
  file->handle = nullptr;
}

// Called with the lock held: gives the files that the writer is done with
// back to the pool; true when readers waiting for room are to go on.
bool GiveTakenBack(ReadAhead& ahead) {
  for (; ahead.taken < ahead.reached; ++ahead.taken) {
    AheadFile* file = &ahead.ring[ahead.taken % ReadAhead::kRingSize];
    if (file->place != ahead.taken) continue;  // one the writer claimed itself: nothing held
    GiveSpanBack(ahead, file);
    ahead.room += file->charge;
    file->charge = 0;
  }
  return ahead.readersWaiting > 0 && ahead.room >= kRefillRoom + kReserve &&
         ahead.claimed - ahead.taken <= ReadAhead::kRingSize - kRingRefill;
}

}  // namespace

ReadAhead* StartReadAhead(const FileListEntry* first, const ReadAheadSetting& setting) {
  if (setting.readers < 1 || first == nullptr) return nullptr;
  ReadAhead* ahead = new (std::nothrow) ReadAhead;
  if (ahead == nullptr) return nullptr;
  ahead->memory = new (std::nothrow) unsigned char[kReadAheadBytes];
  if (ahead->memory == nullptr) {
    delete ahead;
    return nullptr;
  }
  for (AheadFile& file : ahead->ring) file.place = ReadAhead::kNoPlace;
  ahead->setting = setting;
  ahead->next = first;
  // A thread that cannot be made is one reader less; none at all, the writer alone.
  ahead->threadCount = StartWorkers(ReaderMain, ahead, setting.readers, ahead->threads);
  if (ahead->threadCount == 0) {
    delete[] ahead->memory;
    delete ahead;
    return nullptr;
  }
  return ahead;
}

AheadFile* TakeAhead(ReadAhead* ahead, const FileListEntry* entry, uint64_t archiveLength) {
  if (ahead == nullptr) return nullptr;
  ahead->archiveLength.store(archiveLength, std::memory_order_relaxed);
  const uint64_t place = ahead->reached;
  if (place >= ahead->claimedSeen) ahead->claimedSeen = ahead->claimed.load(std::memory_order_acquire);
  AheadFile* file = &ahead->ring[place % ReadAhead::kRingSize];
  if (place < ahead->claimedSeen) {
    // A reader at it is most often about to finish: a few looks, giving the
    // processor away between them, are cheaper than sleeping and being woken.
    for (int look = 0;; ++look) {
      if (file->state.load(std::memory_order_acquire) != AheadState::Reading) {
        ++ahead->reached;
        return file;
      }
      if (look == kLooksBeforeSleeping) break;
      std::this_thread::yield();
    }
  }
  bool wakeReaders;
  {
    std::unique_lock<std::mutex> lock(ahead->lock);
    // What the writer is done with goes back first: a reader may wait for it.
    wakeReaders = GiveTakenBack(*ahead);
    if (place == ahead->claimed) {
      // No reader has it: the writer claims it for itself.
      ahead->next = entry->next;
      ahead->claimed.store(place + 1, std::memory_order_relaxed);
      ahead->claimedSeen = place + 1;
      file = nullptr;
    } else {
      ahead->writerWaitsFor = place;
      ahead->fileDone.wait(lock, [file] { return file->state.load(std::memory_order_relaxed) != AheadState::Reading; });
      ahead->writerWaitsFor = ReadAhead::kNoPlace;
    }
    ++ahead->reached;
  }
  if (wakeReaders) ahead->roomGiven.notify_all();
  return file;
}

void GiveBack(ReadAhead* ahead, AheadFile* file) {
  if (file == nullptr) return;
  CloseLeftHandle(file);
  if (ahead->reached - ahead->taken < kGiveBackRun) return;
  bool wakeReaders;
  {
    std::lock_guard<std::mutex> lock(ahead->lock);
    wakeReaders = GiveTakenBack(*ahead);
  }
  if (wakeReaders) ahead->roomGiven.notify_all();
}

void EndReadAhead(ReadAhead* ahead) {
  if (ahead == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(ahead->lock);
    ahead->ended = true;
  }
  ahead->roomGiven.notify_all();
  ahead->fileDone.notify_all();
  const ReadAheadSetting& setting = ahead->setting;
  if (setting.release != nullptr) setting.release(setting.context);
  JoinWorkers(ahead->threads, ahead->threadCount);
  // Files read ahead that the writer did not reach.
  for (uint64_t place = ahead->reached; place < ahead->claimed; ++place) {
    CloseLeftHandle(&ahead->ring[place % ReadAhead::kRingSize]);
  }
  delete[] ahead->memory;
  delete ahead;
}
