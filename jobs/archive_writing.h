// Writing an archive, without a dialog: what the encryption job does between
// its prompts, in pieces that a console tool can call as well.
//
//   stored name of a single file   SingleFileStoredName
//   a collected file, opened        OpenSourceFile (left out: not there, empty,
//                                   2^31 bytes or more, or the archive itself)
//   one entry                       WriteEntryHeader (archive_format.h), then
//                                   StoreFileData
//   the end                         CloseArchive: every write really done?
//
// Data moves in blocks of kDataBlockSize bytes: read, transform in place,
// write. After each block the caller's StoreProgress learns the index of the
// last byte written and may stop; memory does not grow with the file's size.
// The streams are unbuffered, so that each block is one read and one write
// of the system (a stream buffer would split each into two), and the blocks
// are written at multiples of kWriteAlignment in the archive: together about
// a third faster here than buffered, unaligned blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/archive_format.h"
#include "kryvon_win32.h"

// The stored name of a file that was selected on its own: its last path
// component (after the last backslash or slash, else after a drive letter and
// colon). `name` has room for kSingleNameSize bytes; false, and `name` empty,
// when the component is longer than kSingleNameSize - 1 characters.
constexpr size_t kSingleNameSize = 255;
bool SingleFileStoredName(const char* path, char* name);

// Which file a path names, however it is spelled: the volume and the file's
// index on it. `known` is false when the file could not be asked.
struct FileIdentity {
  bool known;
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
};
// The identity of the file at `path`, and its size in bytes (both only when
// the function returns true).
bool IdentifyFile(const char* path, FileIdentity* identity, uint64_t* size);
bool SameFile(const FileIdentity& a, const FileIdentity& b);

// The largest file that an entry's size field can announce.
constexpr int64_t kLargestStoredFile = 2147483647;  // 2^31 - 1

enum class SourceState {
  Opened,     // `stream` open for binary reading, unbuffered; `size` its length (1 .. 2^31 - 1)
  IsArchive,  // the archive itself (same path, or the same file by identity)
  CannotOpen,
  Empty,
  TooLarge,  // 2^31 bytes or more, or a size that cannot be found
};
struct SourceFile {
  FILE* stream;
  int32_t size;
};
// Opens the collected file at `path` for storing. Only Opened leaves a stream
// open, which the caller closes.
SourceState OpenSourceFile(const char* path, const char* archivePath, const FileIdentity& archive,
                           SourceFile* source);

// Told after every block the run index of the last byte written; returns
// true to stop.
struct StoreProgress {
  bool (*afterBlock)(void* context, uint32_t lastIndex);
  void* context;
};

enum class StoreResult { Stored, Stopped, WriteFailed };
constexpr size_t kWriteAlignment = 4096;
// Writes the `size` bytes of `source`, each transformed with its offset as run
// index, to `archive`, whose length before the data is `dataOffset`: the
// first block is cut short so that every later one is written at a multiple
// of kWriteAlignment in the archive. Bytes that cannot be read (the file
// shrank, a read error) are written as transformed zero bytes, so that
// exactly `size` bytes follow the entry header whatever happens; `readFailed`
// then becomes true. Stopped: the caller's progress asked for it after a
// block; everything up to that block's last byte is written.
StoreResult StoreFileData(FILE* archive, uint64_t dataOffset, FILE* source, int32_t size, const Keystream& key,
                          const StoreProgress& progress, bool* readFailed);

// Closes the archive stream; false when any write on it failed, the close's
// own included.
bool CloseArchive(FILE* archive);
