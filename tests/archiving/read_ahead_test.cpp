// Reading ahead (archiving/read_ahead.h) as the creation's callers see it:
// with one reader or eight, the archive and every step told are those of the
// writer alone, and the archive is the one the independent writer writes.
#include "archiving/read_ahead.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archiving/archive_creation.h"
#include "kryvon_win32.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"
#include "tests/archiving/keyed_folder_desk.h"
#include "tests/support/test_folder.h"

namespace {

const char kKey[] = "Vorauslesen";

// Every step that WriteArchive tells, as one line each, in order.
struct Told {
  std::vector<std::string> lines;
};

Told& Of(void* context) { return *static_cast<Told*>(context); }

void Storing(void* context, const char* path) { Of(context).lines.push_back(std::string("storing ") + path); }
void StoringData(void* context, int32_t size) { Of(context).lines.push_back("data " + std::to_string(size)); }
bool AfterBlock(void* context, uint32_t lastIndex) {
  Of(context).lines.push_back("block " + std::to_string(lastIndex));
  return false;
}
void Stored(void* context) { Of(context).lines.push_back("stored"); }
bool Polled(void* context) {
  Of(context).lines.push_back("poll");
  return false;
}
void LeftOut(void* context, const char* path, LeftOutReason reason, int count) {
  Of(context).lines.push_back(std::string("left out ") + path + " " + std::to_string(static_cast<int>(reason)) + " " +
                              std::to_string(count));
}
void SameStoredName(void* context, const char* path, const char* storedName) {
  Of(context).lines.push_back(std::string("same name ") + path + " " + storedName);
}

// A run that holds its readers from the start until its end releases them.
struct Holding {
  std::mutex lock;
  std::condition_variable changed;
  bool released = false;
  int holds = 0;
};
Holding holding;

void HoldUntilReleased(void*) {
  std::unique_lock<std::mutex> lock(holding.lock);
  ++holding.holds;
  holding.changed.wait(lock, [] { return holding.released; });
}

void Release(void*) {
  {
    std::lock_guard<std::mutex> lock(holding.lock);
    holding.released = true;
  }
  holding.changed.notify_all();
}

CreationSteps Steps(Told* told, int readers) {
  CreationSteps steps;
  steps.context = told;
  steps.storing = Storing;
  steps.storingData = StoringData;
  steps.afterBlock = AfterBlock;
  steps.stored = Stored;
  steps.stopRequested = Polled;
  steps.leftOut = LeftOut;
  steps.sameStoredName = SameStoredName;
  steps.readers = readers;
  return steps;
}

class ReadAheadTest : public KeyedFolderDesk {
 protected:
  ReadAheadTest() : KeyedFolderDesk(kKey) {}

  std::string Path(const std::string& relative) const { return folder_.path + relative; }
  void Make(const std::string& relative, const std::string& contents) {
    ASSERT_TRUE(WriteTestFile(Path(relative), contents)) << relative;
    contents_[Path(relative)] = contents;
  }

  // Collects `selection` and writes it into `archive` with `readers`
  // readers (the previous file there passed over), the steps into `told`;
  // the archive's bytes. `vanish`: files deleted after the collecting.
  std::string Create(const std::vector<std::string>& selection, const std::string& archive, int readers, Told* told,
                     const std::vector<std::string>& vanish = {}, bool hold = false) {
    FileList chosen;
    for (const std::string& path : selection) EXPECT_NE(chosen.Append(path.c_str()), nullptr);
    CreationSteps steps = Steps(told, readers);
    if (hold) {
      steps.holdReaders = HoldUntilReleased;
      steps.releaseReaders = Release;
    }
    CreationCounts counts;
    FileList files;
    CollectFiles(chosen, &files, steps, &counts);
    for (const std::string& path : vanish) EXPECT_NE(DeleteFileA(path.c_str()), FALSE) << path;
    ArchiveTarget target;
    FILE* stream = OpenArchiveTarget(archive.c_str(), &target);
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return "";
    LeaveOutTemporaryArchive(&files, target);
    collected_.clear();
    files.Rewind();
    while (const FileListEntry* entry = files.Next()) collected_.push_back({entry->path, entry->storedName});
    const CreationEnd end =
        WriteArchive(stream, target.temporaryPath, target.temporary, files, key_, steps, &counts, &target.previous);
    EXPECT_EQ(end, CreationEnd::Written);
    const CreationOutcome outcome = EndCreation(stream, target, end, false, counts);
    EXPECT_TRUE(outcome == CreationOutcome::Placed || outcome == CreationOutcome::PlacedIncomplete);
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(archive, &bytes));
    // The previous file, for the next run.
    for (const std::string& path : vanish) Make(path.substr(folder_.path.size()), contents_[path]);
    return bytes;
  }

  // What the independent writer makes of the collected list: every file
  // that is there and not empty, but the previous archive at `archive`.
  std::string Expected(const std::string& archive, const std::vector<std::string>& vanished) const {
    std::vector<reference::File> files;
    for (const auto& [path, storedName] : collected_) {
      bool gone = path == archive;
      for (const std::string& v : vanished) gone = gone || v == path;
      const auto found = contents_.find(path);
      if (gone || found == contents_.end() || found->second.empty()) continue;
      files.push_back({storedName, AsBytes(found->second)});
    }
    return Text(reference::WriteArchive(files, static_cast<int32_t>(collected_.size()), kKey,
                                        reinterpret_cast<const char*>(kArchiveTypeTag)));
  }

  std::map<std::string, std::string> contents_;
  std::vector<std::pair<std::string, std::string>> collected_;
};

// A tree of every kind of file that the readers treat apart: empty, small,
// at the block's and the largest read ahead's bounds, larger, many small
// ones, one as large as the previous archive (asked which file it is), the
// previous archive itself, files stored under the same name, and two that
// vanish between the collecting and the writing.
TEST_F(ReadAheadTest, OneOrEightReadersWriteTheArchiveAndTellTheStepsOfTheWriterAlone) {
  ASSERT_TRUE(MakeTestSubfolder(Path("baum")));
  ASSERT_TRUE(MakeTestSubfolder(Path("baum\\tief")));
  ASSERT_TRUE(MakeTestSubfolder(Path("zwei")));
  const std::string previous = PatternText(5000, 1);
  Make("baum\\archiv.kvn", previous);
  Make("baum\\gleich gross.bin", PatternText(previous.size(), 2));
  Make("baum\\leer.txt", "");
  Make("baum\\ein.txt", "x");
  const size_t sizes[] = {kDataBlockSize - 1, kDataBlockSize, kDataBlockSize + 1, kLargestReadAhead,
                          kLargestReadAhead + 1, 3 * kLargestReadAhead + 17};
  for (size_t i = 0; i < sizeof(sizes) / sizeof(sizes[0]); ++i) {
    Make("baum\\grenze" + std::to_string(i) + ".bin", PatternText(sizes[i], 10 + static_cast<unsigned>(i)));
  }
  for (int i = 0; i < 300; ++i) Make("baum\\tief\\k" + std::to_string(i) + ".txt", PatternText(100 + i, 400 + i));
  Make("baum\\weg1.txt", PatternText(700, 3));
  Make("baum\\tief\\weg2.bin", PatternText(2 * kLargestReadAhead, 4));
  Make("zwei\\ein.txt", "y");
  const std::vector<std::string> selection = {Path("baum\\"), Path("zwei\\ein.txt"), Path("baum\\ein.txt")};
  const std::vector<std::string> vanish = {Path("baum\\weg1.txt"), Path("baum\\tief\\weg2.bin")};
  const std::string archive = Path("baum\\archiv.kvn");

  Told alone;
  const std::string written = Create(selection, archive, 0, &alone, vanish);
  EXPECT_TRUE(written == Expected(archive, vanish)) << "the writer alone";
  for (const int readers : {1, 8}) {
    SCOPED_TRACE(std::to_string(readers) + " reader(s)");
    Make("baum\\archiv.kvn", previous);
    Told ahead;
    EXPECT_TRUE(Create(selection, archive, readers, &ahead, vanish) == written) << "byte for byte";
    EXPECT_EQ(ahead.lines, alone.lines);
  }
  // The vanished file is told at its place: between the polls after the
  // entry before it and after its own.
  const std::string gone = "left out " + vanish[0] + " " + std::to_string(static_cast<int>(LeftOutReason::CannotOpen));
  size_t place = 0;
  while (place < collected_.size() && collected_[place].first != vanish[0]) ++place;
  ASSERT_LT(place, collected_.size());
  size_t polls = 0, at = 0;
  for (; at < alone.lines.size() && alone.lines[at].compare(0, gone.size(), gone) != 0; ++at) {
    if (alone.lines[at] == "poll") ++polls;
  }
  ASSERT_LT(at + 1, alone.lines.size());
  EXPECT_EQ(polls, place + 1) << "the header's poll, then one after each entry before it";
  EXPECT_EQ(alone.lines[at - 1], "poll");
  EXPECT_EQ(alone.lines[at + 1], "poll");
}

// Readers held from the start to the end (a job paused all along, as far
// as they can tell): the writer takes every file itself, and the run's end
// frees the readers where they wait.
TEST_F(ReadAheadTest, ReadersHeldThroughoutLeaveEveryFileToTheWriterAndEndWithTheRun) {
  ASSERT_TRUE(MakeTestSubfolder(Path("baum")));
  for (int i = 0; i < 50; ++i) Make("baum\\h" + std::to_string(i) + ".bin", PatternText(3000 * i + 1, 60 + i));
  Told alone, held;
  const std::string written = Create({Path("baum\\")}, Path("archiv.kvn"), 0, &alone);
  EXPECT_TRUE(written == Expected(Path("archiv.kvn"), {}));
  EXPECT_TRUE(Create({Path("baum\\")}, Path("archiv.kvn"), 8, &held, {}, true) == written);
  EXPECT_EQ(held.lines, alone.lines);
  std::lock_guard<std::mutex> lock(holding.lock);
  EXPECT_GE(holding.holds, 1) << "the readers were held";
}

}  // namespace
