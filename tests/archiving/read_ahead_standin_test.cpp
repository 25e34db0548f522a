// Reading ahead on the stand-in, whose hooks let a test feed a file slowly,
// see every open and read, count the threads that still run and refuse
// threads: a stop ends the readers at once, wherever they wait, and a run
// that gets fewer readers (or none) writes the same archive.
#include "archiving/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "archiving/archive_creation.h"
#include "archiving/worker_count.h"
#include "kryvon_win32.h"
#include "standin/testing/desktop.h"
#include "tests/support/bytes.h"
#include "tests/support/test_folder.h"

namespace {

const char kKey[] = "Vorauslesen";

// The files' calls as the hook sees them: reads of "langsam.bin" wait until
// the test feeds one; opens of the fillers are counted.
struct Calls {
  std::mutex lock;
  std::condition_variable changed;
  int slowReads = 0;  // reads of the slow file that arrived
  int fed = 0;        // reads of it that the test lets through
  int fillerOpens = 0;
};
Calls calls;

void Hook(standin::FileCall call, const char* name) {
  std::unique_lock<std::mutex> lock(calls.lock);
  if (call == standin::FileCall::Open && std::strncmp(name, "fuell", 5) == 0) ++calls.fillerOpens;
  if (call != standin::FileCall::Read || std::strcmp(name, "langsam.bin") != 0) return;
  const int mine = ++calls.slowReads;
  calls.changed.notify_all();
  calls.changed.wait(lock, [mine] { return calls.fed >= mine; });
}

void Feed(int reads) {
  {
    std::lock_guard<std::mutex> lock(calls.lock);
    calls.fed = reads;
  }
  calls.changed.notify_all();
}

// The writer's polls: the one after the header goes on; the next waits for
// the test's word, then every one stops.
struct Polls {
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
  bool stop = false;
  bool readersReleased = false;  // the pool's end has been told to the readers
};

void ReleaseReaders(void* context) {
  Polls& polls = *static_cast<Polls*>(context);
  std::lock_guard<std::mutex> lock(polls.lock);
  polls.readersReleased = true;
}

bool Poll(void* context) {
  Polls& polls = *static_cast<Polls*>(context);
  std::unique_lock<std::mutex> lock(polls.lock);
  ++polls.count;
  polls.changed.notify_all();
  if (polls.count == 1) return false;
  polls.changed.wait(lock, [&polls] { return polls.stop; });
  return true;
}

class ReadAheadStandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
    ASSERT_TRUE(PrepareKeystream(&key_, reinterpret_cast<const unsigned char*>(kKey), sizeof(kKey) - 1));
  }
  void TearDown() override {
    standin::SetFileCallHook(nullptr);
    standin::FailThreadCreations(0);
    RemoveTestFolder(folder_);
  }
  void Add(FileList* files, const std::string& name, const std::string& contents) {
    ASSERT_TRUE(WriteTestFile(folder_.path + name, contents)) << name;
    ASSERT_NE(files->Append((folder_.path + name).c_str(), name.c_str()), nullptr);
  }
  // Writes `files` into a new archive with `steps`; how it ended, and its
  // bytes when it was written whole.
  CreationEnd Write(FileList& files, const CreationSteps& steps, std::string* bytes) {
    ArchiveTarget target;
    FILE* stream = OpenArchiveTarget((folder_.path + "archiv.kvn").c_str(), &target);
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return CreationEnd::WriteFailed;
    CreationCounts counts;
    const CreationEnd end =
        WriteArchive(stream, target.temporaryPath, target.temporary, files, key_, steps, &counts, &target.previous);
    const CreationOutcome outcome = EndCreation(stream, target, end, false, counts);
    if (outcome == CreationOutcome::Placed && bytes != nullptr) {
      EXPECT_TRUE(ReadTestFile(folder_.path + "archiv.kvn", bytes));
    }
    return end;
  }

  TestFolder folder_;
  Keystream key_ = {};
};

// The writer is held at its poll after the first file; the readers have
// filled the pool's memory with files of the largest size read ahead, and
// (in the second case) one of them waits in a read of a file that comes
// slowly. The stop ends the run as soon as that read returns: the reader
// does not read the rest of the file, the readers waiting for memory wake,
// and no thread is left.
TEST_F(ReadAheadStandinTest, AStopWithFullMemoryAndAReaderInASlowFileEndsTheRunAndLeavesNoThread) {
  for (const bool slow : {false, true}) {
    SCOPED_TRACE(slow ? "a reader in a slow file" : "the memory full");
    FileList files;
    Add(&files, "erste.txt", "eins");
    Add(&files, slow ? "langsam.bin" : "schnell.bin", PatternText(kLargestReadAhead, 1));
    for (int i = 0; i < 20; ++i) {
      Add(&files, "fuell" + std::to_string(i) + ".bin", PatternText(kLargestReadAhead, 2 + i));
    }
    // Full: every claim reserves the largest size and a byte; the second
    // file keeps as much (read, or reserved while it is read), each filler too.
    const int fillersThatFit = static_cast<int>(kReadAheadBytes / (kLargestReadAhead + 1)) - 1;
    calls.slowReads = calls.fed = calls.fillerOpens = 0;
    standin::SetFileCallHook(Hook);
    const int threadsBefore = standin::RunningThreadCount();

    Polls polls;
    CreationSteps steps;
    steps.context = &polls;
    steps.stopRequested = Poll;
    steps.releaseReaders = ReleaseReaders;
    steps.readers = kMaxWorkers;
    std::atomic<bool> ended{false};
    CreationEnd end = CreationEnd::Written;
    std::thread writer([&] {
      end = Write(files, steps, nullptr);
      ended = true;
    });
    EXPECT_TRUE(standin::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> held(polls.lock), seen(calls.lock);
          return polls.count == 2 && calls.slowReads == (slow ? 1 : 0) && calls.fillerOpens == fillersThatFit;
        },
        "the writer at its poll, the memory full (and a reader in the slow file)", 30000));
    {
      std::lock_guard<std::mutex> held(polls.lock);
      polls.stop = true;
    }
    polls.changed.notify_all();
    // The read in progress returns once the pool has ended, so that the
    // reader finds the end between blocks (not before the writer is there).
    EXPECT_TRUE(standin::WaitUntil(
        [&] {
          std::lock_guard<std::mutex> held(polls.lock);
          return polls.readersReleased;
        },
        "the pool's end after the stop", 30000));
    Feed(1);
    EXPECT_TRUE(standin::WaitUntil([&] { return ended.load(); }, "the run's end after the stop", 5000));
    {
      std::lock_guard<std::mutex> seen(calls.lock);
      EXPECT_EQ(calls.slowReads, slow ? 1 : 0) << "no read of the slow file after the stop";
      EXPECT_EQ(calls.fillerOpens, fillersThatFit) << "no file opened after the stop";
    }
    Feed(1000);  // whatever else waits in the slow file, for the test's own end
    writer.join();
    standin::SetFileCallHook(nullptr);
    EXPECT_EQ(end, CreationEnd::Stopped);
    EXPECT_EQ(standin::RunningThreadCount(), threadsBefore) << "every reader has ended";
  }
}

// Threads that cannot be made: the run goes on with the readers it got,
// or with none, and writes what the writer alone writes.
TEST_F(ReadAheadStandinTest, ReadersThatCannotBeMadeLeaveTheArchiveAsItIs) {
  FileList files;
  for (int i = 0; i < 40; ++i) Add(&files, "d" + std::to_string(i) + ".bin", PatternText(1000 + 5000 * i, 50 + i));
  CreationSteps steps;
  std::string alone;
  ASSERT_EQ(Write(files, steps, &alone), CreationEnd::Written);
  const int threadsBefore = standin::RunningThreadCount();
  for (const int failing : {kMaxWorkers - 1, kMaxWorkers}) {
    SCOPED_TRACE(std::to_string(failing) + " threads refused");
    standin::FailThreadCreations(failing);
    steps.readers = kMaxWorkers;
    std::string ahead;
    EXPECT_EQ(Write(files, steps, &ahead), CreationEnd::Written);
    EXPECT_TRUE(ahead == alone);
    EXPECT_EQ(standin::RunningThreadCount(), threadsBefore);
  }
}

}  // namespace
