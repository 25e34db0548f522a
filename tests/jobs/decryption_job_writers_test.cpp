// The decryption job with writers behind its reader: what the user sees is
// what the reader alone shows. A small file held at its open holds every
// report after it, however many files later in the archive are written
// meanwhile; and a run with its writers (two on a machine of eight
// processors) ends with the same status, report, bars and files as one whose
// threads could not be made.
#include <random>

#include "archiving/worker_count.h"
#include "tests/jobs/decryption_desk.h"

namespace {

using namespace decryption_desk;

class DecryptionWritersTest : public DecryptionDesk {
 protected:
  void TearDown() override {
    standin::SetProcessorCount(0);
    standin::FailThreadCreations(0);
    DecryptionDesk::TearDown();
  }
};

TEST_F(DecryptionWritersTest, AFileHeldAtItsOpenHoldsTheReportsOfEveryLaterFile) {
  standin::SetProcessorCount(8);
  ASSERT_TRUE(MakeFolders("out"));
  HeldOutput* held = HoldOutput("out\\a.txt");
  StartDecrypting(
      Archive({File("a.txt", "eins"), File("b.txt", "zwei"), File("sub\\c.txt", "drei"), File("d.txt", "vierte Datei")},
              "geheim"),
      "geheim");
  // The other writers write the later files while the first one's open waits.
  ASSERT_TRUE(standin::WaitUntil(
      [this] {
        const Tree tree = TreeOf("out");
        return tree.count("b.txt") && tree.at("b.txt") == "zwei" && tree.count("sub\\c.txt") &&
               tree.at("sub\\c.txt") == "drei" && tree.count("d.txt") && tree.at("d.txt") == "vierte Datei";
      },
      "the files after the held one written"));
  EXPECT_EQ(Status(), "Es befinden sich 4 Dateien im Archiv");
  EXPECT_EQ(decryptionJob_.totalPos, 0) << "no entry reported before the first";
  Release(held);
  EXPECT_EQ(ReadToEnd(held), "eins");
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(decryptionJob_.totalPos, 4);
  EXPECT_EQ(decryptionJob_.fileMax, 12);
  EXPECT_EQ(decryptionJob_.filePos, 11);
}

struct Ending {
  std::string status;
  std::string report;
  int32_t totalPos, fileMax, filePos;
  Tree tree;
};

TEST_F(DecryptionWritersTest, WritersEndAsTheReaderAloneWithTheSameReport) {
  std::vector<reference::File> files;
  for (int i = 0; i < 8; ++i) files.push_back(File("liesmich.txt", "Fassung " + std::to_string(i)));
  for (int i = 0; i < 300; ++i) {
    const size_t size = i % 50 == 0 ? 150000 : 1 + (i * 37) % 3000;
    files.push_back(File("Ordner" + std::to_string(i % 7) + "\\f" + std::to_string(i),
                         SpreadPattern(size, 3, static_cast<unsigned>(i) + 1)));
  }
  files.push_back(File("..\\draussen.txt", "x"));
  files.push_back(File("x.txt", "wo ein Ordner ist"));
  files.push_back(File("Ordner1", "wo ein Ordner ist"));
  files.push_back(File("letzte.txt", "Ende"));
  const Bytes archive = Archive(files, "geheim");
  Ending endings[2];
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "no thread made" : "the job's writers");
    std::error_code ignored;
    std::filesystem::remove_all(HostPath("out"), ignored);
    ASSERT_TRUE(MakeFolders("out\\x.txt"));
    standin::SetProcessorCount(8);
    PutArchive(archive);
    TypeArchivePath(Path("archiv.kvn"));
    Start();
    // The worker runs (in the folder browser): the threads that fail now are the writers.
    if (run == 0) standin::FailThreadCreations(kMaxWorkers);
    ChooseFolder(Path("out"));
    TypeKey("geheim");
    endings[run].report = AnswerMessageBox().text;
    ASSERT_TRUE(WaitForWorkerEnd());
    standin::FailThreadCreations(0);
    endings[run] = {
        Status(),     endings[run].report, decryptionJob_.totalPos, decryptionJob_.fileMax, decryptionJob_.filePos,
        TreeOf("out")};
  }
  EXPECT_EQ(endings[0].status, "Fertig, übersprungene Dateien: 3 von 312");
  EXPECT_NE(endings[0].report.find("- \"liesmich.txt\" als \"liesmich (6).txt\"\n- und 2 weitere"), std::string::npos)
      << endings[0].report;
  EXPECT_EQ(endings[1].status, endings[0].status);
  EXPECT_EQ(endings[1].report, endings[0].report);
  EXPECT_EQ(endings[1].totalPos, endings[0].totalPos);
  EXPECT_EQ(endings[1].fileMax, endings[0].fileMax);
  EXPECT_EQ(endings[1].filePos, endings[0].filePos);
  EXPECT_EQ(endings[1].tree.size(), endings[0].tree.size());
  EXPECT_TRUE(endings[1].tree == endings[0].tree);
}

}  // namespace

namespace {

// Pause, resume and stop at random moments while writers work on many small
// files: every run ends (a pause holding writers never outlasts a stop or a
// resume), and whatever the moment, every entry that the bar counted lies on
// the disk whole (the large one up to filePos), and nothing else.
TEST_F(DecryptionWritersTest, RandomPausesAndStopsAmongWritersNeverHangAndTheDiskMatchesTheCount) {
  standin::SetProcessorCount(8);
  std::vector<reference::File> files;
  for (int i = 0; i < 400; ++i) {
    const Bytes data = i == 200 ? SpreadPattern(2 * 1024 * 1024, 9, 1) : SpreadPattern(1 + (i * 61) % 2000, 8, i + 1);
    files.push_back(File("Ordner" + std::to_string(i / 40) + "\\f" + std::to_string(i), data));
  }
  PutArchive(Archive(files, "geheim"));
  TypeArchivePath(Path("archiv.kvn"));
  std::mt19937 random(11);
  auto next = [&random](int range) { return static_cast<int>(random() % static_cast<unsigned>(range)); };
  for (int run = 0; run < 25 && !HasFatalFailure(); ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::error_code ignored;
    std::filesystem::remove_all(HostPath("out"), ignored);
    ASSERT_TRUE(MakeFolders("out"));
    Start();
    ChooseFolder(Path("out\\"));
    TypeKey("geheim");
    bool paused = false;
    for (int presses = next(4); presses > 0; --presses) {
      std::this_thread::sleep_for(std::chrono::microseconds(next(4000)));
      PressPause();
      paused = decryptionJob_.paused;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(next(4000)));
    if (next(2) == 0) {
      RequestStop(decryptionJob_);
    } else if (paused) {
      PressPause();
    }
    ASSERT_TRUE(WaitForWorkerEnd());
    Tree expected;
    for (int i = 0; i < decryptionJob_.totalPos; ++i) {
      std::string data = Text(files[static_cast<size_t>(i)].data);
      if (i == 200 && i == decryptionJob_.totalPos - 1) data.resize(static_cast<size_t>(decryptionJob_.filePos) + 1);
      expected[files[static_cast<size_t>(i)].storedName] = data;
    }
    Tree restored;
    for (const auto& item : TreeOf("out")) {
      if (item.first.back() != '\\') restored.insert(item);
    }
    EXPECT_EQ(restored.size(), expected.size());
    EXPECT_TRUE(restored == expected);
    if (Status() == "Fertig") {
      EXPECT_EQ(decryptionJob_.totalPos, 400);
    }
  }
}

}  // namespace
