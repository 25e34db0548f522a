// Restoring with writers behind the reader: the reader alone (no writers) is
// the reference. With one writer and with eight, every archive must give the
// same files and the same callbacks, in the same order with the same values,
// every one of them on the reader's thread; a stop keeps what was handed
// over and reports exactly what is on the disk; a pause holds every writer;
// and no writer outlives its run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_format.h"
#include "archiving/archive_restoration.h"
#include "archiving/block_streams.h"
#include "kryvon_win32.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/archiving/restore_desk.h"
#include "tests/support/test_folder.h"

namespace {

using namespace restore_desk;

std::string Data(size_t size, unsigned seed) {
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return data;
}

// Every callback as a line of text, in order; the stop answers after
// `stopAfterAsks` questions (-1: never). Lines are added under a lock, so a
// test may look at them while the run goes on.
struct Log {
  std::mutex lock;
  std::vector<std::string> calls;
  int stopAfterAsks = -1;
  int asks = 0;
  std::thread::id reader;
  bool elsewhere = false;  // a callback came from another thread than the reader's

  void Add(const std::string& call) {
    std::lock_guard<std::mutex> held(lock);
    if (std::this_thread::get_id() != reader) elsewhere = true;
    calls.push_back(call);
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> held(lock);
    return calls;
  }
};

Log& Of(void* context) { return *static_cast<Log*>(context); }
void Counted(void* context) { Of(context).Add("counted"); }
void Begun(void* context, const EntryBegun& entry) {
  Of(context).Add("begun " + std::string(entry.storedName) + " " + std::to_string(entry.size) + " fate " +
                  std::to_string(static_cast<int>(entry.fate)) + " at " + entry.placedName +
                  (entry.renamed ? " renamed" : ""));
}
void Advanced(void* context, int32_t lastIndex) { Of(context).Add("advanced " + std::to_string(lastIndex)); }
bool StopAsked(void* context) {
  Log& log = Of(context);
  const bool stop = log.stopAfterAsks >= 0 && log.asks++ >= log.stopAfterAsks;
  log.Add(stop ? "stop? yes" : "stop? no");
  return stop;
}
void Ended(void* context, const EntryEnded& entry) {
  Of(context).Add("ended " + std::string(entry.storedName) + (entry.writeFailed ? " writeFailed" : "") +
                  (entry.archiveEnded ? " archiveEnded" : "") + (entry.stopped ? " stopped" : ""));
}

// Holds the writers (every caller but the reader) while `holding` is set.
struct Hold {
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false;
  int held = 0;  // writers waiting in the hook now
  std::thread::id reader;
};
Hold* theHold = nullptr;

void WaitWhileHeld(void*) {
  Hold* hold = theHold;
  if (hold == nullptr || std::this_thread::get_id() == hold->reader) return;
  std::unique_lock<std::mutex> held(hold->lock);
  ++hold->held;
  hold->changed.notify_all();
  hold->changed.wait(held, [hold] { return !hold->holding; });
  --hold->held;
}

std::string Outcome(const RestoreResult& result) {
  const PassedOverCounts& p = result.passedOver;
  return "end " + std::to_string(static_cast<int>(result.end)) + " present " + std::to_string(result.present) +
         " renamed " + std::to_string(result.renamed) + " passed " + std::to_string(p.outside) + "/" +
         std::to_string(p.tooLong) + "/" + std::to_string(p.notCreatable) + "/" + std::to_string(p.isArchive) + "/" +
         std::to_string(p.writeFailed);
}

typedef std::map<std::string, std::string> Tree;  // below out\: contents; folders end in '\'

class RestoringBehindTest : public RestoreDesk {
 protected:

  // An empty output folder with `before` in it.
  void Empty(const Tree& before) {
    RemoveTestFolder(folder_);
    SetUp();
    for (const auto& item : before) {
      if (item.first.back() == '\\') {
        ASSERT_TRUE(MakeTestSubfolder(out_ + item.first));
      } else {
        ASSERT_TRUE(WriteTestFile(out_ + item.first, item.second));
      }
    }
  }

  // Restores `archive` on this thread with `writers`.
  RestoreResult Run(const std::string& archive, int writers, Log* log, bool hooked = false) {
    RestoreResult result;
    result.end = RestoreEnd::FirstEntryUnreachable;
    const std::string path = folder_.path + "a.kvn";
    if (!WriteTestFile(path, archive)) return result;
    FILE* stream = fopen(path.c_str(), "rb");
    if (stream == nullptr) return result;
    UnbufferStream(stream);
    ArchiveHeader header;
    log->reader = std::this_thread::get_id();
    if (ReadCheckedHeader(stream, key_, &header)) {
      const RestoreCallbacks callbacks = {
          log, Counted, Begun, Advanced, StopAsked, Ended, hooked ? WaitWhileHeld : nullptr};
      result = RestoreArchive(stream, header, key_, out_.c_str(), false, block_.data(), callbacks, writers);
    }
    std::fclose(stream);
    return result;
  }

  Tree TreeBelow(const std::string& below = "") {
    Tree tree;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((out_ + below + "*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return tree;
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        tree[below + name + "\\"] = "";
        for (const auto& inner : TreeBelow(below + name + "\\")) tree.insert(inner);
      } else {
        std::string contents;
        ReadTestFile(out_ + below + name, &contents);
        tree[below + name] = contents;
      }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return tree;
  }
};

struct Case {
  const char* title;
  std::string archive;
  Tree before;
};

std::vector<Case> Cases() {
  std::vector<reference::File> tree;
  // Folders in runs, then met again after others, nested ones, and sizes
  // on both sides of a buffer (one data block) and of half of one.
  for (int i = 0; i < 600; ++i) {
    const int folder = i / 50 % 2 == 0 ? i / 50 : (i * 7) % 9;
    std::string name = "Ordner" + std::to_string(folder) + "\\";
    if (i % 5 == 0) name += "Tiefer\\Noch tiefer\\";
    const size_t sizes[] = {1, 100, 4096, kDataBlockSize / 2, kDataBlockSize, kDataBlockSize + 1, 200000};
    const size_t size = i % 23 == 0 ? sizes[i / 23 % 7] : 1 + (i * 131) % 5000;
    tree.push_back(File(name + "d" + std::to_string(i) + ".bin", Data(size, static_cast<unsigned>(i))));
  }
  tree.push_back(File("Ordner0\\Tiefer", "eine Datei, wo schon ein Ordner ist"));
  const std::string names =
      Archive({File("sub\\a.txt", "eins"), File("sub\\deeper\\b.bin", "zwei"), File("c.txt", "drei")});
  return {
      {"a tree of 600 files with folders met again", Archive(tree), {}},
      {"the same name three times, names that differ in letter case, free names past those taken",
       Archive({File("liesmich.txt", "erste"), File("liesmich.txt", "zweite"), File("Datei.TXT", "gross"),
                File("datei.txt", "klein"), File("DATEI.txt", "noch eine"), File("a (2).txt", "3"), File("a.txt", "1"),
                File("a.txt", "2"), File("b (2)\\x", "4"), File("b", "5"), File("b", "6"), File("c.txt", "7"),
                File("c.txt", "8"), File("liesmich.txt", "dritte")}),
       {{"c (2).txt", "schon da"}}},
      {"a file where a folder should be, and a folder where a file should be",
       Archive({File("a", "datei"), File("a\\b", "drunter"), File("a\\c", "auch"), File("x\\y", "im Ordner"),
                File("x", "wo ein Ordner ist"), File("A\\d", "gross"), File("vorher", "wo ein Ordner war"),
                File("vorher\\e", "hinein"), File("c", "c")}),
       {{"vorher\\", ""}}},
      {"hostile names",
       Archive({File("..\\x", "x"), File("C:\\x", "y"), File("a\\..\\..\\x", "z"), File("\\wurzel", "w"),
                File("a\\.\\b", "punkt"), File("ende. ", "leer"), File("a\\..\\a\\b", "wieder"),
                File(std::string(255, 'n') + ".txt", "lang"), File("ok.txt", "ok"), File("..\\a.kvn", "das Archiv?")}),
       {}},
      {"absent entries", Archive({File("a.txt", "eins"), File("leer", ""), File("b.txt", "zwei")}, 6), {}},
      {"data cut off in a small file", names.substr(0, 16 + 264 + 4 + 264 + 2), {}},
      {"data cut off in a file where a folder is",
       Archive({File("f\\g", "f ist ein Ordner"), File("f", "abgeschnitten")}).substr(0, 16 + 2 * 264 + 16 + 5),
       {}},
      {"cut off in a header", names.substr(0, 16 + 264 + 4 + 100), {}},
      {"a damaged name", Archive({File("a.txt", "eins"), File(std::string(260, 'd'), "x"), File("b.txt", "b")}), {}},
  };
}

TEST_F(RestoringBehindTest, WritersGiveTheSameFilesAndReportsAsTheReaderAlone) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.title);
    Empty(c.before);
    Log alone;
    const std::string reference = Outcome(Run(c.archive, 0, &alone));
    const Tree written = TreeBelow();
    for (const int writers : {1, 8}) {
      SCOPED_TRACE(std::to_string(writers) + " writers");
      Empty(c.before);
      Log behind;
      EXPECT_EQ(Outcome(Run(c.archive, writers, &behind)), reference);
      EXPECT_EQ(behind.calls, alone.calls);
      EXPECT_FALSE(behind.elsewhere) << "a callback from a writer's thread";
      EXPECT_TRUE(TreeBelow() == written);
    }
  }
}

// A stop answered anywhere: the calls up to the run's end without writers
// come first and alike; after them only the entries handed over before the
// stop are reported, whole and without another question; what is reported
// restored is what lies on the disk, each file whole.
TEST_F(RestoringBehindTest, AStopKeepsTheFilesHandedOverAndReportsExactlyThose) {
  std::vector<reference::File> files;
  for (int i = 0; i < 60; ++i) {
    const size_t size = i == 30 ? 3 * kDataBlockSize + 5 : 1 + (i * 977) % 9000;
    files.push_back(File("Teil" + std::to_string(i % 3) + "\\f" + std::to_string(i), Data(size, i + 1u)));
  }
  const std::string archive = Archive(files);
  for (const int stopAfter : {0, 1, 2, 5, 20, 59, 60, 61, 62, 63, 64, 100, 119, 200}) {
    Empty({});
    Log alone;
    alone.stopAfterAsks = stopAfter;
    const RestoreResult reference = Run(archive, 0, &alone);
    for (const int writers : {1, 8}) {
      SCOPED_TRACE("stop after " + std::to_string(stopAfter) + " questions, " + std::to_string(writers) + " writers");
      Empty({});
      Log behind;
      behind.stopAfterAsks = stopAfter;
      const RestoreResult result = Run(archive, writers, &behind);
      EXPECT_EQ(result.end, reference.end);
      ASSERT_GE(behind.calls.size(), alone.calls.size());
      EXPECT_TRUE(std::equal(alone.calls.begin(), alone.calls.end(), behind.calls.begin()));
      Tree reported;
      int counted = 0;
      for (size_t i = alone.calls.size(); i < behind.calls.size(); ++i) {
        EXPECT_EQ(behind.calls[i].rfind("stop?", 0), std::string::npos) << "asked again after the stop";
      }
      for (const std::string& call : behind.calls) {
        counted += call == "counted";
        const size_t at = call.find(" at ");
        if (call.rfind("begun ", 0) == 0 && at != std::string::npos && at + 4 < call.size()) {
          const std::string placed = call.substr(at + 4);
          for (const reference::File& file : files) {
            if (file.storedName == placed) reported[placed] = std::string(file.data.begin(), file.data.end());
          }
        }
      }
      EXPECT_EQ(result.present, counted);
      Tree onDisk;
      for (const auto& item : TreeBelow()) {
        if (item.first.back() != '\\') onDisk.insert(item);
      }
      // The large file is the one a stop in its data leaves short.
      const std::string large = files[30].storedName;
      if (onDisk.count(large) != 0 && reported.count(large) != 0) onDisk[large] = reported[large] = "";
      EXPECT_TRUE(onDisk == reported) << onDisk.size() << " files on the disk, " << reported.size() << " reported";
    }
  }
}

// The writers wait in the pause hook before they create a file: held there,
// every writer has an order and nothing is created or reported, however long
// it lasts; let go, the run ends as it would have.
TEST_F(RestoringBehindTest, APauseHoldsEveryWriterBeforeItCreatesAFile) {
  std::vector<reference::File> files;
  for (int i = 0; i < 30; ++i) files.push_back(File("f" + std::to_string(i), Data(100 + i, i + 7u)));
  const std::string archive = Archive(files);
  Log alone;
  const std::string reference = Outcome(Run(archive, 0, &alone));
  for (const int writers : {1, 8}) {
    SCOPED_TRACE(std::to_string(writers) + " writers");
    Empty({});
    Hold hold;
    hold.holding = true;
    theHold = &hold;
    Log behind;
    RestoreResult result;
    std::thread reader([&] {
      {
        std::lock_guard<std::mutex> held(hold.lock);
        hold.reader = std::this_thread::get_id();
      }
      result = Run(archive, writers, &behind, true);
    });
    {
      std::unique_lock<std::mutex> held(hold.lock);
      EXPECT_TRUE(hold.changed.wait_for(held, std::chrono::seconds(60), [&] { return hold.held == writers; }))
          << hold.held << " of " << writers << " writers held";
    }
    EXPECT_TRUE(TreeBelow().empty()) << TreeBelow().begin()->first << " made during the pause";
    for (const std::string& call : behind.Calls()) EXPECT_EQ(call.rfind("begun", 0), std::string::npos) << call;
    {
      std::lock_guard<std::mutex> held(hold.lock);
      hold.holding = false;
    }
    hold.changed.notify_all();
    reader.join();
    theHold = nullptr;
    EXPECT_EQ(Outcome(result), reference);
    EXPECT_EQ(behind.calls, alone.calls);
    EXPECT_EQ(TreeBelow().size(), files.size());
  }
}

// A write that fails (a full disk) is reported at its entry, as without
// writers; the files after it are written.
TEST_F(RestoringBehindTest, AFailedWriteIsReportedInItsPlace) {
  const std::string archive =
      Archive({File("a", "eins"), File("voll", "passt nicht"), File("b", "zwei"),
               File("c", Data(kDataBlockSize + 9, 3)), File("auch-voll", Data(3000, 4)), File("d", "vier")});
  Log alone;
  std::string reference;
  for (const int writers : {0, 1, 8}) {
    SCOPED_TRACE(std::to_string(writers) + " writers");
    Empty({});
    if (!MakeFullDeviceName(folder_, "out\\voll") || !MakeFullDeviceName(folder_, "out\\auch-voll")) {
      GTEST_SKIP() << "this system has no device that refuses every byte";
    }
    Log log;
    const RestoreResult result = Run(archive, writers, &log);
    EXPECT_EQ(result.passedOver.writeFailed, 2);
    if (writers == 0) {
      alone.calls = log.calls;
      reference = Outcome(result);
      continue;
    }
    EXPECT_EQ(Outcome(result), reference);
    EXPECT_EQ(log.calls, alone.calls);
    std::string contents;
    EXPECT_TRUE(ReadTestFile(out_ + "d", &contents) && contents == "vier");
  }
}

// No writer outlives its run, however it ends: done, stopped, by damage.
TEST_F(RestoringBehindTest, NoWriterOutlivesItsRun) {
  const int before = RunningProgramThreads();
  if (before < 0) GTEST_SKIP() << "this build cannot count the program's threads";
  std::vector<reference::File> files;
  for (int i = 0; i < 40; ++i) files.push_back(File("f" + std::to_string(i), Data(500, i + 1u)));
  const std::string archive = Archive(files);
  const struct {
    const char* title;
    std::string archive;
    int stopAfter;
  } cases[] = {
      {"done", archive, -1},
      {"stopped at the first question", archive, 0},
      {"stopped in the middle", archive, 17},
      {"cut off in a header", archive.substr(0, archive.size() - 600), -1},
  };
  for (const auto& c : cases) {
    for (const int writers : {1, 8}) {
      SCOPED_TRACE(std::string(c.title) + ", " + std::to_string(writers) + " writers");
      Empty({});
      Log log;
      log.stopAfterAsks = c.stopAfter;
      Run(c.archive, writers, &log);
      EXPECT_EQ(RunningProgramThreads(), before);
    }
  }
}

// When the system gives fewer writers than asked for, or none, the run goes
// on with those it got, or with the reader alone, and ends alike.
TEST_F(RestoringBehindTest, FewerWritersThanAskedForOrNoneEndAlike) {
  std::vector<reference::File> files;
  for (int i = 0; i < 50; ++i) files.push_back(File("o\\f" + std::to_string(i % 45), Data(300 + i, i + 2u)));
  const std::string archive = Archive(files);
  Log alone;
  const std::string reference = Outcome(Run(archive, 0, &alone));
  const Tree written = TreeBelow();
  for (const int failing : {8, 7, 3}) {
    SCOPED_TRACE(std::to_string(failing) + " of 8 threads not made");
    Empty({});
    if (!FailNextThreadCreations(failing)) GTEST_SKIP() << "this build cannot make thread creations fail";
    Log log;
    EXPECT_EQ(Outcome(Run(archive, 8, &log)), reference);
    FailNextThreadCreations(0);
    EXPECT_EQ(log.calls, alone.calls);
    EXPECT_TRUE(TreeBelow() == written);
  }
}

}  // namespace
