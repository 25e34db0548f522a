// How many worker threads a run overlaps its file waits with: the readers
// that read ahead of a creation's writer, the writers that write behind a
// restore's reader.
#pragma once

constexpr int kMaxWorkers = 8;

// One per processor, at most kMaxWorkers; one on a machine of one
// processor.
int DefaultWorkerCount();

// `asked` when it is 1 to kMaxWorkers, otherwise DefaultWorkerCount().
int WorkerCount(int asked);
