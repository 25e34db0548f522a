// Stop and pause of the decryption job while it works: during a large file
// (held at a named pipe, so the test knows where the worker stands), at the
// prompts, and at random moments, with the status read whole all along.
#include <atomic>
#include <random>
#include <set>

#include "archiving/entry_reading.h"
#include "tests/jobs/decryption_desk.h"

namespace {

using namespace decryption_desk;
using std::chrono::milliseconds;

const char kCancelled[] = "Vorgang abgebrochen. Bereit.";

class DecryptionControlTest : public DecryptionDesk {
 protected:
  // Reads until at least `count` bytes have come.
  std::string ReadAtLeast(HeldOutput* held, size_t count) {
    std::string got;
    standin::WaitUntil(
        [&] {
          got += ReadAvailable(held, count - got.size());
          return got.size() >= count;
        },
        "enough bytes from the held output");
    return got;
  }
  // What comes within `ms` while the worker should be standing still.
  std::string ReadFor(HeldOutput* held, int ms) {
    std::string got;
    const auto until = std::chrono::steady_clock::now() + milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      got += ReadAvailable(held);
      std::this_thread::sleep_for(milliseconds(1));
    }
    return got;
  }
  // Bytes that can come after the worker was told to pause or stop: what
  // the pipe holds, and the rest of the block it is writing.
  size_t OneBlockAndThePipe(const HeldOutput* held) { return held->capacity + kDataBlockSize; }
  std::string PauseButton() { return standin::TextOf(standin::Control(main_, IDC_DEC_PAUSE)); }

  const Bytes big_ = SpreadPattern(4 * 1024 * 1024, 21, 1);
};

TEST_F(DecryptionControlTest, AStopDuringALargeFileKeepsTheBytesWrittenAndGoesNoFurther) {
  ASSERT_TRUE(MakeFolders("out"));
  HeldOutput* held = HoldOutput("out\\big.bin");
  StartDecrypting(Archive({File("a.txt", "eins"), File("big.bin", big_), File("c.txt", "drei")}, "geheim"), "geheim");
  Release(held);
  ASSERT_TRUE(standin::WaitUntil([this] { return Status() == "Entschlüssle \"big.bin\"..."; }, "the large file begun"));
  std::string got = ReadAtLeast(held, 300 * 1024);
  RequestStop(decryptionJob_);
  const std::string afterStop = ReadToEnd(held);
  got += afterStop;
  ASSERT_TRUE(WaitForWorkerEnd());

  EXPECT_EQ(Status(), kCancelled);
  EXPECT_LT(got.size(), big_.size()) << "the file stays shorter";
  EXPECT_EQ(static_cast<int64_t>(got.size()), decryptionJob_.filePos + 1) << "filePos: the last byte written";
  EXPECT_LE(afterStop.size(), OneBlockAndThePipe(held) + 4096) << "a stop is answered within one block";
  EXPECT_TRUE(got == Text(big_).substr(0, got.size()));
  const Tree out = TreeOf("out");
  EXPECT_EQ(out.at("a.txt"), "eins");
  EXPECT_EQ(out.count("c.txt"), 0u) << "no entry after the stop";
}

// On disk: the file stays with the bytes written, closed as filePos says.
TEST_F(DecryptionControlTest, AStoppedFileStaysOnDiskAsFarAsItWasWritten) {
  const Bytes large = SpreadPattern(8 * 1024 * 1024, 22, 1);
  StartDecrypting(Archive({File("large.bin", large)}, "geheim"), "geheim");
  // The record outlives each run, so filePos may still hold an earlier run's
  // value: the status tells that this run's file is open.
  ASSERT_TRUE(standin::WaitUntil([this] { return Status() == "Entschlüssle \"large.bin\"..." || Status() == "Fertig"; },
                                 "the large file begun"));
  RequestStop(decryptionJob_);
  ASSERT_TRUE(WaitForWorkerEnd());
  std::string restored;
  ASSERT_TRUE(ReadTestFile(Path("out\\large.bin"), &restored));
  EXPECT_EQ(static_cast<int64_t>(restored.size()), decryptionJob_.filePos + 1);
  EXPECT_TRUE(restored == Text(large).substr(0, restored.size()));
  // A file cut short was stopped. A whole one may have been written before
  // the stop came: then the stop lands at the poll after the entry
  // (cancelled) or after the run's end (finished), and either is right.
  if (restored.size() < large.size()) {
    EXPECT_EQ(Status(), kCancelled);
  } else {
    EXPECT_TRUE(Status() == kCancelled || Status() == "Fertig") << Status();
  }
}

TEST_F(DecryptionControlTest, PauseHoldsTheDataWithinOneBlockAndResumeGoesOnWhereItStood) {
  ASSERT_TRUE(MakeFolders("out"));
  HeldOutput* held = HoldOutput("out\\big.bin");
  HeldOutput* next = HoldOutput("out\\next.txt");
  const Bytes nextData = SpreadPattern(200 * 1024, 24, 1);  // more than the pipe holds: its text stays
  StartDecrypting(Archive({File("big.bin", big_), File("next.txt", nextData)}, "geheim"), "geheim");
  Release(held);
  ASSERT_TRUE(standin::WaitUntil([this] { return Status() == "Entschlüssle \"big.bin\"..."; }, "the large file begun"));
  std::string got = ReadAtLeast(held, 300 * 1024);

  PressPause();
  EXPECT_EQ(Status(), "Pausiert");
  EXPECT_EQ(PauseButton(), "Forts.");
  const std::string untilHeld = ReadFor(held, 100);
  got += untilHeld;
  EXPECT_LE(untilHeld.size(), OneBlockAndThePipe(held) + 4096) << "a pause takes effect within one block";
  const int32_t stood = decryptionJob_.filePos;
  EXPECT_EQ(ReadFor(held, 150), "") << "no byte while paused";
  EXPECT_EQ(decryptionJob_.filePos, stood) << "the bar stands still while paused";
  EXPECT_EQ(static_cast<int64_t>(got.size()), stood + 1);
  EXPECT_EQ(Status(), "Pausiert");

  PressPause();
  EXPECT_EQ(PauseButton(), "Pause");
  got += ReadToEnd(held);
  EXPECT_TRUE(got == Text(big_)) << "every byte once, in order, across the pause";
  // The next file is held at its open: "Setze fort..." stays until the
  // worker writes its next text.
  ASSERT_TRUE(standin::WaitUntil([this] { return decryptionJob_.totalPos == 2; }, "the next entry begun"));
  EXPECT_EQ(Status(), "Setze fort...");
  Release(next);
  ASSERT_TRUE(
      standin::WaitUntil([this] { return Status() == "Entschlüssle \"next.txt\"..."; }, "the next file's text"));
  EXPECT_TRUE(ReadToEnd(next) == Text(nextData));
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig");
}

TEST_F(DecryptionControlTest, AStopWhilePausedWakesTheWorkerWhichStops) {
  ASSERT_TRUE(MakeFolders("out"));
  HeldOutput* held = HoldOutput("out\\big.bin");
  StartDecrypting(Archive({File("big.bin", big_), File("c.txt", "drei")}, "geheim"), "geheim");
  Release(held);
  ASSERT_TRUE(standin::WaitUntil([this] { return Status() == "Entschlüssle \"big.bin\"..."; }, "the large file begun"));
  std::string got = ReadAtLeast(held, 300 * 1024);
  PressPause();
  got += ReadFor(held, 50);
  RequestStop(decryptionJob_);
  got += ReadToEnd(held);
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), kCancelled) << "the stop text replaces \"Pausiert\"";
  EXPECT_TRUE(decryptionJob_.paused) << "paused stays until the next start";
  EXPECT_EQ(PauseButton(), "Forts.");
  EXPECT_LT(got.size(), big_.size());
  EXPECT_EQ(static_cast<int64_t>(got.size()), decryptionJob_.filePos + 1);
  EXPECT_EQ(TreeOf("out").count("c.txt"), 0u);
}

// The browser has no owner, so Pause can be pressed while it is open; the
// worker then waits right after it, before it opens the archive.
TEST_F(DecryptionControlTest, APauseWhileTheFolderBrowserIsOpenHoldsTheWorkerAfterIt) {
  PutArchive(Archive({File("a.txt", "eins")}, "geheim"));
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  HWND browser = WaitForBrowser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(standin::IsEnabledNow(main_)) << "no owner: the main window takes the press";
  PressPause();
  ASSERT_TRUE(standin::AnswerFolderBrowser(browser, Path("out\\")));
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_ONCE)), nullptr) << "held after the browser";
  EXPECT_EQ(Status(), "Pausiert");
  PressPause();
  TypeKey("geheim");
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(TreeOf("out").at("a.txt"), "eins");
}

TEST_F(DecryptionControlTest, APauseSetWhileTheKeyDialogIsOpenHoldsTheWorkerAfterIt) {
  PutArchive(Archive({File("a.txt", "eins")}, "geheim", 7));
  ASSERT_TRUE(MakeFolders("out"));
  decryptionJob_.totalMax = -5;  // the header's count replaces it once the worker goes on
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder(Path("out\\"));
  ASSERT_NE(WaitForKeyDialog(), nullptr);
  PressPause();
  TypeKey("geheim");
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(decryptionJob_.totalMax, -5) << "held after the key dialog";
  EXPECT_EQ(Status(), "Pausiert");
  EXPECT_TRUE(TreeOf("out").empty());
  PressPause();
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), "Fertig");
  EXPECT_EQ(decryptionJob_.totalMax, 7);
}

// Held right after the dialog, before the header: even the wrong-Key
// message waits for the resume.
TEST_F(DecryptionControlTest, APauseSetWhileTheKeyDialogIsOpenHoldsTheKeyCheckToo) {
  PutArchive(Archive({File("a.txt", "eins")}, "geheim"));
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  ChooseFolder(Path("out\\"));
  ASSERT_NE(WaitForKeyDialog(), nullptr);
  PressPause();
  TypeKey("falsch");
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::MessageBox)), nullptr)
      << "held after the key dialog";
  PressPause();
  const standin::MessageBoxContents box = AnswerMessageBox();
  EXPECT_EQ(box.caption, "Fehler");
  ASSERT_TRUE(WaitForWorkerEnd());
}

// A stop before the header is seen only after it: the prompts still come,
// the count is shown, and nothing is restored.
TEST_F(DecryptionControlTest, AStopDuringThePromptsTakesEffectAfterTheHeader) {
  PutArchive(Archive({File("a.txt", "eins"), File("b.txt", "zwei")}, "geheim"));
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("archiv.kvn"));
  Start();
  HWND browser = WaitForBrowser();
  ASSERT_NE(browser, nullptr);
  RequestStop(decryptionJob_);
  EXPECT_TRUE(IsIdle(decryptionJob_));
  ASSERT_TRUE(standin::AnswerFolderBrowser(browser, Path("out\\")));
  TypeKey("geheim");
  ASSERT_TRUE(WaitForWorkerEnd());
  EXPECT_EQ(Status(), kCancelled);
  EXPECT_EQ(decryptionJob_.totalMax, 2) << "the header was read";
  EXPECT_EQ(decryptionJob_.totalPos, 0);
  EXPECT_TRUE(TreeOf("out").empty());
}

// Pause, resume and stop at random moments, run after run: every run ends,
// every text the tick reads is whole, and a stopped file holds exactly the
// bytes that filePos reports.
TEST_F(DecryptionControlTest, RandomPausesAndStopsNeverHangOrTearTheStatus) {
  const Bytes large = SpreadPattern(4 * 1024 * 1024, 23, 1);
  PutArchive(Archive({File("large.bin", large), File("small.txt", "klein")}, "geheim"));
  ASSERT_TRUE(MakeFolders("out"));
  TypeArchivePath(Path("archiv.kvn"));

  const std::set<std::string> allowed = {Status(),
                                         "Pausiert",
                                         "Setze fort...",
                                         "Es befinden sich 2 Dateien im Archiv",
                                         "Entschlüssle \"large.bin\"...",
                                         "Entschlüssle \"small.txt\"...",
                                         "Fertig",
                                         kCancelled};
  std::atomic<bool> reading{true};
  std::atomic<int> torn{0};
  std::string tornText;
  std::thread tick([&] {
    while (reading) {
      const std::string text = Status();
      if (!allowed.count(text) && torn++ == 0) tornText = text;
    }
  });
  // Ends the reader on every way out, a failed assertion's too.
  struct EndReading {
    std::atomic<bool>& reading;
    std::thread& tick;
    ~EndReading() {
      reading = false;
      if (tick.joinable()) tick.join();
    }
  } endReading{reading, tick};

  std::mt19937 random(7);
  auto next = [&random](int range) { return static_cast<int>(random() % static_cast<unsigned>(range)); };
  for (int run = 0; run < 40 && !HasFatalFailure(); ++run) {
    Start();
    ChooseFolder(Path("out\\"));
    TypeKey("geheim");
    bool paused = false;
    for (int presses = next(4); presses > 0; --presses) {
      std::this_thread::sleep_for(std::chrono::microseconds(next(3000)));
      PressPause();
      paused = decryptionJob_.paused;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(next(3000)));
    if (next(2) == 0) {
      RequestStop(decryptionJob_);
    } else if (paused) {
      PressPause();
    }
    ASSERT_TRUE(WaitForWorkerEnd()) << "run " << run;
    const std::string end = Status();
    // A Pause pressed in the instant between the worker's last text and its
    // end does not stand: the end puts the last text back.
    ASSERT_TRUE(end == "Fertig" || end == kCancelled) << "run " << run << ": " << end;
    std::string restored;
    if (decryptionJob_.fileMax == static_cast<int32_t>(large.size()) &&
        ReadTestFile(Path("out\\large.bin"), &restored)) {
      EXPECT_EQ(static_cast<int64_t>(restored.size()), decryptionJob_.filePos + 1) << "run " << run;
    }
    if (end == "Fertig") {
      ASSERT_TRUE(ReadTestFile(Path("out\\large.bin"), &restored));
      EXPECT_TRUE(restored == Text(large)) << "run " << run;
      EXPECT_TRUE(ReadTestFile(Path("out\\small.txt"), &restored) && restored == "klein") << "run " << run;
    }
  }
  reading = false;
  tick.join();
  EXPECT_EQ(torn, 0) << "torn status text: " << tornText;
}

}  // namespace
