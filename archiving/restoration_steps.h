// The engine's own: the record of one restore and the steps that
// archive_restoration.cpp (the path checks, the reader writing a file itself)
// and restoration_behind.cpp (the entries handed to writers, reported in
// order) share. Nothing outside archiving/ includes it.
#pragma once

#include <cstdint>

#include "archiving/archive_restoration.h"
#include "archiving/entry_reading.h"
#include "archiving/file_identities.h"
#include "archiving/output_paths.h"
#include "archiving/write_behind.h"

struct Behind;  // restoration_behind.cpp

enum class EntryStep { Restored, PassedOver, ArchiveEnded };

struct Restoring {
  ArchiveInput* archive;
  const Keystream& key;
  const OutputFolder& outputFolder;
  // The folder part of the last file created (with writers: of the last
  // folders made and found there): the folders along it exist, so the next
  // file in the same folder needs no CreateDirectoryPath.
  char madeFolder[MAX_PATH];
  // The folder part of the last file remembered in `paths` (in both modes).
  char rememberedFolder[MAX_PATH];
  bool readOnly;
  unsigned char* block;
  RestoreCallbacks callbacks;
  RestoreResult result;
  // The files of this run that have been reported; a file handed to a
  // writer is remembered once it has been created and is reported.
  RunPaths paths;
  // The archive being read, by identity; not known for a stream without a
  // file beneath it, which then no output path can be.
  FileIdentity archiveFile;
  uint64_t archiveSize;
  Behind* behind;  // null: the reader writes every file itself
};

// What the path check decided for a present entry.
struct Placement {
  EntryFate fate;
  bool renamed;         // Restored under a free name
  char path[MAX_PATH];  // for Restored
};

bool StopAsked(const RestoreCallbacks& callbacks);
void Counted(Restoring& run);
void Begun(Restoring& run, const char* storedName, int32_t size, EntryFate fate, const char* path,
           bool renamed = false);
// The count of passed-over entries that `fate` adds to.
int* PassedOverCount(PassedOverCounts* counts, EntryFate fate);
void RememberFile(Restoring& run, const char* path);

// Decides where a present entry goes. False only with writers, when the
// run ended (a stop) while the files handed over before were caught up with.
bool PlaceEntry(Restoring& run, const char* storedName, Placement* placed);
// The reader's own writing of an entry placed as Restored: the folders, the
// file created (or passed over as not creatable), its data and reports.
EntryStep WriteEntry(Restoring& run, const char* storedName, int32_t size, const Placement& placed);

// ---- with writers (restoration_behind.cpp) --------------------------------------------
// Each a no-op that returns true without writers. False: the run has ended
// (a stop, or a file cut off by the archive's end reported) while the
// entries read before were reported.

// Reports every entry read so far, each once its file has been written.
bool CatchUp(Restoring& run);
// CatchUp when a file handed over and not yet reported has `path` (letter
// case folded).
bool CatchUpWithPath(Restoring& run, const char* path);

// Restores the entries with the pool's writers (the run's `behind` is set
// up here and cleared again) into `end`; every entry read has been reported
// and every file handed over written when it returns. False, with nothing
// read, when there is no memory for the ring.
bool RestoreEntriesBehind(Restoring& run, int32_t fileCount, WriteBehind* pool, RestoreEnd* end);
