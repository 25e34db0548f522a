// Reading ahead on the stand-in, whose hooks let a test feed a file slowly,
// see every open and read, count the threads that still run and refuse
// threads: a stop ends the readers at once, wherever they wait, and a run
// that gets fewer readers (or none) writes the same archive.
#include "archiving/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "archiving/archive_creation.h"
#include "archiving/worker_count.h"
#include "kryvon_win32.h"
#include "standin/testing/desktop.h"
#include "tests/support/bytes.h"
#include "tests/archiving/keyed_folder_desk.h"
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

class ReadAheadStandinTest : public KeyedFolderDesk {
 protected:
  ReadAheadStandinTest() : KeyedFolderDesk(kKey) {}
  void TearDown() override {
    standin::SetFileCallHook(nullptr);
    standin::FailThreadCreations(0);
    KeyedFolderDesk::TearDown();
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

// ---- a larger file's blocks ---------------------------------------------------------

// The calls on "gross.bin" as the hook sees them: every read counted (by any
// thread) and those of threads other than the writer's; a change to the
// file made just before one read; and a gate that holds the readers' first
// read of it while shut.
struct LargeCalls {
  std::mutex lock;
  std::condition_variable changed;
  DWORD writer = 0;
  int reads = 0;
  int readerReads = 0;
  int changeAt = 0;  // the read (1, 2, ...) before which `change` is made; 0: none
  std::function<void()> change;
  bool gateShut = false;
  bool readerInGate = false;
};
LargeCalls large;

void LargeHook(standin::FileCall call, const char* name) {
  if (call != standin::FileCall::Read || std::strcmp(name, "gross.bin") != 0) return;
  std::unique_lock<std::mutex> lock(large.lock);
  ++large.reads;
  if (large.reads == large.changeAt) large.change();
  if (GetCurrentThreadId() == large.writer) return;
  ++large.readerReads;
  large.readerInGate = true;
  large.changed.notify_all();
  large.changed.wait(lock, [] { return !large.gateShut; });
  large.readerInGate = false;
}

int ReaderReads() {
  std::lock_guard<std::mutex> lock(large.lock);
  return large.readerReads;
}

// Every step of a run, one line each, as the writer tells them; in the
// first block of gross.bin's data the writer waits (when `waitForReader`)
// until a reader has read a block of it, so that a reader surely reads some.
// `stopAt`: the block of gross.bin after which the run stops (0: none).
struct Steps {
  std::vector<std::string> lines;
  std::string storing;
  int blocks = 0;
  bool waitForReader = false;
  // In the second block of gross.bin's data the writer waits until the
  // reader has read ahead as far as it may, gives it a moment to fall
  // asleep, and stops.
  bool stopWhenFull = false;
  std::atomic<bool> stop{false};  // from the next block on
};

Steps& StepsOf(void* context) { return *static_cast<Steps*>(context); }

CreationSteps Telling(Steps* steps, int readers) {
  CreationSteps creation;
  creation.context = steps;
  creation.readers = readers;
  creation.storing = [](void* context, const char* path) {
    StepsOf(context).storing = path;
    StepsOf(context).blocks = 0;
    StepsOf(context).lines.push_back(std::string("storing ") + path);
  };
  creation.afterBlock = [](void* context, uint32_t lastIndex) {
    Steps& steps = StepsOf(context);
    steps.lines.push_back("block " + std::to_string(lastIndex));
    const bool inLarge =
        steps.storing.size() >= 9 && steps.storing.compare(steps.storing.size() - 9, 9, "gross.bin") == 0;
    if (!inLarge) return steps.stop.load();
    ++steps.blocks;
    if (steps.blocks == 2 && steps.waitForReader) {
      EXPECT_TRUE(standin::WaitUntil([] { return ReaderReads() > 0; }, "a reader in gross.bin's blocks", 30000));
    }
    if (steps.blocks == 3 && steps.stopWhenFull) {
      // The head, the two blocks taken, and as many as the reader may read ahead.
      EXPECT_TRUE(standin::WaitUntil(
          [] {
            std::lock_guard<std::mutex> lock(large.lock);
            return large.reads == 1 + 2 + kStreamBlocks;
          },
          "the reader as far ahead as it may be", 30000));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      steps.stop = true;
    }
    return steps.stop.load();
  };
  creation.stored = [](void* context) { StepsOf(context).lines.push_back("stored"); };
  creation.stopRequested = [](void* context) { return StepsOf(context).stop.load(); };
  creation.leftOut = [](void* context, const char* path, LeftOutReason reason, int count) {
    StepsOf(context).lines.push_back(std::string("left out ") + path + " " + std::to_string(static_cast<int>(reason)) +
                                     " " + std::to_string(count));
  };
  return creation;
}

// A larger file (not read whole by a reader) between small ones, its data
// beginning off a block's bound, and a second one after it; while the
// readers read its blocks, it stays as it is, shrinks, is emptied or grows
// just before one of its reads. With one reader or eight, the archive and
// every step told (every block, and the file not read whole) are those of
// the writer alone, which meets the change at the same read.
TEST_F(ReadAheadStandinTest, ALargerFilesBlocksReadAheadAreStoredAsTheWriterAloneStoresThem) {
  const size_t kLarge = 40 * kDataBlockSize + 1234;
  const std::string host = folder_.hostPath + "/gross.bin";
  struct Change {
    const char* what;
    int at;  // before this read of the file (the head is the first)
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"none", 0, [] {}},
      {"shrinks", 20, [host] { ASSERT_EQ(truncate(host.c_str(), 17 * kDataBlockSize + 999), 0); }},
      {"is emptied", 9, [host] { ASSERT_EQ(truncate(host.c_str(), 0), 0); }},
      {"grows", 12,
       [host] {
         const int file = open(host.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
         ASSERT_GE(file, 0);
         const std::string more = PatternText(300000, 5);
         ASSERT_EQ(write(file, more.data(), more.size()), static_cast<ssize_t>(more.size()));
         close(file);
       }},
  };
  standin::SetFileCallHook(LargeHook);
  for (const Change& change : changes) {
    SCOPED_TRACE(std::string("the file ") + change.what);
    std::string alone;
    std::vector<std::string> aloneLines;
    for (const int readers : {0, 1, kMaxWorkers}) {
      SCOPED_TRACE(std::to_string(readers) + " reader(s)");
      FileList files;
      Add(&files, "vorne.txt", PatternText(1000, 1));
      Add(&files, "gross.bin", PatternText(kLarge, 2));
      Add(&files, "mitte.txt", PatternText(5000, 3));
      Add(&files, "gross2.bin", PatternText(kLargestReadAhead + 3 * kDataBlockSize + 7, 4));
      Add(&files, "hinten.txt", PatternText(70000, 6));
      {
        std::lock_guard<std::mutex> lock(large.lock);
        large.writer = GetCurrentThreadId();
        large.reads = large.readerReads = 0;
        large.changeAt = change.at;
        large.change = change.apply;
      }
      Steps steps;
      steps.waitForReader = readers > 0;
      std::string bytes;
      ASSERT_NE(Write(files, Telling(&steps, readers), &bytes), CreationEnd::WriteFailed);
      if (readers == 0) {
        alone = bytes;
        aloneLines = steps.lines;
        EXPECT_EQ(ReaderReads(), 0);
        continue;
      }
      EXPECT_GT(ReaderReads(), 0) << "a reader read blocks of the file";
      EXPECT_TRUE(bytes == alone) << "byte for byte";
      EXPECT_EQ(steps.lines, aloneLines);
    }
    const std::string incomplete =
        "left out " + folder_.path + "gross.bin " + std::to_string(static_cast<int>(LeftOutReason::ReadIncomplete));
    bool told = false;
    for (const std::string& line : aloneLines) told = told || line.compare(0, incomplete.size(), incomplete) == 0;
    EXPECT_EQ(told, std::string(change.what) == "shrinks" || std::string(change.what) == "is emptied");
  }
}

// The writer stops after a block of the larger file while its reader is in
// a read of the file that waits, or while it waits for room, all of its
// blocks read ahead: the run ends once that read returns (or at once), with
// the steps of the writer alone stopped after the same block, and no thread
// is left.
TEST_F(ReadAheadStandinTest, AStopInALargerFilesBlocksEndsTheRunAndLeavesNoThread) {
  for (const bool inRead : {true, false}) {
    SCOPED_TRACE(inRead ? "the reader in a read that waits" : "the reader waiting for room");
    const int threadsBefore = standin::RunningThreadCount();
    standin::SetFileCallHook(LargeHook);
    FileList files;
    Add(&files, "vorne.txt", PatternText(1000, 1));
    Add(&files, "gross.bin", PatternText(60 * kDataBlockSize, 2));
    {
      std::lock_guard<std::mutex> lock(large.lock);
      large.writer = 0;  // set by the writer's thread below
      large.reads = large.readerReads = 0;
      large.changeAt = 0;
      large.gateShut = inRead;
    }
    Steps steps;
    steps.stopWhenFull = !inRead;
    std::atomic<bool> ended{false};
    CreationEnd end = CreationEnd::Written;
    std::thread writer([&] {
      {
        std::lock_guard<std::mutex> lock(large.lock);
        large.writer = GetCurrentThreadId();
      }
      end = Write(files, Telling(&steps, kMaxWorkers), nullptr);
      ended = true;
    });
    if (inRead) {
      EXPECT_TRUE(standin::WaitUntil(
          [] {
            std::lock_guard<std::mutex> lock(large.lock);
            return large.readerInGate;
          },
          "a reader in a read of gross.bin", 30000));
      steps.stop = true;
      {
        std::lock_guard<std::mutex> lock(large.lock);
        large.gateShut = false;
      }
      large.changed.notify_all();
    }
    EXPECT_TRUE(standin::WaitUntil([&] { return ended.load(); }, "the run's end after the stop", 30000));
    writer.join();
    standin::SetFileCallHook(nullptr);
    EXPECT_EQ(end, CreationEnd::Stopped);
    EXPECT_EQ(standin::RunningThreadCount(), threadsBefore) << "every reader has ended";
    // Stopped after a block of gross.bin: that block, the entry's end.
    ASSERT_GE(steps.lines.size(), 3u);
    EXPECT_EQ(steps.lines.back(), "stored");
    const std::string last = steps.lines[steps.lines.size() - 2];
    ASSERT_EQ(last.compare(0, 6, "block "), 0);

    // The writer alone, stopped after the same block.
    Steps alone;
    CreationSteps creation = Telling(&alone, 0);
    creation.afterBlock = [](void* context, uint32_t lastIndex) {
      Steps& steps = StepsOf(context);
      steps.lines.push_back("block " + std::to_string(lastIndex));
      steps.stop = steps.stop || steps.lines.back() == steps.storing;  // `storing` holds the block to stop after
      return steps.stop.load();
    };
    creation.storing = [](void* context, const char* path) {
      StepsOf(context).lines.push_back(std::string("storing ") + path);
    };
    alone.storing = last;
    EXPECT_EQ(Write(files, creation, nullptr), CreationEnd::Stopped);
    EXPECT_EQ(alone.lines, steps.lines);
  }
}

}  // namespace
