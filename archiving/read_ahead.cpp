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

namespace {

constexpr uint64_t kNoPlace = ~static_cast<uint64_t>(0);

// A larger file's blocks after its head, read by one reader ahead of the
// writer into blocks of the pool's memory (a ring of kStreamBlocks): at most
// one such file at a time, the writer's current one. The writer begins it
// (StreamBegin) and a reader takes it when it is next free; until then the
// writer reads each block itself. The reader's blocks are those the writer
// would have read, one ReadFile each, as StoreFileData asks for them.
struct Stream {
  AheadBlocks blocks;  // the writer's source's, with the pool as context
  // Set by the writer before it begins, read by the reader that takes it.
  HANDLE file = nullptr;
  AheadFile* ahead = nullptr;  // what TakeAhead gave for it, or null
  uint32_t total = 0;          // the data's length
  bool active = false;         // begun, with memory; the writer's own
  // Under the pool's lock: begun and not taken by a reader yet; where its
  // next block begins (the writer's reads until it was taken move it on).
  bool offered = false;
  uint32_t index = 0;
  uint64_t at = 0;           // the archive's length there
  uint64_t first = 0;        // the number of that block, from the begin on
  bool readerLeft = false;   // the reader reads the file no more
  bool writerReads = false;  // the writer is in a read of a block of its own
  bool lost = false;         // the writer's own: the file could not be read again after a pause
  std::atomic<bool> taken{false};
  std::atomic<bool> over{false};  // the writer takes no more blocks
  uint64_t blockCount = 0;
  int slotCount = 0;
  unsigned char* slots[kStreamBlocks] = {};
  uint64_t slotSpans[kStreamBlocks] = {};
  size_t charge = 0;  // of the pool's memory
  struct Read {
    DWORD got;
    bool read;
    uint32_t pauses;  // the writer's waits in a pause before the read
    uint32_t index;   // where the block begins in the file
    uint64_t at;      // and in the archive
  };
  Read reads[kStreamBlocks] = {};
  // Blocks read by the reader and taken by the writer, from the begin on.
  // Each side looks a while before it sleeps; the writer, asleep, is woken
  // for the very block it needs (`writerNeeds` of them read), the reader
  // once half of the blocks are free again. A wake is given under the lock,
  // so that none is missed.
  std::atomic<uint64_t> produced{0};
  std::atomic<uint64_t> consumed{0};
  std::atomic<bool> readerWaits{false};
  std::atomic<uint64_t> writerNeeds{kNoPlace};
  std::condition_variable readerWake;
};

}  // namespace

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
  std::condition_variable roomGiven;  // readers waiting for work; every reader at the end
  std::condition_variable fileDone;   // the writer waiting for a reader; the writer at the end
  int readersWaiting = 0;
  uint64_t writerWaitsFor = kNoPlace;   // the place of the file the writer waits for
  const FileListEntry* next = nullptr;  // the next file to claim; null: all claimed
  // Files claimed (by a reader, or by the writer itself): written under the
  // lock, read by the writer without it.
  std::atomic<uint64_t> claimed{0};
  uint64_t taken = 0;                      // files the writer has given back
  size_t room = kReadAheadBytes;           // memory not reserved or held
  std::atomic<bool> ended{false};          // set under the lock, read without it between blocks
  std::atomic<uint64_t> archiveLength{0};  // the archive's length when the writer last took a file
  HANDLE threads[kMaxWorkers] = {};
  int threadCount = 0;
  // The writer's own, on its thread alone: the files it has taken, and of
  // them those it has not given back to the pool yet (a run of them goes
  // back under one lock).
  uint64_t reached = 0;
  uint64_t claimedSeen = 0;  // `claimed` as the writer last read it
  Stream stream;
  // The files claimed and not given back, by their place in the list: a
  // ring, since at most kRingSize are ahead of the writer.
  static constexpr uint64_t kRingSize = 4096;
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
// What a larger file's blocks take of it.
constexpr size_t kStreamBytes = kStreamBlocks * kDataBlockSize;
static_assert(kStreamBytes <= kReserve, "a larger file's blocks fit in its claim's reserve");
// Readers waiting for room go on once this much memory and this many places
// of the ring are free again.
constexpr size_t kRefillRoom = kReadAheadBytes / 4;
constexpr uint64_t kRingRefill = ReadAhead::kRingSize / 4;
// The writer gives its files back to the pool in runs of this many (and
// before it waits).
constexpr uint64_t kGiveBackRun = 32;
// How often one side looks for what the other is about to finish before it
// sleeps (measured with one and two readers on 20,000 files of 4 KiB: 145
// and 82 ms sleeping at once, 127 and 73 ms after 100 looks, no better after
// 1000).
constexpr int kLooksBeforeSleeping = 200;

// Looks at `ready` up to kLooksBeforeSleeping times, giving the processor
// away between the looks; whether it became true.
template <typename Ready>
bool LookAWhile(Ready ready) {
  for (int look = 0;; ++look) {
    if (ready()) return true;
    if (look == kLooksBeforeSleeping) return false;
    std::this_thread::yield();
  }
}

// The pool's lock. It is held for a few instructions at a time, and a
// thread put to sleep for it costs far more than a few more tries (8
// readers on 20,000 files of 4 KiB: 44 ms taking it at once, 39.5 ms after
// up to 200 tries).
constexpr int kLockTries = 200;
std::unique_lock<std::mutex> Locked(std::mutex& lock) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (lock.try_lock()) return std::unique_lock<std::mutex>(lock, std::adopt_lock);
  }
  return std::unique_lock<std::mutex>(lock);
}

uint32_t PausesWaited(const ReadAhead& ahead) {
  const ReadAheadSetting& setting = ahead.setting;
  return setting.pausesWaited != nullptr ? setting.pausesWaited(setting.context) : 0;
}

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
  return ahead.next != nullptr && ahead.claimed - ahead.taken < ReadAhead::kRingSize && ahead.room >= kReserve;
}

// Called with the lock held: claims the next file for a reader.
AheadFile* ClaimNext(ReadAhead& ahead) {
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

// What a reader does next, once the run does not hold it: a larger file's
// blocks that the writer waits for, else the next file when there is room
// ahead of the writer; null and false at the pool's end. A reader with
// nothing to do waits, since the writer may still need one for its blocks.
AheadFile* NextWork(ReadAhead& ahead, bool* blocks) {
  *blocks = false;
  if (!MayGoOn(ahead)) return nullptr;
  std::unique_lock<std::mutex> lock = Locked(ahead.lock);
  for (;;) {
    if (ahead.ended) return nullptr;
    Stream& stream = ahead.stream;
    if (stream.offered) {
      stream.offered = false;
      stream.produced.store(stream.first);
      stream.taken.store(true, std::memory_order_release);
      *blocks = true;
      return nullptr;
    }
    if (RoomToClaim(ahead)) return ClaimNext(ahead);
    ++ahead.readersWaiting;
    ahead.roomGiven.wait(lock);
    --ahead.readersWaiting;
  }
}

// Hands the claimed file over in `state`, keeping `charge` of its reserve.
void Finish(ReadAhead& ahead, AheadFile* file, AheadState state, size_t charge) {
  bool wakeWriter;
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    ahead.room += file->charge - charge;
    file->charge = charge;
    file->state.store(state, std::memory_order_release);
    wakeWriter = ahead.writerWaitsFor == file->place;
  }
  if (wakeWriter) ahead.fileDone.notify_one();
}

// Called with the lock held: `size` bytes of the pool's block, its span's
// number in `span`; null when the ring has no such span free now.
unsigned char* TakeSpan(ReadAhead& ahead, size_t size, uint64_t* span) {
  constexpr uint64_t kBlock = kReadAheadBytes;
  uint64_t start = ahead.head;
  if (start % kBlock + size > kBlock) start += kBlock - start % kBlock;
  if (start + size - ahead.tail > kBlock || ahead.spanCount - ahead.firstSpan == ReadAhead::kSpanCount) return nullptr;
  ahead.spans[ahead.spanCount % ReadAhead::kSpanCount] = {start + size, false};
  *span = ahead.spanCount++;
  ahead.head = start + size;
  return ahead.memory + start % kBlock;
}

// Called with the lock held (or once the readers have ended): gives back
// the span numbered `span`, and moves the tail past every span given back.
void GiveSpanBack(ReadAhead& ahead, uint64_t span) {
  ahead.spans[span % ReadAhead::kSpanCount].given = true;
  while (ahead.firstSpan < ahead.spanCount && ahead.spans[ahead.firstSpan % ReadAhead::kSpanCount].given) {
    ahead.tail = ahead.spans[ahead.firstSpan++ % ReadAhead::kSpanCount].end;
  }
}

void GiveDataBack(ReadAhead& ahead, AheadFile* file) {
  if (file->data == nullptr) return;
  file->data = nullptr;
  GiveSpanBack(ahead, file->span);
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

// The claimed file of `size` bytes (1 .. kLargestReadAhead), open as
// `handle`: read whole into the pool's memory, else handed over as it is.
void ReadIntoMemory(ReadAhead& ahead, AheadFile* file, HANDLE handle, size_t size) {
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    file->data = TakeSpan(ahead, size + 1, &file->span);
  }
  if (file->data == nullptr) {
    // No room in the ring after all (the spans given back out of order):
    // the writer reads it from this handle.
    file->handle = handle;
    return Finish(ahead, file, AheadState::Opened, kHandleCharge);
  }
  const bool read = ReadWhole(ahead, handle, file->data, size);
  CloseHandle(handle);
  if (!read) {
    // Changed, failed or ended: the writer opens it again and sees for itself.
    {
      const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
      GiveDataBack(ahead, file);
    }
    return Finish(ahead, file, AheadState::NotOpened, 0);
  }
  file->size = static_cast<int32_t>(size);
  Finish(ahead, file, AheadState::Read, size + 1);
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
    // from this handle, as from its own; a large one keeps the reserve for
    // its blocks.
    file->handle = handle;
    const bool large = sized && identified && size > kLargestReadAhead;
    return Finish(ahead, file, AheadState::Opened, large ? kReserve : kHandleCharge);
  }
  ReadIntoMemory(ahead, file, handle, static_cast<size_t>(size));
}

// The size of the block of a larger file's data from `index` on, with the
// archive at `at`: up to the archive's next multiple of kDataBlockSize, as
// StoreFileData asks for it.
size_t BlockSize(uint32_t total, uint32_t index, uint64_t at) {
  const size_t room = kDataBlockSize - static_cast<size_t>(at % kDataBlockSize);
  return total - index < room ? total - index : room;
}

// The reader that took the larger file's blocks: reads them, each when the
// writer has left room for it, until the last or until the writer ends them.
void ReadBlocks(ReadAhead& ahead) {
  Stream& stream = ahead.stream;
  uint64_t block, at;
  uint32_t index;
  {
    // From the block after the one the writer may be reading itself.
    std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    stream.readerWake.wait(lock, [&] { return !stream.writerReads; });
    block = stream.first;
    index = stream.index;
    at = stream.at;
  }
  const uint64_t slots = static_cast<uint64_t>(stream.slotCount);
  for (; block < stream.blockCount; ++block) {
    const auto roomForIt = [&] { return stream.over.load() || block - stream.consumed.load() < slots; };
    if (!LookAWhile(roomForIt)) {
      std::unique_lock<std::mutex> lock = Locked(ahead.lock);
      stream.readerWaits.store(true);
      // Woken once half of the blocks are free again.
      stream.readerWake.wait(lock, [&] { return stream.over.load() || block - stream.consumed.load() <= slots / 2; });
      stream.readerWaits.store(false);
    }
    // The writer's waits in a pause, counted before the reader's own wait in
    // it: a block read before a pause the writer waited in is read again.
    const uint32_t pauses = PausesWaited(ahead);
    if (stream.over.load() || !MayGoOn(ahead) || stream.over.load()) break;
    const size_t count = BlockSize(stream.total, index, at);
    const size_t slot = static_cast<size_t>(block % slots);
    DWORD got = 0;
    const bool read = ReadFile(stream.file, stream.slots[slot], static_cast<DWORD>(count), &got, nullptr) != FALSE;
    stream.reads[slot] = {got, read, pauses, index, at};
    stream.produced.store(block + 1);
    if (stream.writerNeeds.load() <= block + 1) {
      const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
      ahead.fileDone.notify_one();
    }
    index += static_cast<uint32_t>(count);
    at += count;
  }
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    stream.readerLeft = true;
  }
  ahead.fileDone.notify_one();
}

DWORD WINAPI ReaderMain(LPVOID parameter) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(parameter);
  for (;;) {
    bool blocks;
    AheadFile* file = NextWork(ahead, &blocks);
    if (blocks) {
      ReadBlocks(ahead);
    } else if (file != nullptr) {
      ReadOne(ahead, file);
    } else {
      return 0;
    }
  }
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
    GiveDataBack(ahead, file);
    ahead.room += file->charge;
    file->charge = 0;
  }
  return ahead.readersWaiting > 0 && ahead.next != nullptr && ahead.room >= kRefillRoom + kReserve &&
         ahead.claimed - ahead.taken <= ReadAhead::kRingSize - kRingRefill;
}

// ---- a larger file's blocks, on the writer's side (AheadBlocks) ----

// Called with the lock held: memory for the stream's blocks, from the
// file's own reserve or else from the pool's room; false without.
bool TakeStreamMemory(ReadAhead& ahead, Stream& stream) {
  if (stream.ahead != nullptr && stream.ahead->charge >= kStreamBytes) {
    stream.ahead->charge -= kStreamBytes;
  } else if (ahead.room >= kStreamBytes) {
    ahead.room -= kStreamBytes;
  } else {
    return false;
  }
  stream.charge = kStreamBytes;
  stream.slotCount = 0;
  while (stream.slotCount < kStreamBlocks) {
    unsigned char* slot = TakeSpan(ahead, kDataBlockSize, &stream.slotSpans[stream.slotCount]);
    if (slot == nullptr) break;
    stream.slots[stream.slotCount++] = slot;
  }
  return true;
}

// Called with the lock held: gives the stream's memory back.
void GiveStreamMemory(ReadAhead& ahead, Stream& stream) {
  for (int slot = 0; slot < stream.slotCount; ++slot) GiveSpanBack(ahead, stream.slotSpans[slot]);
  stream.slotCount = 0;
  ahead.room += stream.charge;
  stream.charge = 0;
}

void StreamBegin(void* context, uint32_t index, uint64_t archiveLength) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(context);
  Stream& stream = ahead.stream;
  uint64_t count = 0;
  for (uint32_t next = index; next < stream.total; ++count) {
    next += static_cast<uint32_t>(BlockSize(stream.total, next, archiveLength + (next - index)));
  }
  bool offered;
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    // Two blocks at least, so that a read overlaps a write.
    stream.active = TakeStreamMemory(ahead, stream) && stream.slotCount >= 2;
    if (!stream.active) {
      GiveStreamMemory(ahead, stream);
      return;
    }
    stream.blockCount = count;
    stream.lost = false;
    stream.index = index;
    stream.at = archiveLength;
    stream.first = 0;
    stream.readerLeft = false;
    stream.taken.store(false);
    stream.over.store(false);
    stream.produced.store(0);
    stream.consumed.store(0);
    stream.offered = true;
    offered = ahead.readersWaiting > 0;
  }
  if (offered) ahead.roomGiven.notify_one();
}

// Called by the writer while no reader has taken the blocks: reads the
// next one itself into `own`; false (nothing read) once a reader has them.
bool ReadOwnBlock(ReadAhead& ahead, unsigned char* own, size_t count, DWORD* got, bool* read) {
  Stream& stream = ahead.stream;
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    if (stream.taken.load(std::memory_order_relaxed)) return false;
    stream.writerReads = true;
  }
  *got = 0;
  *read = ReadFile(stream.file, own, static_cast<DWORD>(count), got, nullptr) != FALSE;
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    stream.writerReads = false;
    stream.index += static_cast<uint32_t>(count);
    stream.at += count;
    stream.first = stream.consumed.load(std::memory_order_relaxed) + 1;
    stream.consumed.store(stream.first);
    // A reader that took them meanwhile waits for this read.
    if (stream.taken.load(std::memory_order_relaxed)) stream.readerWake.notify_one();
  }
  return true;
}

// Called by the writer when the reader's next block was read before the
// writer last waited in a pause (the file may have changed meanwhile): the
// reader leaves the file, which goes back to where that block begins, and
// the blocks are offered again from there. False when the file cannot go back.
bool ReadAgain(ReadAhead& ahead, uint64_t block, const Stream::Read& stale) {
  Stream& stream = ahead.stream;
  std::unique_lock<std::mutex> lock = Locked(ahead.lock);
  stream.over.store(true);
  stream.readerWake.notify_one();
  ahead.fileDone.wait(lock, [&] { return stream.readerLeft; });
  LARGE_INTEGER from;
  from.QuadPart = static_cast<long long>(stale.index);
  if (SetFilePointerEx(stream.file, from, nullptr, FILE_BEGIN) == FALSE) return false;
  stream.first = block;
  stream.index = stale.index;
  stream.at = stale.at;
  stream.produced.store(block);
  stream.readerLeft = false;
  stream.taken.store(false);
  stream.over.store(false);
  stream.offered = true;
  if (ahead.readersWaiting > 0) ahead.roomGiven.notify_one();
  return true;
}

unsigned char* StreamNext(void* context, unsigned char* own, size_t count, DWORD* got, bool* read) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(context);
  Stream& stream = ahead.stream;
  if (!stream.active || stream.lost) {
    // Without a stream, as without readers; once the file is lost, as a failed read.
    *got = 0;
    *read = !stream.lost && ReadFile(stream.file, own, static_cast<DWORD>(count), got, nullptr) != FALSE;
    return own;
  }
  if (!stream.taken.load(std::memory_order_acquire) && ReadOwnBlock(ahead, own, count, got, read)) return own;
  const uint64_t block = stream.consumed.load(std::memory_order_relaxed);
  // Woken for the very block it waits for, never for a run of them: a
  // writer that slept with blocks read for it would hold them through a
  // pause, and they would no longer be what the file holds after it.
  const auto come = [&] { return stream.produced.load() > block; };
  if (!LookAWhile(come)) {
    std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    stream.writerNeeds.store(block + 1);
    ahead.fileDone.wait(lock, come);
    stream.writerNeeds.store(kNoPlace);
  }
  const size_t slot = static_cast<size_t>(block % static_cast<uint64_t>(stream.slotCount));
  const Stream::Read& done = stream.reads[slot];
  if (done.pauses != PausesWaited(ahead)) {
    // Read before a pause: read again, now.
    stream.lost = !ReadAgain(ahead, block, done);
    return StreamNext(context, own, count, got, read);
  }
  *got = done.got;
  *read = done.read;
  return stream.slots[slot];
}

void StreamDone(void* context) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(context);
  Stream& stream = ahead.stream;
  const uint64_t consumed = stream.consumed.load(std::memory_order_relaxed) + 1;
  stream.consumed.store(consumed);
  if (stream.readerWaits.load() && stream.produced.load() - consumed <= static_cast<uint64_t>(stream.slotCount) / 2) {
    const std::unique_lock<std::mutex> lock = Locked(ahead.lock);
    stream.readerWake.notify_one();
  }
}

void StreamEnd(void* context) {
  ReadAhead& ahead = *static_cast<ReadAhead*>(context);
  Stream& stream = ahead.stream;
  if (!stream.active) return;
  std::unique_lock<std::mutex> lock = Locked(ahead.lock);
  stream.over.store(true);
  stream.offered = false;
  if (stream.taken.load()) {
    // The reader may be in a read of the file: the writer closes it only after.
    stream.readerWake.notify_one();
    ahead.fileDone.wait(lock, [&] { return stream.readerLeft; });
  }
  GiveStreamMemory(ahead, stream);
  stream.active = false;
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
  for (AheadFile& file : ahead->ring) file.place = kNoPlace;
  ahead->stream.blocks = {StreamBegin, StreamNext, StreamDone, StreamEnd, ahead};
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
  // A reader at it is most often about to finish: looking a few times is
  // cheaper than sleeping and being woken.
  if (place < ahead->claimedSeen &&
      LookAWhile([file] { return file->state.load(std::memory_order_acquire) != AheadState::Reading; })) {
    ++ahead->reached;
    return file;
  }
  bool wakeReaders;
  {
    std::unique_lock<std::mutex> lock = Locked(ahead->lock);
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
      ahead->writerWaitsFor = kNoPlace;
    }
    ++ahead->reached;
  }
  if (wakeReaders) ahead->roomGiven.notify_all();
  return file;
}

const AheadBlocks* AheadBlocksFor(ReadAhead* ahead, AheadFile* file, const SourceFile& source) {
  if (ahead == nullptr || source.file == nullptr || source.size <= static_cast<int32_t>(kLargestReadAhead)) {
    return nullptr;
  }
  Stream& stream = ahead->stream;
  stream.file = source.file;
  stream.ahead = file;
  stream.total = static_cast<uint32_t>(source.size);
  return &stream.blocks;
}

void GiveBack(ReadAhead* ahead, AheadFile* file) {
  if (file == nullptr) return;
  CloseLeftHandle(file);
  if (ahead->reached - ahead->taken < kGiveBackRun) return;
  bool wakeReaders;
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead->lock);
    wakeReaders = GiveTakenBack(*ahead);
  }
  if (wakeReaders) ahead->roomGiven.notify_all();
}

void EndReadAhead(ReadAhead* ahead) {
  if (ahead == nullptr) return;
  {
    const std::unique_lock<std::mutex> lock = Locked(ahead->lock);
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
