// The writers that a restore hands its small files to, so that the waits of
// many files (the create, with every filter of the file system behind it,
// and the close) overlap while the reader goes on through the archive.
//
// The reader decides everything about a file before it hands it over: its
// output path (checked, free names found), the folders along it (made by the
// reader). A writer only creates the file at that path ("wb"), writes its
// bytes and closes it, and answers whether it was created and whether a
// write or the close failed. It calls no callback of the restore: the reader
// collects each answer and reports it in archive order from its own thread.
//
// A pause holds the writers: each waits in the pause hook before it creates a
// file and again before it writes it, so nothing is created or written while
// the hook holds. The hook is the one thing a writer calls of its caller; it
// must be safe on any thread.
//
// The pool's lock guards the queue of orders and the end; a writer holds it
// only to take an order, never across a file call. An order's `written` is
// read without it, and a writer wakes the reader only for the order that the
// reader waits for, so that a run of many small files costs few wakeups.
#pragma once

#include <atomic>
#include <cstdint>

#include "kryvon_win32.h"

// One file to write. The reader fills the first four members, hands the
// order over and leaves it alone until WaitUntilWritten returns; the writer
// fills the answer.
struct WriteOrder {
  char path[MAX_PATH];
  const unsigned char* bytes;
  uint32_t size;
  // The answer, valid once written.
  bool created;
  bool writeFailed;  // a write or the close failed
  // The pool's own: set by the writer once the answer is in; `next` guarded
  // by the pool's lock.
  std::atomic<bool> written;
  WriteOrder* next;
};

// Waits while the caller's job is paused; null: there is no pause.
struct PauseHook {
  void (*waitWhilePaused)(void* context);
  void* context;
};

struct WriteBehind;

// Starts `writers` threads (at most kMaxWorkers); when the system gives
// fewer, the pool goes on with those it got. Null when it got none (or no
// memory): the caller then writes every file itself.
WriteBehind* StartWriteBehind(int writers, const PauseHook& pause);
// How many writers the pool got.
int WriterCount(const WriteBehind* pool);

// Hands `order` to the next free writer.
void HandOver(WriteBehind* pool, WriteOrder* order);
// Whether `order` has been written; WaitUntilWritten waits for it.
bool IsWritten(WriteBehind* pool, const WriteOrder* order);
void WaitUntilWritten(WriteBehind* pool, const WriteOrder* order);

// Writes every order still handed over, ends every writer and waits for
// each to end; frees the pool.
void EndWriteBehind(WriteBehind* pool);
