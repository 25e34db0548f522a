// How many worker threads a run overlaps its file waits with: the readers
// that read ahead of a creation's writer, the writers that write behind a
// restore's reader.
#pragma once

#include "kryvon_win32.h"

constexpr int kMaxWorkers = 8;

// One per processor, at most kMaxWorkers; one on a machine of one
// processor.
int DefaultWorkerCount();

// `asked` when it is 1 to kMaxWorkers, otherwise DefaultWorkerCount().
int WorkerCount(int asked);

// Starts up to `wanted` (at most kMaxWorkers) threads of `routine` with
// `parameter` into `threads`; a thread that the system cannot make is one
// worker less. How many were started (0: the caller works alone).
int StartWorkers(LPTHREAD_START_ROUTINE routine, void* parameter, int wanted, HANDLE threads[kMaxWorkers]);
// Waits for each of the `count` threads to end and closes its handle.
void JoinWorkers(HANDLE threads[kMaxWorkers], int count);
