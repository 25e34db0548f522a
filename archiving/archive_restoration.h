// Restoring a whole archive into an output folder, free of dialogs and of the
// job record: the entries after the Key check, their stored names, the check
// that keeps every output path inside the output folder, the folders along
// each path, the files, the passed-over entries counted by kind, and the way
// the run ended. The decryption job calls it with its record behind the
// callbacks; a console tool calls it with its own.
//
// The caller opens the archive ("rb", unbuffered), prepares the Key and
// checks the header (ReadCheckedHeader), then calls RestoreArchive. It
// positions the archive at the first entry and reads at most fileCount
// entries, front to back in one pass:
//   - a header that announces files (fileCount > 0) but whose first entry
//     lies at a negative offset or beyond the archive's end ends the run
//     before any entry (FirstEntryUnreachable): never "done" for nothing;
//   - an absent entry (size <= 0) is read past, unreported;
//   - a present entry's name field without 0x00 ends the run (NameError);
//   - a header cut off by the archive's end (1 to 263 of its 264 bytes)
//     ends the run (ArchiveEnded): no writer writes part of a header; an
//     archive that ends at an entry boundary reads as complete;
//   - a name whose output path leaves the folder, passes 259 characters or
//     cannot be resolved is passed over: its data is read past unread;
//   - an output path where this run has written a file already (two equal
//     stored names, names that differ in letter case only where the system
//     takes them for one file) is never written again: the entry is
//     restored beside it under the first free name of SuffixedPath
//     ("liesmich (2).txt"; free: no file or folder there, none of this run
//     either), or passed over as too long when that name would pass 259
//     characters. A file that was there before the run is replaced;
//   - an output path that names the archive being read (by file identity:
//     asked only where a file of the archive's size lies) is passed over;
//   - otherwise the folders along its path are made, the file is created
//     ("wb") and written; a file that cannot be created is passed over;
//   - data cut off by the archive's end (the file is still written to its
//     full size) ends the run (ArchiveEnded);
//   - the stop callback is asked once before the first entry, after every
//     data block and after every entry.
// What was written stays, also after a stop or an error.
//
// With writers (RestoreArchive's `writers` above 0, write_behind.h), the
// files of one data block or less are created, written and closed by a pool
// of threads while the reader goes on; larger ones the reader writes itself,
// once every file before them is written. The outcome is the same: the
// reader decides every path and makes the folders, waiting for the files in
// flight wherever one could change a decision (a path that one of them has,
// a free name, a folder where one of them lies), and every callback comes
// from the reader's thread in archive order, with the values above, an
// entry's once its file has been written (entryBegun of a Restored one once
// the file has been created). A stop ends the reading at once; the entries
// read before it are still written and reported (no further stop question),
// so that what is reported is what is on the disk. A pause holds the reader
// before each entry and each writer before it creates and before it writes a
// file (the callbacks' waitWhilePaused). No writer outlives the run.
//
// With `readOnly` nothing is created or written: every present entry is
// still reported with its name, size and what a restore would do with it
// (the path check is made, and the free names are found as a restore finds
// them; only a file that could not be created cannot be foreseen, nor two
// names that differ in letter case only and that the system takes for one
// file), and the data of the entries that a restore would write is read
// through, so that a cut-off archive ends the same way.
#pragma once

#include <cstdint>
#include <cstdio>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"
#include "archiving/entry_reading.h"

// What happens to a present entry.
enum class EntryFate {
  Restored,      // written (readOnly: would be written) at its output path
  Outside,       // passed over: a drive, a leading separator or ".." leaving the folder
  TooLong,       // passed over: the output path would pass 259 characters
  NotCreatable,  // passed over: the path cannot be resolved, or the file not created
  IsArchive,     // passed over: the output path names the archive being read
};

struct EntryBegun {
  const char* storedName;  // transformed back, at most 259 bytes
  int32_t size;            // above 0
  EntryFate fate;
  const char* outputPath;  // the resolved path for Restored, otherwise empty
  const char* placedName;  // for Restored: outputPath below the output folder, otherwise empty
  bool renamed;            // Restored beside a file of this run, under a free name
};

// How an entry that was begun as Restored ended.
struct EntryEnded {
  const char* storedName;
  int32_t size;
  bool writeFailed;   // a write or the closing of the file failed (counted as passed over)
  bool archiveEnded;  // its data was cut off by the archive's end
  bool stopped;       // a stop came in its data; the file holds the data up to it
};

// Every member but `context` may be null.
struct RestoreCallbacks {
  void* context;
  // For every present entry as it is read, before its name is taken (so
  // also for the one whose name field turns out damaged).
  void (*entryCounted)(void* context);
  // For every present entry, once its fate is known: for Restored once its
  // file has been created (readOnly: before its data is read), for the
  // others before their data is read past.
  void (*entryBegun)(void* context, const EntryBegun& entry);
  // After every data block of a Restored entry: the index of the last data
  // byte handled (0 to size - 1).
  void (*advanced)(void* context, int32_t lastIndex);
  // True asks the run to stop; asked at the points named above.
  bool (*stopRequested)(void* context);
  // After the file of a Restored entry has been closed (readOnly: after its
  // data has been read through).
  void (*entryEnded)(void* context, const EntryEnded& entry);
  // With writers only: waits while the caller's job is paused, so that
  // nothing is read, created or written meanwhile. The one member called
  // from the writers' threads too (and from the reader's before each entry).
  void (*waitWhilePaused)(void* context);
};

enum class RestoreEnd {
  Done,          // fileCount entries read, or the archive ended at an entry boundary
  Stopped,       // the stop callback said so
  NameError,     // a present entry's name field holds no 0x00
  ArchiveEnded,  // the archive ended inside an entry header, or inside the data of a file just written
  // The header announces files, but its firstEntryOffset is negative or
  // lies beyond the archive's end: damaged, no entry can be read.
  FirstEntryUnreachable,
};

struct PassedOverCounts {
  int outside = 0;
  int tooLong = 0;
  int notCreatable = 0;
  int isArchive = 0;
  int writeFailed = 0;  // restored, but a write failed (for example a full disk)

  int Total() const { return outside + tooLong + notCreatable + isArchive + writeFailed; }
};

// The reports' wording of each kind of passing over, in the order in which
// they list them, with the counts of `counts`.
struct PassedOverKind {
  int count;
  const char* reason;
};
constexpr int kPassedOverKinds = 5;
void ListPassedOverKinds(const PassedOverCounts& counts, PassedOverKind kinds[kPassedOverKinds]);

// The wording of why the path check passes an entry over ("" for Restored).
const char* FateReason(EntryFate fate);
// The wording of why an entry was restored under a free name.
extern const char kRenamedReason[];

struct RestoreResult {
  RestoreEnd end = RestoreEnd::Done;
  int32_t present = 0;  // present entries begun, the one with the damaged name included
  int32_t renamed = 0;  // restored under a free name (EntryBegun::renamed)
  PassedOverCounts passedOver;
};

// Reads the archive header and checks the Key against its magic (an
// archive of fewer than 16 bytes fails). False: the wrong Key or not an
// archive; nothing more should be read.
bool ReadCheckedHeader(FILE* archive, const Keystream& key, ArchiveHeader* header);

// Restores the entries of `archive`, whose header `header` has passed
// ReadCheckedHeader, below `outputFolder` (a full path, normally ending in a
// backslash). `block` is the data buffer, kDataBlockSize bytes. `writers`:
// how many threads write the small files behind the reader (0: the reader
// writes every file itself; readOnly uses none).
RestoreResult RestoreArchive(FILE* archive, const ArchiveHeader& header, const Keystream& key, const char* outputFolder,
                             bool readOnly, unsigned char* block, const RestoreCallbacks& callbacks, int writers);
