// How many worker threads a run overlaps its file waits with: the readers
// that read ahead of a creation's writer, the writers that write behind a
// restore's reader.
#pragma once

#include "kryvon_win32.h"

constexpr int kMaxWorkers = 8;

// One per processor, at most kMaxWorkers; one on a machine of one
// processor. The readers of a creation gain up to the most (measured on 15
// processors, 20,000 files of 4 KiB in folders of 100: the writing took
// 124 ms with one reader, 76 with two, 47 with four and 40 with eight, where
// the writer's own work is all that is left).
int DefaultWorkerCount();

// `asked` when it is 1 to kMaxWorkers, otherwise DefaultWorkerCount().
int WorkerCount(int asked);

// The writers of a restore: DefaultWorkerCount(), at most kDefaultWriters.
// The system makes the files of one folder one at a time (it locks the
// folder for each), and the files of an archive come folder by folder: more
// writers than two only wait for one another there (measured, natively and
// under Wine, on 20,000 files of 4 KiB in folders of 100: two writers took
// 0.22 s and 3.5 s, eight 0.53 s and 3.9 s, one 0.31 s and 4.8 s).
constexpr int kDefaultWriters = 2;
int DefaultWriterCount();
// `asked` when it is 1 to kMaxWorkers, otherwise DefaultWriterCount().
int WriterCount(int asked);

// Starts up to `wanted` (at most kMaxWorkers) threads of `routine` with
// `parameter` into `threads`; a thread that the system cannot make is one
// worker less. How many were started (0: the caller works alone).
int StartWorkers(LPTHREAD_START_ROUTINE routine, void* parameter, int wanted, HANDLE threads[kMaxWorkers]);
// Waits for each of the `count` threads to end and closes its handle.
void JoinWorkers(HANDLE threads[kMaxWorkers], int count);
