// Flushing behind the writer on the stand-in, whose hooks see every flush of
// a file, hold it or fail it, count the threads that still run and refuse
// them: the archive goes to the disk while it is written, a flush behind
// that fails fails the creation, and a stop during a flush waits for it and
// leaves no thread and no temporary file.
#include "archiving/flush_behind.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/keyed_transform.h"
#include "archiving/archive_creation.h"
#include "kryvon_win32.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"
#include "tests/archiving/keyed_folder_desk.h"
#include "tests/support/test_folder.h"

namespace {

const char kKey[] = "Hinterher";

// The flushes as the hook sees them. The first may be held until the test
// lets it go, or fail; every later one succeeds, as where the system tells
// a write-back error only once.
struct Flushes {
  std::mutex lock;
  std::condition_variable changed;
  int begun = 0;
  int ended = 0;
  bool holdFirst = false;
  bool letGo = false;
  bool failFirst = false;
};
Flushes flushes;

bool Hook(unsigned long long, unsigned long long) {
  std::unique_lock<std::mutex> lock(flushes.lock);
  const bool first = ++flushes.begun == 1;
  flushes.changed.notify_all();
  if (first && flushes.holdFirst) flushes.changed.wait(lock, [] { return flushes.letGo; });
  ++flushes.ended;
  flushes.changed.notify_all();
  return !(first && flushes.failFirst);
}

int Begun() {
  std::lock_guard<std::mutex> lock(flushes.lock);
  return flushes.begun;
}

// The writer's side: at the first block after which the archive has
// reached the step (the headers, then the first file's data), whose write
// started the flusher, the writer waits until a flush has begun (one behind
// it: the final flush comes only after the writing), then goes on, or stops
// while that flush is still held. (Any later block would come too late for
// a flush that fails: the write after it fails already.)
struct Writer {
  bool waitForAFlush = false;
  bool stop = false;
  bool waited = false;
  bool flushBehindSeen = false;
  bool flushUnderWayAtTheStop = false;
  bool stopped = false;  // the writer has been told to stop: every poll after stops
};

bool AfterBlock(void* context, uint32_t lastIndex) {
  Writer& writer = *static_cast<Writer*>(context);
  const uint64_t archived = sizeof(ArchiveHeader) + sizeof(EntryHeader) + uint64_t{lastIndex} + 1;
  if (!writer.waitForAFlush || writer.waited || archived < kFlushStep) return false;
  writer.waited = true;
  std::unique_lock<std::mutex> lock(flushes.lock);
  writer.flushBehindSeen =
      flushes.changed.wait_for(lock, std::chrono::seconds(30), [] { return flushes.begun > 0; });
  if (!writer.stop) return false;
  writer.flushUnderWayAtTheStop = flushes.begun == 1 && flushes.ended == 0;
  flushes.letGo = true;
  flushes.changed.notify_all();
  writer.stopped = true;
  return true;
}

bool Polled(void* context) { return static_cast<Writer*>(context)->stopped; }

class FlushBehindStandinTest : public KeyedFolderDesk {
 protected:
  FlushBehindStandinTest() : KeyedFolderDesk(kKey) {}
  void SetUp() override {
    KeyedFolderDesk::SetUp();
    if (HasFatalFailure()) return;
    {
      std::lock_guard<std::mutex> lock(flushes.lock);
      flushes.begun = flushes.ended = 0;
      flushes.holdFirst = flushes.letGo = flushes.failFirst = false;
    }
    standin::SetFlushHook(Hook);
    path_ = folder_.path + "archiv.kvn";
    ASSERT_TRUE(WriteTestFile(path_, "vorher"));
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(flushes.lock);
      flushes.letGo = true;
    }
    flushes.changed.notify_all();
    standin::SetFlushHook(nullptr);
    standin::FailThreadCreations(0);
    KeyedFolderDesk::TearDown();
  }

  // A large file of `size` bytes first, then a small one.
  void Choose(size_t size) {
    stored_ = {{"gross.bin", Pattern(size, 11)}, {"klein.txt", AsBytes("klein")}};
    for (const reference::File& file : stored_) {
      const std::string path = folder_.path + file.storedName;
      ASSERT_TRUE(WriteTestFile(path, Text(file.data)));
      ASSERT_NE(files_.Append(path.c_str(), file.storedName.c_str()), nullptr);
    }
  }
  // Writes the chosen files into a new archive at path_ with `writer`'s
  // steps; how the writing ended. The flushes begun by then, and whether a
  // thread was left, into the test's record.
  CreationEnd Write(Writer* writer) {
    archive_ = OpenArchiveTarget(path_.c_str(), &target_);
    EXPECT_NE(archive_, nullptr);
    if (archive_ == nullptr) return CreationEnd::WriteFailed;
    CreationSteps steps;
    steps.context = writer;
    steps.afterBlock = AfterBlock;
    steps.stopRequested = Polled;
    const int threadsBefore = standin::RunningThreadCount();
    CreationCounts counts;
    const CreationEnd end = WriteArchive(archive_, target_.temporaryPath, target_.temporary, files_, key_, steps,
                                         &counts, &target_.previous);
    flushesWhileWriting_ = Begun();
    EXPECT_EQ(standin::RunningThreadCount(), threadsBefore) << "the flusher has ended with the writing";
    return end;
  }
  CreationOutcome End(CreationEnd end, bool stopAsked) {
    return EndCreation(archive_, target_, end, stopAsked, CreationCounts{});
  }
  std::string Contents() const {
    std::string contents;
    EXPECT_TRUE(ReadTestFile(path_, &contents));
    return contents;
  }
  std::string Expected() const {
    return Text(reference::WriteArchive(stored_, static_cast<int32_t>(stored_.size()), kKey,
                                        reinterpret_cast<const char*>(kArchiveTypeTag)));
  }
  bool TemporaryFileThere() const { return GetFileAttributesA(target_.temporaryPath) != INVALID_FILE_ATTRIBUTES; }

  std::string path_;
  std::vector<reference::File> stored_;
  FileList files_;
  ArchiveTarget target_;
  FILE* archive_ = nullptr;
  int flushesWhileWriting_ = 0;
};

struct PaceCase {
  const char* name;
  size_t size;          // of the first file
  bool refuseThreads;   // no thread can be made
  bool flushedBehind;   // a flush begins while the writer writes
};

void PrintTo(const PaceCase& c, std::ostream* out) { *out << c.name; }

const PaceCase kPaceCases[] = {
    // Past the step: a flush while the writer waits for it, the final one after.
    {"PastTheStep", kFlushStep + 5 * kDataBlockSize + 7, false, true},
    // Below the step an archive costs the final flush alone.
    {"BelowTheStep", kFlushStep / 2, false, false},
    // A flusher that cannot be made: the writer alone, as before.
    {"NoThreadForTheFlusher", kFlushStep + 5 * kDataBlockSize + 7, true, false},
};

class FlushBehindPaceTest : public FlushBehindStandinTest, public ::testing::WithParamInterface<PaceCase> {};

TEST_P(FlushBehindPaceTest, TheArchiveGoesToTheDiskWhileItIsWrittenAndIsTheSame) {
  const PaceCase& c = GetParam();
  Choose(c.size);
  if (c.refuseThreads) standin::FailThreadCreations(1);
  Writer writer;
  writer.waitForAFlush = c.flushedBehind;
  ASSERT_EQ(Write(&writer), CreationEnd::Written);
  standin::FailThreadCreations(0);
  if (c.flushedBehind) {
    EXPECT_TRUE(writer.flushBehindSeen) << "a flush began while the writer waited in the middle of the file";
  } else {
    EXPECT_EQ(flushesWhileWriting_, 0) << "no flush before the final one";
  }
  EXPECT_EQ(End(CreationEnd::Written, false), CreationOutcome::Placed);
  if (c.flushedBehind) {
    EXPECT_GE(Begun(), 2) << "the final flush after those behind";
  } else {
    EXPECT_EQ(Begun(), 1) << "the final flush alone";
  }
  EXPECT_TRUE(Contents() == Expected());
}

INSTANTIATE_TEST_SUITE_P(Paces, FlushBehindPaceTest, ::testing::ValuesIn(kPaceCases),
                         [](const ::testing::TestParamInfo<PaceCase>& info) { return std::string(info.param.name); });

// The first flush behind fails; the final flush would succeed. The
// creation fails as a failed final flush makes it fail: the temporary file
// deleted, the previous file at the path as it was.
TEST_F(FlushBehindStandinTest, AFailedFlushBehindFailsTheCreationAndKeepsThePreviousFile) {
  Choose(2 * kFlushStep);
  {
    std::lock_guard<std::mutex> lock(flushes.lock);
    flushes.failFirst = true;
  }
  Writer writer;
  writer.waitForAFlush = true;
  const CreationEnd end = Write(&writer);
  EXPECT_TRUE(writer.flushBehindSeen) << "a flush began while the writer waited in the middle of the file";
  EXPECT_EQ(end, CreationEnd::WriteFailed);
  EXPECT_EQ(End(end, false), CreationOutcome::WriteFailed);
  EXPECT_FALSE(TemporaryFileThere());
  EXPECT_TRUE(Contents() == "vorher") << "the previous file as it was";
}

// The writer stops while a flush behind it is held: the run's end waits for
// that flush, no thread is left when the writing has ended, and the
// temporary file is deleted, the previous file kept.
TEST_F(FlushBehindStandinTest, AStopDuringAFlushBehindWaitsForItAndLeavesNoThreadAndNoTemporaryFile) {
  Choose(2 * kFlushStep);
  {
    std::lock_guard<std::mutex> lock(flushes.lock);
    flushes.holdFirst = true;
  }
  Writer writer;
  writer.waitForAFlush = true;
  writer.stop = true;
  const CreationEnd end = Write(&writer);
  EXPECT_TRUE(writer.flushUnderWayAtTheStop) << "the stop came while the flush behind was held";
  EXPECT_EQ(end, CreationEnd::Stopped);
  {
    std::lock_guard<std::mutex> lock(flushes.lock);
    EXPECT_EQ(flushes.ended, 1) << "the flush under way had returned when the writing ended";
  }
  EXPECT_TRUE(TemporaryFileThere()) << "deleted only at the creation's end";
  EXPECT_EQ(End(end, true), CreationOutcome::Stopped);
  EXPECT_FALSE(TemporaryFileThere());
  EXPECT_TRUE(Contents() == "vorher") << "the previous file as it was";
  EXPECT_EQ(Begun(), 1) << "no flush at a stop's end";
}

}  // namespace
