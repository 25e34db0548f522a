// Flushing behind an archive's writer: while the writer goes on, a thread
// of its own hands what has been written so far to the disk
// (FlushFileBuffers), so that the flush at the archive's end
// (CloseReplacementFile, archiving/replacement_file.h) finds most of the
// bytes there already and waits only for the rest. That final flush stays
// and decides whether the archive is complete; the flushes behind only take
// its work ahead of it.
//
//   the pace       the flusher starts once the archive has reached
//                  kFlushStep bytes; a flush begins once kFlushStep bytes or
//                  more have been written since the last one began, and
//                  only after that one has returned: the flusher keeps pace
//                  with the disk by itself (a slow disk gets fewer, larger
//                  flushes), and an archive smaller than kFlushStep costs
//                  no flush, no handle and no thread beyond what it cost
//                  before
//   its handle     its own, opened on the archive's path for writing beside
//                  the writer's stream: on Windows the system does the calls
//                  on one handle one after another, so a flush on the
//                  writer's handle would hold up the writer's writes; a
//                  flush through any handle of a file writes the file's data
//   a failure      a flush that fails is kept: the writer's next write fails
//                  (ArchiveOutput, archiving/entry_writing.h), and the end
//                  says so, even where the system tells a write-back error
//                  only once and the final flush would then succeed
//   the end        EndFlushBehind waits for a flush under way, joins the
//                  thread and closes its handle, before the archive is
//                  closed, put in place or deleted
//
// A handle or a thread that cannot be had means no flush behind: the
// writer writes as before, and the final flush does all of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kryvon_win32.h"

// The least that a flush behind waits for. Where the disk keeps up with
// the writer it bounds the flushes to 128 for a GiB (each costs the disk a
// commit of its own beside the data), and it leaves an archive below it to
// the final flush alone, which is short for so few bytes. Measured here in
// 64 KiB writes, with steps of 4, 8, 16 and 32 MiB alike: 1 GiB written as
// fast as without flushes, the final flush 1 to 5 ms against 110 to 150 ms
// without flushes behind; 85 MiB, 0 to 4 ms against 15 ms.
constexpr uint64_t kFlushStep = 8 * 1024 * 1024;

struct FlushBehind;

// The record for flushing behind the writer of the file at `path` (opened
// for writing by the caller's stream); nothing is opened or started yet.
// Null when there is no memory for it: no flush behind (nor for a path of
// MAX_PATH bytes or more).
FlushBehind* BeginFlushBehind(const char* path);

// The writer has written `count` more bytes; false once a flush behind has
// failed (nothing more need be written then). The first time the archive
// reaches kFlushStep bytes, the flusher is started here. A null `behind`
// is always true.
bool NoteWritten(FlushBehind* behind, size_t count);

// Whether the flusher runs: it was started, with its handle and its thread.
bool FlushingBehind(const FlushBehind* behind);

// Ends the flusher: waits for a flush under way and for the thread, closes
// its handle and frees the record. False when a flush behind failed. A null
// `behind` is true.
bool EndFlushBehind(FlushBehind* behind);
