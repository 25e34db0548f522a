// A restore with writers: the reader goes on through the archive while the
// writers create the small files it handed over, and every entry read waits
// in a ring (in archive order) until it can be reported: at once for an
// absent or passed-over entry, once its file has been written for one handed
// over. Each callback is made by the reader, from the oldest entry on, with
// exactly the values that the reader writing alone would give; the stop is
// asked at the same places of that sequence.
//
// The reader decides every path as it would alone, against the files that
// have been reported. Where a file handed over and not yet reported could
// change a decision, it first waits for it and reports (CatchUp): a path
// that a file in flight has (the same file, or one whose creation may still
// fail), a free name (looked for on the disk), a folder to make where a file
// in flight may lie. Folders are made by the reader before it hands a file
// over; the writers make files only.
//
// A stop that comes while entries read later are in flight ends the reading
// at once, and those entries are still reported, without more questions,
// before the run ends as Stopped: their files are written and stay, and what
// is reported is what is on the disk.
#include <cstring>
#include <new>

#include "archiving/block_streams.h"
#include "archiving/restoration_steps.h"
#include "selection/path_rules.h"

namespace {

// An entry read and not yet reported.
struct Pending {
  enum Kind { Absent, PassedOver, Written, NameError } kind;
  char storedName[kNameFieldSize];
  int32_t size;
  EntryFate fate;         // PassedOver
  bool renamed;           // Written
  bool archiveEnded;      // Written: its data was cut off by the archive's end
  uint32_t hash;          // Written: FoldedHash of its path
  WriteOrder order;       // Written
  unsigned char* buffer;  // kDataBlockSize, made on the slot's first file
};

// 256 buffers of kDataBlockSize: 16 MiB at most in flight, made as needed.
constexpr size_t kPendingSlots = 256;
// Folded hashes of the paths in flight, counted per bucket, so that most
// paths are found not in flight without looking at the ring.
constexpr size_t kHashBuckets = 4096;
// How many of the oldest entries a full ring waits for at once.
constexpr size_t kReportedTogether = 64;

}  // namespace

struct Behind {
  WriteBehind* pool;
  PauseHook pause;
  Pending* slots;  // a ring of kPendingSlots
  size_t oldest;
  size_t count;
  uint16_t inFlight[kHashBuckets];
  bool stopped;       // a stop was asked for: no more questions, no more reading
  bool archiveEnded;  // a file cut off by the archive's end has been reported
};

namespace {

bool GoesOn(const Behind& behind) { return !behind.stopped && !behind.archiveEnded; }

void AskStop(Restoring& run) {
  if (!run.behind->stopped && StopAsked(run.callbacks)) run.behind->stopped = true;
}

// The reports of a file handed over, as WriteEntry gives them for a file of
// one block.
void ReportWritten(Restoring& run, const Pending& entry) {
  Behind& behind = *run.behind;
  const WriteOrder& order = entry.order;
  if (!order.created) {
    ++run.result.passedOver.notCreatable;
    Begun(run, entry.storedName, entry.size, EntryFate::NotCreatable, "");
    AskStop(run);
    return;
  }
  RememberFile(run, order.path);
  if (entry.renamed) ++run.result.renamed;
  Begun(run, entry.storedName, entry.size, EntryFate::Restored, order.path, entry.renamed);
  if (run.callbacks.advanced != nullptr) run.callbacks.advanced(run.callbacks.context, entry.size - 1);
  // The question after its only block marks the entry; the one after the
  // entry decides, as for the reader's own files.
  const bool stopped = !behind.stopped && StopAsked(run.callbacks);
  if (order.writeFailed) ++run.result.passedOver.writeFailed;
  if (run.callbacks.entryEnded != nullptr) {
    const EntryEnded ended = {entry.storedName, entry.size, order.writeFailed, entry.archiveEnded, stopped};
    run.callbacks.entryEnded(run.callbacks.context, ended);
  }
  // A file cut off ends the run as ArchiveEnded, unless a stop came first.
  if (entry.archiveEnded) {
    if (!behind.stopped) behind.archiveEnded = true;
    return;
  }
  AskStop(run);
}

// Reports the oldest entry read, once its file (if handed over) is written.
void ReportOldest(Restoring& run) {
  Behind& behind = *run.behind;
  Pending& entry = behind.slots[behind.oldest];
  if (entry.kind == Pending::Written) {
    WaitUntilWritten(behind.pool, &entry.order);
    --behind.inFlight[entry.hash % kHashBuckets];
  }
  behind.oldest = (behind.oldest + 1) % kPendingSlots;
  --behind.count;
  switch (entry.kind) {
    case Pending::Absent: AskStop(run); return;
    case Pending::NameError: Counted(run); return;
    case Pending::PassedOver:
      Counted(run);
      Begun(run, entry.storedName, entry.size, entry.fate, "");
      AskStop(run);
      return;
    case Pending::Written:
      Counted(run);
      ReportWritten(run, entry);
      return;
  }
}

// Reports the entries that are ready from the oldest on, without waiting.
void ReportReady(Restoring& run) {
  Behind& behind = *run.behind;
  while (behind.count > 0) {
    const Pending& oldest = behind.slots[behind.oldest];
    if (oldest.kind == Pending::Written && !IsWritten(behind.pool, &oldest.order)) break;
    ReportOldest(run);
  }
}

// Makes a free slot: when the ring is full, waits until a run of its oldest
// entries is written (one wakeup for many), reports them, and waits for the
// oldest itself only when it is still in flight.
void MakeRoom(Restoring& run) {
  Behind& behind = *run.behind;
  ReportReady(run);
  if (behind.count < kPendingSlots) return;
  const Pending& later = behind.slots[(behind.oldest + kReportedTogether - 1) % kPendingSlots];
  if (later.kind == Pending::Written) WaitUntilWritten(behind.pool, &later.order);
  ReportReady(run);
  if (behind.count == kPendingSlots) ReportOldest(run);
}

bool InFlight(const Behind& behind, const char* path) {
  const uint32_t hash = FoldedHash(path);
  if (behind.inFlight[hash % kHashBuckets] == 0) return false;
  for (size_t i = 0; i < behind.count; ++i) {
    const Pending& entry = behind.slots[(behind.oldest + i) % kPendingSlots];
    if (entry.kind == Pending::Written && entry.hash == hash && SameNameNoCase(entry.order.path, path)) return true;
  }
  return false;
}

// The slot that the next entry read fills; it joins the ring with Add.
Pending& NextSlot(Behind& behind) { return behind.slots[(behind.oldest + behind.count) % kPendingSlots]; }

void Add(Behind& behind, Pending& entry, Pending::Kind kind) {
  entry.kind = kind;
  if (kind == Pending::Written) ++behind.inFlight[entry.hash % kHashBuckets];
  ++behind.count;
}

}  // namespace

bool CatchUp(Restoring& run) {
  if (run.behind == nullptr) return true;
  while (run.behind->count > 0) ReportOldest(run);
  return GoesOn(*run.behind);
}

bool CatchUpWithPath(Restoring& run, const char* path) {
  if (run.behind == nullptr || !InFlight(*run.behind, path)) return true;
  return CatchUp(run);
}

namespace {

// The folders along the folder part `folder`, made by the reader as the
// reader alone makes them: a file in flight where one of them should be is
// written first, so that the folder fails as it would. False: the run ended.
bool MakeFolders(Restoring& run, const char* folder) {
  if (std::strcmp(folder, run.madeFolder) == 0) return true;
  char along[MAX_PATH];
  std::strcpy(along, folder);
  for (size_t i = std::strlen(run.outputFolder.full); along[i] != '\0'; ++i) {
    if (along[i] != '\\') continue;
    along[i] = '\0';
    const bool inFlight = InFlight(*run.behind, along);
    along[i] = '\\';
    if (inFlight && !CatchUp(run)) return false;
    if (inFlight) break;
  }
  CreateDirectoryPath(folder);
  // Only folders that are there spare the next file the attempt.
  const DWORD attributes = GetFileAttributesA(folder);
  const bool made = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::strcpy(run.madeFolder, made ? folder : "");
  return true;
}

// Reads the entry's data into the slot's buffer, as RestoreData reads a
// block, transformed back; zeros stand in for what the archive no longer
// supplies.
void TakeData(Restoring& run, Pending& entry) {
  const size_t size = static_cast<uint32_t>(entry.size);
  const size_t got = size >= kDataBlockSize / 2 ? TakeRun(run.archive, entry.buffer, size)
                                                : TakeBytes(run.archive, entry.buffer, size);
  entry.archiveEnded = got < size;
  TransformBlock(run.key, 0, entry.buffer, got);
  std::memset(entry.buffer + got, 0, size - got);
}

// A file larger than a buffer (or with no buffer to be had): written by the
// reader itself, after every entry read before it has been reported.
void WriteHere(Restoring& run, const Pending& entry, const Placement& placed) {
  if (!CatchUp(run)) return;
  Counted(run);
  if (WriteEntry(run, entry.storedName, entry.size, placed) == EntryStep::ArchiveEnded) {
    run.behind->archiveEnded = true;
    return;
  }
  AskStop(run);
}

// One present entry, its name decoded into the next slot.
void ReadEntry(Restoring& run, Pending& entry) {
  Behind& behind = *run.behind;
  Placement placed;
  if (!PlaceEntry(run, entry.storedName, &placed)) return;
  if (placed.fate != EntryFate::Restored) {
    ++*PassedOverCount(&run.result.passedOver, placed.fate);
    entry.fate = placed.fate;
    SkipData(run.archive, entry.size);
    Add(behind, entry, Pending::PassedOver);
    return;
  }
  if (entry.size > static_cast<int32_t>(kDataBlockSize)) return WriteHere(run, entry, placed);
  if (entry.buffer == nullptr) entry.buffer = new (std::nothrow) unsigned char[kDataBlockSize];
  if (entry.buffer == nullptr) return WriteHere(run, entry, placed);
  char folder[MAX_PATH];
  FolderPartOf(placed.path, folder);
  if (!MakeFolders(run, folder)) return;
  TakeData(run, entry);
  entry.renamed = placed.renamed;
  entry.hash = FoldedHash(placed.path);
  std::strcpy(entry.order.path, placed.path);
  entry.order.bytes = entry.buffer;
  entry.order.size = static_cast<uint32_t>(entry.size);
  Add(behind, entry, Pending::Written);
  HandOver(behind.pool, &entry.order);
}

// Reads the entries up to the end, a damaged one or a stop; what ended the
// reading itself (Done, NameError, a header cut off).
RestoreEnd ReadEntries(Restoring& run, int32_t fileCount) {
  Behind& behind = *run.behind;
  for (int32_t i = 0; i < fileCount; ++i) {
    if (behind.pause.waitWhilePaused != nullptr) behind.pause.waitWhilePaused(behind.pause.context);
    MakeRoom(run);
    if (!GoesOn(behind)) break;
    EntryHeader header;
    const size_t got = TakeEntryHeader(run.archive, &header);
    if (got == 0) break;
    if (got < sizeof(header)) return RestoreEnd::ArchiveEnded;
    Pending& entry = NextSlot(behind);
    entry.size = header.size;
    if (!EntryIsPresent(header)) {
      Add(behind, entry, Pending::Absent);
      continue;
    }
    if (!DecodeStoredName(header, run.key, entry.storedName)) {
      Add(behind, entry, Pending::NameError);
      return RestoreEnd::NameError;
    }
    ReadEntry(run, entry);
  }
  return RestoreEnd::Done;
}

}  // namespace

bool RestoreEntriesBehind(Restoring& run, int32_t fileCount, WriteBehind* pool, RestoreEnd* end) {
  Behind* behind = new (std::nothrow) Behind;
  Pending* slots = new (std::nothrow) Pending[kPendingSlots];
  if (behind == nullptr || slots == nullptr) {
    delete behind;
    delete[] slots;
    return false;
  }
  std::memset(behind, 0, sizeof(*behind));
  for (size_t i = 0; i < kPendingSlots; ++i) slots[i].buffer = nullptr;
  behind->pool = pool;
  behind->pause = {run.callbacks.waitWhilePaused, run.callbacks.context};
  behind->slots = slots;
  run.behind = behind;
  const RestoreEnd read = ReadEntries(run, fileCount);
  CatchUp(run);  // every entry read is reported
  *end = behind->stopped ? RestoreEnd::Stopped : behind->archiveEnded ? RestoreEnd::ArchiveEnded : read;
  run.behind = nullptr;
  for (size_t i = 0; i < kPendingSlots; ++i) delete[] slots[i].buffer;
  delete[] slots;
  delete behind;
  return true;
}
