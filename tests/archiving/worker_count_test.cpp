// How many workers a run starts: one per processor, at most eight, and a
// count asked for when it is one the program can start.
#include "archiving/worker_count.h"

#include <gtest/gtest.h>

#include "kryvon_win32.h"

namespace {

struct ProcessorsShown {
  explicit ProcessorsShown(int count) { standin::SetProcessorCount(count); }
  ~ProcessorsShown() { standin::SetProcessorCount(0); }
};

TEST(WorkerCountTest, OnePerProcessorAtMostEight) {
  // The pairs 8 and 9 stand on both sides of the limit: eight processors still give eight workers,
  // a ninth adds none.
  const struct {
    int processors;
    int workers;
  } cases[] = {{1, 1}, {2, 2}, {3, 3}, {8, 8}, {9, 8}, {64, 8}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.processors);
    ProcessorsShown shown(each.processors);
    EXPECT_EQ(DefaultWorkerCount(), each.workers);
  }
}

TEST(WorkerCountTest, ARestoreHasOneWriterPerProcessorAtMostTwo) {
  const struct {
    int processors;
    int writers;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {16, 2}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.processors);
    ProcessorsShown shown(each.processors);
    EXPECT_EQ(DefaultWriterCount(), each.writers);
  }
}

TEST(WorkerCountTest, ACountAskedForIsTakenWhenItCanBeStarted) {
  ProcessorsShown shown(4);
  for (int asked = 1; asked <= kMaxWorkers; ++asked) {
    EXPECT_EQ(WorkerCount(asked), asked);
    EXPECT_EQ(WriterCount(asked), asked);
  }
  // Both edges of the range and values further out: the worker count falls back to the 4
  // processors shown above, the writer count to kDefaultWriters.
  for (int asked : {0, -1, kMaxWorkers + 1, 1000}) {
    EXPECT_EQ(WorkerCount(asked), 4) << asked;
    EXPECT_EQ(WriterCount(asked), kDefaultWriters) << asked;
  }
}

}  // namespace
