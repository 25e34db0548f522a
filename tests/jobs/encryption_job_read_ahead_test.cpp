// The encryption job with its readers ahead of the writer: a pause holds
// every read (nothing is opened or read until Pause again or Stop, and a stop
// while paused ends the readers too), and the status texts are those of the
// writer alone. The stand-in's hook sees every open and read of the files,
// and on which thread.
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "archiving/archive_creation.h"
#include "archiving/worker_count.h"
#include "tests/jobs/encryption_desk.h"

namespace encryption_test {
namespace {

const char kKey[] = "Voraus-Key";
const char kCancelled[] = "Vorgang abgebrochen. Bereit.";
const char kPrefix[] = "lesen";

// The calls that the gate watches (`watches`: by default every open and
// read of the files named kPrefix...): those of threads other than the
// job's worker (its readers) are counted, and every watched call waits
// while the gate is shut.
bool PrefixedFiles(standin::FileCall, const char* name, bool) {
  return std::strncmp(name, kPrefix, sizeof(kPrefix) - 1) == 0;
}

struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool shut = false;
  DWORD worker = 0;
  int readerCalls = 0;
  bool (*watches)(standin::FileCall call, const char* name, bool byWorker) = PrefixedFiles;
};
Gate gate;

void Hook(standin::FileCall call, const char* name) {
  std::unique_lock<std::mutex> lock(gate.lock);
  const bool byWorker = GetCurrentThreadId() == gate.worker;
  if (!gate.watches(call, name, byWorker)) return;
  if (!byWorker) ++gate.readerCalls;
  gate.changed.notify_all();
  gate.changed.wait(lock, [] { return !gate.shut; });
}

int ReaderCalls() {
  std::lock_guard<std::mutex> lock(gate.lock);
  return gate.readerCalls;
}

void Shut(bool shut) {
  {
    std::lock_guard<std::mutex> lock(gate.lock);
    gate.shut = shut;
  }
  gate.changed.notify_all();
}

class EncryptionReadAheadTest : public EncryptionDesk {
 protected:
  void SetUp() override {
    EncryptionDesk::SetUp();
    standin::SetProcessorCount(kMaxWorkers);
    gate.readerCalls = 0;
    gate.worker = 0;
    gate.shut = false;
    gate.watches = PrefixedFiles;
    standin::SetFileCallHook(Hook);
  }
  void TearDown() override {
    Shut(false);
    standin::SetFileCallHook(nullptr);
    standin::SetProcessorCount(0);
    standin::FailThreadCreations(0);
    EncryptionDesk::TearDown();
  }
  // Files kPrefix0.txt ... in `folder`, and what the independent writer
  // makes of them, in the order of the folder's walk.
  Bytes MakeFiles(const std::string& folder, int count) {
    MakeFolder(folder);
    for (int i = 0; i < count; ++i) {
      MakeFile(folder + "\\" + kPrefix + std::to_string(i) + ".txt", PatternText(1000 + i, 7 + i));
    }
    FileList selection, files;
    selection.Append(Path(folder + "\\").c_str());
    CreationCounts counts;
    CollectFiles(selection, &files, CreationSteps(), &counts);
    std::vector<reference::File> stored;
    files.Rewind();
    while (const FileListEntry* entry = files.Next()) stored.push_back({entry->storedName, Contents(entry->path)});
    return reference::WriteArchive(stored, count, kKey, Tag());
  }
  // With `held` calls of the readers held in the shut gate: Pause, the gate
  // opened, and a short look (a reader let go would open and read on at
  // once) that sees no more calls; then Stop, or Pause again and the run's
  // end with the archive `expected`.
  void PauseAndLetGo(int held, bool stop, const Bytes& expected) {
    PressPause();
    Shut(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReaderCalls(), held) << "nothing opened or read during the pause";
    EXPECT_EQ(StatusOf(encryptionJob_), "Pausiert");
    if (stop) {
      RequestStop(encryptionJob_);
    } else {
      PressPause();
    }
    WaitForEnd();
    EXPECT_EQ(StatusOf(encryptionJob_), stop ? kCancelled : "Fertig");
    EXPECT_EQ(Exists(Path("archiv.kvn")), !stop);
    if (!stop) {
      EXPECT_TRUE(Contents(Path("archiv.kvn")) == expected);
    }
  }
  // Start, with the worker's thread known to the hook before it opens a file.
  void StartKnown() {
    Start();
    {
      std::lock_guard<std::mutex> lock(gate.lock);
      gate.worker = encryptionJob_.workerThreadId;
    }
    AnswerSaveDialog(Path("archiv.kvn"));
    AnswerKey(kKey);
  }
};

// Every reader has opened a file when the job is paused, and each open is
// held until then; once they are let go, no reader reads or opens anything
// while the job stays paused. Resumed, the run ends as the writer alone
// ends it; stopped while paused, it ends at once with its readers.
TEST_F(EncryptionReadAheadTest, APauseHoldsEveryReadAndAStopWhilePausedEndsTheReadersToo) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped while paused" : "resumed");
    const Bytes expected = MakeFiles(stop ? "gestoppt" : "fortgesetzt", 40);
    selection_.Clear();
    Select({Path(stop ? "gestoppt\\" : "fortgesetzt\\")});
    DeleteFileA(Path("archiv.kvn").c_str());
    gate.readerCalls = 0;
    Shut(true);
    const int threadsBefore = standin::RunningThreadCount();
    StartKnown();
    ASSERT_TRUE(standin::WaitUntil([] { return ReaderCalls() == kMaxWorkers; }, "every reader in an open", 30000));
    PauseAndLetGo(kMaxWorkers, stop, expected);
    EXPECT_EQ(standin::RunningThreadCount(), threadsBefore) << "no reader outlives its run";
  }
}

// The texts of a run with its readers and of one whose readers could not
// be made (the writer alone) fit the same sequence, and the archives agree.
TEST_F(EncryptionReadAheadTest, TheStatusTextsAreThoseOfTheWriterAlone) {
  MakeFolder("baum");
  for (int i = 0; i < 200; ++i) MakeFile("baum\\" + std::string(kPrefix) + std::to_string(i), PatternText(50 + i, i));
  MakeFile("gross.bin", PatternText(16 * 1024 * 1024, 1));
  MakeFile("klein.txt", "klein");
  Select({Path("baum\\"), Path("gross.bin"), Path("klein.txt")});
  FileList collected;
  CreationCounts counts;
  CollectFiles(selection_, &collected, CreationSteps(), &counts);
  std::vector<std::string> expected = {"Bereite Generierung der Dateiliste vor...",
                                       "Durchsuche \"" + Path("baum\\") + "\"...",
                                       "Füge \"" + Path("gross.bin") + "\" hinzu...",
                                       "Füge \"" + Path("klein.txt") + "\" hinzu...", "202 Datei(en) gefunden"};
  collected.Rewind();
  while (const FileListEntry* entry = collected.Next()) {
    expected.push_back("Verschlüssle \"" + std::string(entry->path) + "\"...");
  }
  expected.push_back("Fertig");
  const std::string large = "Verschlüssle \"" + Path("gross.bin") + "\"...";
  Bytes archives[2];
  for (const bool readers : {false, true}) {
    SCOPED_TRACE(readers ? "with readers" : "the writer alone");
    DeleteFileA(Path("archiv.kvn").c_str());
    gate.readerCalls = 0;
    Start();
    {
      std::lock_guard<std::mutex> lock(gate.lock);
      gate.worker = encryptionJob_.workerThreadId;
    }
    // The job's thread is made; the next ones would be its readers.
    if (!readers) standin::FailThreadCreations(kMaxWorkers);
    AnswerSaveDialog(Path("archiv.kvn"));
    Recorder recorder(encryptionJob_);
    AnswerKey(kKey);
    WaitForEnd();
    standin::FailThreadCreations(0);
    const std::vector<std::string> seen = recorder.StopTexts();
    EXPECT_TRUE(SeenInOrder(seen, expected, {"202 Datei(en) gefunden", large, "Fertig"}));
    EXPECT_EQ(ReaderCalls() > 0, readers) << "the readers ran, or none";
    archives[readers ? 1 : 0] = Contents(Path("archiv.kvn"));
  }
  EXPECT_TRUE(archives[0] == archives[1]);
}

// The reads of "gross.bin" by the reader of its blocks.
bool ReaderReadsOfTheLargeFile(standin::FileCall call, const char* name, bool byWorker) {
  return call == standin::FileCall::Read && !byWorker && std::strcmp(name, "gross.bin") == 0;
}

// A reader reads the blocks of a larger file ahead of the writer: paused
// while that reader is in a read, the job reads nothing more of the file
// (the read in progress ends, the writer stores that block and waits);
// resumed, the archive is the writer alone's; stopped while paused, the run
// ends with its readers.
TEST_F(EncryptionReadAheadTest, APauseInALargerFilesBlocksHoldsTheReadsOfItsReader) {
  gate.watches = ReaderReadsOfTheLargeFile;
  MakeFile("vorne.txt", PatternText(3000, 1));
  const std::string largeContents = PatternText(8 * 1024 * 1024 + 333, 2);
  MakeFile("gross.bin", largeContents);
  const Bytes expected = reference::WriteArchive(
      {{"vorne.txt", AsBytes(PatternText(3000, 1))}, {"gross.bin", AsBytes(largeContents)}}, 2, kKey, Tag());
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped while paused" : "resumed");
    selection_.Clear();
    Select({Path("vorne.txt"), Path("gross.bin")});
    DeleteFileA(Path("archiv.kvn").c_str());
    gate.readerCalls = 0;
    Shut(true);
    const int threadsBefore = standin::RunningThreadCount();
    StartKnown();
    ASSERT_TRUE(standin::WaitUntil([] { return ReaderCalls() == 1; }, "a reader in a read of gross.bin", 30000));
    PauseAndLetGo(1, stop, expected);
    if (!stop) EXPECT_GT(ReaderCalls(), 1) << "the reader read on after the resume";
    EXPECT_EQ(standin::RunningThreadCount(), threadsBefore) << "no reader outlives its run";
  }
}

}  // namespace
}  // namespace encryption_test
