// Writing one entry of an archive, without a dialog: a collected file
// opened, its bytes handed to the archive's output, in pieces that the
// whole archive's creation (archiving/archive_creation.h) and a console tool call.
//
//   stored name of a single file   SingleFileStoredName
//   a collected file, opened        OpenSourceFile (left out: not there, empty,
//                                   2^31 bytes or more, or the archive itself)
//   the archive's bytes             ArchiveOutput: headers through
//                                   GatherBytes, data through StoreFileData
//   the end                         FlushArchiveOutput, then CloseArchive:
//                                   every write really done?
//
// A collected file is opened once, as a file handle: the same handle tells
// which file it is (so that the archive itself is recognised), its 64-bit
// size, and reads its data. The archive's bytes are gathered in one buffer
// of kDataBlockSize and written whenever the archive reaches a multiple of
// kDataBlockSize: a tree of small files costs one write of the system per
// 64 KiB rather than two per file, and a large file's data is read straight
// into the buffer, transformed there and written from it, one read and one
// write per block. After each block the caller's StoreProgress learns the
// index of the last byte handed over and may stop; memory does not grow
// with the file's size or with the number of files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "archive/archive_format.h"
#include "archiving/file_identities.h"
#include "kryvon_win32.h"

// The stored name of a file that was selected on its own: its last path
// component (after the last backslash or slash, else after a drive letter and
// colon). `name` has room for kSingleNameSize bytes; false, and `name` empty,
// when the component is longer than kSingleNameSize - 1 characters.
constexpr size_t kSingleNameSize = 255;
bool SingleFileStoredName(const char* path, char* name);

// The largest file that an entry's size field can announce.
constexpr int64_t kLargestStoredFile = 2147483647;  // 2^31 - 1

enum class SourceState {
  Opened,     // `stream` open for binary reading, unbuffered; `size` its length (1 .. 2^31 - 1)
  IsArchive,  // the archive itself (same path, or the same file by identity)
  CannotOpen,
  Empty,
  TooLarge,  // 2^31 bytes or more, or a size that cannot be found
};
// The blocks of a source's data after its head, read by another thread
// ahead of the writer (archiving/read_ahead.h): StoreFileData begins them
// where its first block begins, takes each block as its own read of that
// block would have ended (`got` bytes of `count`, `read` false after a
// failed read) and ends them however it ends. `next` gives where the
// block's bytes are: at `own` when it read the block there itself, on the
// writer's thread (as without them), else where the other thread read it.
struct AheadBlocks {
  void (*begin)(void* context, uint32_t index, uint64_t archiveLength);
  unsigned char* (*next)(void* context, unsigned char* own, size_t count, DWORD* got, bool* read);
  void (*done)(void* context);  // the block `next` gave has been handed to the archive
  void (*end)(void* context);   // no more blocks; returns once no thread reads the file for them
  void* context;
};

struct SourceFile {
  HANDLE file;  // open for reading, behind the first headLength bytes; null when `data` holds the file
  int32_t size;
  size_t headLength;  // the file's first bytes, read while it was opened
  unsigned char head[kDataBlockSize];
  unsigned char* data = nullptr;        // all `size` bytes, read ahead (archiving/read_ahead.h), or null
  const AheadBlocks* blocks = nullptr;  // for `file`: its blocks read ahead, or null
};
// Opens the collected file at `path` for storing and reads its first
// `headRoom` bytes (1 to kDataBlockSize) into `head`: a file that gives fewer
// is whole, and its size is what it gave, so that a small file costs one
// open, one read and one close and nothing else. A file that fills the head
// is asked for its 64-bit size. `archiveOnDisk` is how many bytes of the
// archive have been written: only a file of exactly that size can be the
// archive, and only such a file is asked which file it is (a question that
// is slow on some systems). Only Opened leaves a handle open, which the
// caller closes (CloseHandle).
// `previous`, when given, is a second file that is the archive too: the
// file that the archive will replace when it is complete (same path, or the
// same file by identity when the sizes agree).
struct PreviousArchive {
  const char* path;
  FileIdentity identity;  // known only when there is a file at `path`
  uint64_t size;
};
SourceState OpenSourceFile(const char* path, const char* archivePath, const FileIdentity& archive,
                           uint64_t archiveOnDisk, size_t headRoom, SourceFile* source,
                           const PreviousArchive* previous = nullptr);
// The same for a file that a reader ahead has opened already (`file`, open
// for reading, nothing read yet): everything OpenSourceFile does after its
// open, the close of `file` included when it is not Opened.
SourceState TakeOpenedFile(HANDLE file, const FileIdentity& archive, uint64_t archiveOnDisk, size_t headRoom,
                           SourceFile* source, const PreviousArchive* previous = nullptr);
// The same for a file that a reader ahead has read whole: its `size` bytes
// (1 .. kLargestStoredFile) at `data`, and its identity as its handle told
// it. Judged as OpenSourceFile would judge that file, it is the archive
// itself or Opened, with `data` as the source's bytes (no handle).
SourceState TakeReadFile(unsigned char* data, int32_t size, const FileIdentity& identity,
                         const FileIdentity& archive, uint64_t archiveOnDisk, size_t headRoom, SourceFile* source,
                         const PreviousArchive* previous = nullptr);
// Closes the source's handle, when it has one.
void CloseSource(SourceFile* source);

// Told after every block the run index of the last byte written; returns
// true to stop. A null afterBlock is not called, so that a creation's
// CreationSteps can hand its own member on as it is.
struct StoreProgress {
  bool (*afterBlock)(void* context, uint32_t lastIndex);
  void* context;
};

// The archive as it is written: its stream (unbuffered) and the bytes
// gathered for the next write. Every write but the last ends at a multiple
// of kWriteAlignment in the archive.
constexpr size_t kWriteAlignment = kDataBlockSize;
struct FlushBehind;
struct ArchiveOutput {
  FILE* stream;
  uint64_t length;  // bytes handed over so far: written, or gathered below
  size_t gathered;  // bytes at the start of `buffer` not written yet
  bool failed;      // a write failed (or a flush behind); nothing more is written
  // Told of every write (archiving/flush_behind.h), or null.
  FlushBehind* behind = nullptr;
  unsigned char buffer[kDataBlockSize];
};

// Starts gathering for `stream`, whose length so far is `length`, with no
// flusher behind it.
void BeginArchiveOutput(ArchiveOutput* output, FILE* stream, uint64_t length);

// Hands over `count` bytes (a record); false once a write has failed.
bool GatherBytes(ArchiveOutput* output, const void* bytes, size_t count);

// Writes what is gathered; false when this or any earlier write failed.
bool FlushArchiveOutput(ArchiveOutput* output);

enum class StoreResult { Stored, Stopped, WriteFailed };
// Hands over the `size` bytes of `source`, each transformed with its offset
// as run index: its head as the first block, then each block read into the
// output's buffer up to the next multiple of kWriteAlignment (or the data's
// end); a block that lies in memory already (read ahead) is transformed
// there, and written from there when it fills a write. Bytes that cannot be read
// (the file shrank, a read error) are stored as transformed zero bytes, so
// that exactly `size` bytes follow the entry header whatever happens;
// `readFailed` then becomes true. Stopped: the caller's progress asked for it
// after a block; everything up to that block's last byte is written.
StoreResult StoreFileData(ArchiveOutput* archive, SourceFile* source, const Keystream& key,
                          const StoreProgress& progress, bool* readFailed);

// The bytes that `output` has written to its stream so far.
inline uint64_t WrittenLength(const ArchiveOutput& output) { return output.length - output.gathered; }

// How many bytes after `count` more the archive reaches its next multiple of
// kWriteAlignment (1 to kWriteAlignment): the head room for the data of an
// entry whose header comes next.
size_t RoomAfter(const ArchiveOutput& output, size_t count);

// Closes the archive stream; false when any write on it failed, the close's
// own included. Flush the output first.
bool CloseArchive(FILE* archive);
