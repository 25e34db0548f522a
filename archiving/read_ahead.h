// Reading ahead of an archive's writer: while the writer stores one
// collected file, a few reader threads open, read and close the next ones,
// so that the waits of many small files (an open, a read, a close each, and
// on Windows every open passes the file system's filters) overlap.
//
//   the files          the collected list, in its order; readers claim the
//                      next file under the pool's lock, the writer takes
//                      them in the same order (a file that no reader has
//                      claimed yet it takes itself)
//   what a reader      a file of 1 .. kLargestReadAhead bytes: read whole
//   hands over         into memory, with its identity; any other file that
//                      opened (empty, larger, not a plain file, or one whose
//                      handle cannot say its size): its handle, nothing read;
//                      a file that did not open, or the archive's own path:
//                      nothing, the writer opens it itself
//   memory             one block of kReadAheadBytes for the run: a reader
//                      reserves room for the largest file before it claims
//                      one, and gives back what the file did not need; a
//                      handed-over handle counts as kHandleCharge, so that
//                      open handles stay few, that of a larger file as the
//                      reserve, which its blocks use once the writer is there
//   a larger file      once the writer has read its head, a reader reads its
//                      next blocks ahead into kStreamBlocks blocks of the
//                      memory, each as the writer would have read it (the
//                      same calls on the same handle, in the same order), and
//                      the writer takes them in turn; until a reader is free
//                      for it, the writer reads the blocks itself
//   pause and end      before each file and each block a reader waits in the
//                      run's holdReaders (a paused job), and gives up its file
//                      once the run has ended; the end releases that wait. A
//                      larger file's blocks read before the writer waited in a
//                      pause are read again after it, from where they begin
//
// The writer judges what it is handed exactly as it would judge the file
// that it opened itself (TakeOpenedFile, TakeReadFile in entry_writing.h),
// so the archive, the order and every step told are the same with readers
// as without. The pool's end wakes every reader wherever it waits and joins
// it: no reader outlives the run. A reader inside a system call (an open
// that waits, as a FIFO's does for its writer) ends when that call returns.
#pragma once

#include <atomic>
#include <cstddef>

#include "archiving/entry_writing.h"
#include "archiving/file_identities.h"
#include "selection/file_list.h"

constexpr size_t kReadAheadBytes = 16 * 1024 * 1024;
constexpr size_t kLargestReadAhead = 1024 * 1024;
constexpr size_t kHandleCharge = 64 * 1024;

struct ReadAhead;

// What a reader made of one file, for the writer.
enum class AheadState {
  Reading,    // a reader is at it
  NotOpened,  // the writer opens it itself
  Opened,     // `handle` open for reading, nothing read
  Read,       // `data` holds its `size` bytes; `identity` as its handle told, where
              // it may be needed (identity.known false: it cannot be the archive)
};
struct AheadFile {
  const FileListEntry* entry;
  std::atomic<AheadState> state;  // set by its reader; the writer may look without the pool's lock
  HANDLE handle;
  unsigned char* data;
  int32_t size;
  FileIdentity identity;
  size_t charge;   // of the pool's memory, given back when the writer is done with it
  uint64_t span;   // where `data` lies in the pool's memory
  uint64_t place;  // its place in the list from the run's first file on
};

struct ReadAheadSetting {
  int readers;  // 1 .. kMaxWorkers
  const char* archivePath;
  const PreviousArchive* previous;  // or null
  // Waits while the readers must neither open nor read (a paused job);
  // called by the readers before each file and each block. `release`, called
  // once at the pool's end, makes every wait of `hold` return at once, then
  // and later. Null: never held.
  void (*hold)(void* context);
  void (*release)(void* context);
  // How many times the writer has waited in a pause (CreationSteps'
  // pausesWaited); null: never.
  uint32_t (*pausesWaited)(void* context);
  void* context;
};

// Starts the readers on the files from `first` on; null (the writer reads
// every file itself) when there is no memory or no thread for it.
ReadAhead* StartReadAhead(const FileListEntry* first, const ReadAheadSetting& setting);

// The next file, `entry`, as the readers left it, once no reader is at it
// any more; null when no reader had claimed it (the writer opens it itself).
// Every file taken is given back (GiveBack) before the next is taken.
// `archiveLength`: the archive's length so far. It only grows, so a file
// read ahead that is already shorter can never be the archive, and the
// readers do not ask such a file which file it is (slow on some systems).
AheadFile* TakeAhead(ReadAhead* ahead, const FileListEntry* entry, uint64_t archiveLength);
// For the opened `source` of the file taken (`file`, as TakeAhead gave it):
// its blocks read ahead by a reader (SourceFile::blocks), when it is larger
// than kLargestReadAhead and has a handle; null (the writer reads every
// block itself) otherwise, or without readers.
constexpr int kStreamBlocks = 16;
const AheadBlocks* AheadBlocksFor(ReadAhead* ahead, AheadFile* file, const SourceFile& source);
// Frees what the file held (a handle the writer has not taken is closed).
void GiveBack(ReadAhead* ahead, AheadFile* file);

// Ends the readers, waits for each of them and frees the pool; a null
// `ahead` is left alone.
void EndReadAhead(ReadAhead* ahead);
