// Restoring one entry's data: the part of decryption that moves bytes, free
// of dialogs and of the job record, so that any caller (the decryption job,
// a console tool) can use it with its own progress and stop.
//
// Data moves through the C streams in blocks of kDataBlockSize: read a block
// from the archive, transform it back (each byte with its offset in the
// file's data as index), write it, report the index of the last byte
// written, then ask whether to stop. So a stop is answered after the block
// just read has been written, and memory does not grow with the file.
//
// The archive is read through an ArchiveInput: records and small data come
// from one buffer of kDataBlockSize that is filled by one read of the
// system, so that a tree of small files costs a read per 64 KiB rather than
// two per file. A large file's data is read straight into the caller's
// block (after what was read ahead with its header), each block just before
// it is written, at the same multiples of kDataBlockSize as ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"

// The archive as it is read: its stream (unbuffered) and the bytes read
// ahead of what has been taken.
struct ArchiveInput {
  FILE* stream;
  size_t next;  // buffer[next, end) has been read and not taken yet
  size_t end;
  unsigned char buffer[kDataBlockSize];
};

// Starts reading `stream` from its position.
void BeginArchiveInput(ArchiveInput* input, FILE* stream);

// Takes the next `count` bytes into `bytes`; fewer only where the archive
// ends (or cannot be read). Returns how many were taken.
size_t TakeBytes(ArchiveInput* input, void* bytes, size_t count);

// The same, but what the buffer does not hold is read straight into
// `bytes`, and nothing is read ahead.
size_t TakeRun(ArchiveInput* input, void* bytes, size_t count);

// Passes over the next `count` bytes; past the archive's end nothing more
// can be taken.
void SkipBytes(ArchiveInput* input, uint32_t count);

// Clears `entry` and takes the next header into it; bytes the archive can no
// longer supply stay zero. Returns how many bytes were taken (264 when whole).
size_t TakeEntryHeader(ArchiveInput* input, EntryHeader* entry);

// Either member may be null (a null stop check never stops), so that a
// restore's RestoreCallbacks can hand its own members on as they are.
struct DataProgress {
  void* context;
  // After every block: the index of the last data byte handled (0 to size - 1).
  void (*advanced)(void* context, int32_t lastIndex);
  // After every block, after `advanced`: true ends the data early.
  bool (*stopRequested)(void* context);
};

struct RestoredData {
  bool stopped = false;       // a stop came after a block; the output holds the data up to it
  bool archiveEnded = false;  // the archive supplied fewer than `size` bytes
  bool writeFailed = false;   // a write to the output failed
};

// Restores `size` data bytes from `archive` (positioned at the entry's data)
// into `output`, using `block` (kDataBlockSize bytes) as the only buffer.
//
// When the archive ends early, the file is still written to its full size:
// zero bytes stand in for the data that the archive no longer supplies, and
// archiveEnded reports it. After a failed write nothing more is written, but
// the rest of the entry's data is still read past, block by block, so that
// the archive stands at the next entry; the progress goes on as it does.
// A null `output` reads the data through without writing it anywhere (the
// progress and the stop work as they do when writing, up to the archive's
// end, where reading through ends at once).
RestoredData RestoreData(ArchiveInput* archive, FILE* output, const Keystream& key, int32_t size, unsigned char* block,
                         const DataProgress& progress);

// Reads past the `size` data bytes of an entry that is not restored.
void SkipData(ArchiveInput* archive, int32_t size);
