// Stopping and pausing the encryption job, as the main window's Stop and
// Pause buttons will: a stop at each stage deletes the archive (what was in
// it is read through a descriptor that the test holds open), a pause halts
// the progress within one block and at the points right after a prompt.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/jobs/encryption_desk.h"

namespace encryption_test {
namespace {

const char kKey[] = "Stopp-Key";

Bytes ExpectedArchive(const std::vector<reference::File>& stored, int32_t collected) {
  return reference::WriteArchive(stored, collected, kKey, Tag());
}

const char kCancelled[] = "Vorgang abgebrochen. Bereit.";
const char kDeleting[] = "Lösche Ausgabedatei, da unvollständig...";

// Waits, without the desktop's pauses, until `condition` holds.
bool Spin(const std::function<bool()>& condition, int timeoutMs = 20000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Waits until the record stands still (a paused worker has reached its
// pause point), and returns what it shows then.
Shown WhenSteady(JobControl& job) {
  Shown last = ShownOf(job);
  for (int steady = 0; steady < 3;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Shown now = ShownOf(job);
    steady = now == last ? steady + 1 : 0;
    last = now;
  }
  return last;
}

std::string PauseButtonText(HWND main) { return standin::TextOf(standin::Control(main, IDC_ENC_PAUSE)); }

class EncryptionStopTest : public EncryptionDesk {
 protected:
  void MakeManyFiles(const std::string& folder, int count) {
    MakeFolder(folder);
    for (int i = 0; i < count; ++i) MakeFile(folder + "\\f" + std::to_string(i) + ".txt", "");
  }
  // The record keeps what the last run left; a run of one file of 5 bytes
  // leaves the file bar at 5 of 5, so that a later wait for a position past
  // 102400 waits for the new run.
  void LeaveFileBarAt5() {
    MakeFile("fuenf.txt", "12345");
    selection_.Clear();
    Select({Path("fuenf.txt")});
    StartAndAnswer(Path("vorher.kvn"), kKey);
    WaitForEnd();
    selection_.Clear();
    ASSERT_EQ(encryptionJob_.filePos, 5);
  }
  std::string Encrypting(const std::string& relative) { return "Verschlüssle \"" + Path(relative) + "\"..."; }
};

// ---- stops --------------------------------------------------------------------------

// A previous archive at the chosen path stays as it was: the new one is
// written beside it under a temporary name, and that is what a stop deletes.
TEST_F(EncryptionStopTest, AStopDuringTheFirstPauseCollectsNothingDeletesTheNewArchiveAndKeepsThePreviousOne) {
  const std::string previous = PatternText(5000, 1);
  MakeFile("archiv.kvn", previous);  // replaced only by a complete archive
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  standin::SetTimeScale(0.5);
  const std::string before = StatusOf(encryptionJob_);
  Start();
  AnswerSaveDialog(Path("archiv.kvn"));
  Recorder recorder(encryptionJob_);
  AnswerKey(kKey);
  const int held = HoldTemporaryArchive();
  ASSERT_TRUE(WaitForStatus("Bereite Generierung der Dateiliste vor..."));
  struct stat info;
  ASSERT_EQ(fstat(held, &info), 0);
  EXPECT_EQ(info.st_size, 0) << "nothing written before anything is collected";
  std::string kept;
  EXPECT_TRUE(ReadTestFile(Path("archiv.kvn"), &kept) && kept == previous) << "the previous archive untouched";
  RequestStop(encryptionJob_);
  WaitForEnd();
  EXPECT_TRUE(
      SeenInOrder(recorder.StopTexts(),
                  {before, "Bereite Generierung der Dateiliste vor...", "0 Datei(en) gefunden", kDeleting, kCancelled},
                  {"0 Datei(en) gefunden", kDeleting, kCancelled}));
  EXPECT_TRUE(ReadHeld(held) == ExpectedArchive({}, 0)) << "a header with fileCount 0 was written";
  close(held);
  EXPECT_TRUE(ReadTestFile(Path("archiv.kvn"), &kept) && kept == previous) << "the previous archive as it was";
  EXPECT_EQ(TemporaryArchive(), "") << "the new archive deleted";
  EXPECT_EQ(encryptionJob_.totalMax, 0);
  EXPECT_EQ(encryptionJob_.totalPos, 1);
}

TEST_F(EncryptionStopTest, AStopDuringAFolderWalkFinishesTheWalkThenWritesTheHeaderAndDeletes) {
  MakeManyFiles("Gross", 3000);
  // The first file of the walk has data: nothing of it may be written after
  // the header, as the poll after the header sees the stop.
  MakeFile("Gross\\a.bin", PatternText(1000, 13));
  MakeFile("x.txt", "x");
  Select({Path("Gross\\"), Path("x.txt")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  const int held = HoldTemporaryArchive();
  Recorder recorder(encryptionJob_);
  const std::string walking = "Durchsuche \"" + Path("Gross\\") + "\"...";
  ASSERT_TRUE(Spin([&] { return StatusOf(encryptionJob_) == walking; }));
  RequestStop(encryptionJob_);
  // The folder is counted when its walk is over, just before the poll: still
  // 0 now, so the poll after this folder sees the stop.
  ASSERT_EQ(encryptionJob_.totalPos, 0) << "the walk was over before the stop; this test needs a longer one";
  WaitForEnd();
  const std::vector<std::string> seen = recorder.StopTexts();
  EXPECT_TRUE(SeenInOrder(
      seen, {"Bereite Generierung der Dateiliste vor...", walking, "3001 Datei(en) gefunden", kDeleting, kCancelled},
      {"3001 Datei(en) gefunden", kDeleting, kCancelled}));
  EXPECT_TRUE(ReadHeld(held) == ExpectedArchive({}, 3001)) << "the header announces the walk's files, no entry";
  close(held);
  EXPECT_FALSE(Exists(Path("archiv.kvn")));
  EXPECT_EQ(TemporaryArchive(), "");
}

TEST_F(EncryptionStopTest, AStopInTheMiddleOfAFileEndsAfterTheCurrentBlock) {
  LeaveFileBarAt5();
  const std::string data = PatternText(32 * 1024 * 1024, 7);
  MakeFile("gross.bin", data);
  MakeFile("danach.txt", "danach");
  Select({Path("gross.bin"), Path("danach.txt")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  const int held = HoldTemporaryArchive();
  ASSERT_TRUE(Spin([this] { return encryptionJob_.filePos > 102400; }));
  RequestStop(encryptionJob_);
  WaitForEnd();
  const Shown end = ShownOf(encryptionJob_);
  ASSERT_LT(end.filePos, 32 * 1024 * 1024 - 1) << "the file was over before the stop";
  EXPECT_EQ(end.status, kCancelled);
  EXPECT_EQ(end.totalPos, 2) << "the stopped file is counted";
  const Bytes written = ReadHeld(held);
  close(held);
  EXPECT_EQ(written.size(), 16u + 264u + static_cast<size_t>(end.filePos) + 1)
      << "the file bar stands at the index of the last byte written";
  const Bytes complete = ExpectedArchive({{"gross.bin", AsBytes(data)}}, 2);
  EXPECT_TRUE(written.size() <= complete.size() && std::equal(written.begin(), written.end(), complete.begin()));
  EXPECT_FALSE(Exists(Path("archiv.kvn")));
}

// The incomplete archive cannot be deleted after a stop (here: made
// read-only while it is written): the stop path says so, naming the file,
// as the write-error path does, in place of ending as if all were well.
TEST_F(EncryptionStopTest, AStopWhoseIncompleteArchiveCannotBeDeletedSaysSo) {
  MakeFile("a.bin", PatternText(1000, 5));
  // The last entry is a pipe: opening it holds the worker after a.bin.
  ASSERT_EQ(mkfifo(Host("rohr").c_str(), 0644), 0);
  Select({Path("a.bin"), Path("rohr")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  ASSERT_TRUE(Spin([&] { return StatusOf(encryptionJob_) == Encrypting("a.bin") && encryptionJob_.totalPos == 2; }));
  std::string written;  // the file that the run writes
  ASSERT_TRUE(Spin([&] {
    written = TemporaryArchive();
    if (written.empty() && std::filesystem::exists(Host("archiv.kvn"))) written = "archiv.kvn";
    return !written.empty();
  }));
  ASSERT_EQ(chmod(Host(written).c_str(), 0444), 0);
  RequestStop(encryptionJob_);
  // A writer opens the pipe and closes it at once, so the worker goes on.
  ASSERT_TRUE(Spin([&] {
    const int writer = open(Host("rohr").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    return writer >= 0 || !WorkerRunning(encryptionJob_);
  }));
  HWND box = nullptr;
  const standin::MessageBoxContents contents = WaitForMessageBox(&box);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(StatusOf(encryptionJob_), kCancelled) << "before the box";
  EXPECT_EQ(contents.text,
            "Der Vorgang wurde abgebrochen.\n\nDie unvollständige Archivdatei konnte nicht gelöscht werden. "
            "Bitte löschen Sie sie selbst:\n" + Path(written));
  EXPECT_EQ(contents.caption, "Fehler");
  EXPECT_EQ(contents.icon, static_cast<UINT>(MB_ICONERROR));
  EXPECT_TRUE(standin::AnswerMessageBox(box, IDOK));
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), kCancelled);
  EXPECT_TRUE(std::filesystem::exists(Host(written))) << "the fragment is still there, as the box says";
  EXPECT_FALSE(Exists(Path("archiv.kvn")));
  chmod(Host(written).c_str(), 0644);
}

TEST_F(EncryptionStopTest, AStopAfterTheLastEntryStillDeletesTheCompleteArchive) {
  const std::string data = PatternText(300000, 9);
  MakeFile("a.bin", data);
  // The last entry is a pipe: opening it waits for a program that writes into
  // it, which holds the worker after the last file it stored.
  ASSERT_EQ(mkfifo(Host("rohr").c_str(), 0644), 0);
  Select({Path("a.bin"), Path("rohr")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  const int held = HoldTemporaryArchive();
  // Once a.bin's text is shown, totalPos is this run's: 2 when a.bin is written.
  ASSERT_TRUE(Spin([&] { return StatusOf(encryptionJob_) == Encrypting("a.bin") && encryptionJob_.totalPos == 2; }));
  RequestStop(encryptionJob_);
  // A writer opens the pipe and closes it at once, so the worker goes on.
  ASSERT_TRUE(Spin([&] {
    const int writer = open(Host("rohr").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    return writer >= 0 || !WorkerRunning(encryptionJob_);
  }));
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), kCancelled);
  EXPECT_TRUE(ReadHeld(held) == ExpectedArchive({{"a.bin", AsBytes(data)}}, 2)) << "it was complete";
  close(held);
  EXPECT_FALSE(Exists(Path("archiv.kvn")));
  EXPECT_EQ(TemporaryArchive(), "");
}

// ---- pauses -------------------------------------------------------------------------

TEST_F(EncryptionStopTest, PauseHaltsTheProgressWithinABlockAndResumeGoesOnWhereItStood) {
  LeaveFileBarAt5();
  const int32_t size = 32 * 1024 * 1024;
  const std::string small = PatternText(1000, 2), large = PatternText(static_cast<size_t>(size), 3);
  MakeFile("klein.bin", small);
  MakeFile("gross.bin", large);
  Select({Path("klein.bin"), Path("gross.bin")});
  const std::string before = StatusOf(encryptionJob_);
  Recorder recorder(encryptionJob_);
  StartAndAnswer(Path("archiv.kvn"), kKey);
  ASSERT_TRUE(
      Spin([&] { return StatusOf(encryptionJob_) == Encrypting("gross.bin") && encryptionJob_.filePos > 102400; }));

  PressPause();
  EXPECT_EQ(StatusOf(encryptionJob_), "Pausiert");
  EXPECT_EQ(PauseButtonText(main_), "Forts.");
  const Shown halted = WhenSteady(encryptionJob_);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(ShownOf(encryptionJob_) == halted) << "nothing moves while paused";
  EXPECT_EQ(halted.status, "Pausiert");
  ASSERT_LT(halted.filePos, size - 1) << "the file was over before the pause";
  EXPECT_EQ(halted.totalPos, 2) << "the second file is being encrypted";

  PressPause();
  EXPECT_EQ(StatusOf(encryptionJob_), "Setze fort...");
  EXPECT_EQ(PauseButtonText(main_), "Pause");
  EXPECT_TRUE(Spin([&] { return encryptionJob_.filePos > halted.filePos; })) << "goes on after the resume";
  WaitForEnd();

  const std::vector<Shown> seen = recorder.Stop();
  std::vector<std::string> texts;
  for (const Shown& shown : seen) {
    if (texts.empty() || texts.back() != shown.status) texts.push_back(shown.status);
  }
  // "Setze fort..." stays until the worker's next text, here the last.
  EXPECT_TRUE(
      SeenInOrder(texts,
                  {before, "Bereite Generierung der Dateiliste vor...", "Füge \"" + Path("klein.bin") + "\" hinzu...",
                   "Füge \"" + Path("gross.bin") + "\" hinzu...", "2 Datei(en) gefunden", Encrypting("klein.bin"),
                   Encrypting("gross.bin"), "Pausiert", "Setze fort...", "Fertig"},
                  {"Pausiert", "Setze fort...", "Fertig"}));
  // Whenever the large file's range is shown, its bar shows the small file's
  // size until the index passes 102400, then the index of the last byte of a
  // block written, up to size - 1.
  int32_t last = 0;
  for (const Shown& shown : seen) {
    if (shown.fileMax != size) continue;
    EXPECT_TRUE(shown.filePos == 1000 || (shown.filePos > 102400 && shown.filePos >= last)) << shown.filePos;
    if (shown.filePos > 102400) last = shown.filePos;
  }
  EXPECT_EQ(last, size - 1);
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig");
  EXPECT_TRUE(Contents(Path("archiv.kvn")) ==
              ExpectedArchive({{"klein.bin", AsBytes(small)}, {"gross.bin", AsBytes(large)}}, 2));
}

TEST_F(EncryptionStopTest, PauseDuringAFolderWalkHaltsAfterTheWalkWithTheFileBarUntouched) {
  LeaveFileBarAt5();

  MakeManyFiles("Gross", 3000);
  MakeFile("x.txt", "x");
  Select({Path("Gross\\"), Path("x.txt"), Path("x.txt")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  const std::string walking = "Durchsuche \"" + Path("Gross\\") + "\"...";
  ASSERT_TRUE(Spin([&] { return StatusOf(encryptionJob_) == walking; }));
  PressPause();
  // The walk does not look at the pause: it runs to its end, and the worker
  // halts at the poll after it.
  ASSERT_TRUE(Spin([this] { return encryptionJob_.totalPos == 1; }));
  const Shown halted = WhenSteady(encryptionJob_);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(ShownOf(encryptionJob_) == halted) << "no further entry while paused";
  EXPECT_EQ(halted.status, "Pausiert");
  EXPECT_EQ(halted.totalMax, 3) << "the selection's entries";
  EXPECT_EQ(halted.totalPos, 1) << "a folder counts once, however many files it holds";
  EXPECT_EQ(halted.fileMax, 5);
  EXPECT_EQ(halted.filePos, 5);

  PressPause();
  ExpectMessageBox(
      "Das Archiv wurde vollständig erstellt.\n\n1 Datei(en) sind unter einem Namen gespeichert, der "
      "im Archiv schon vorkommt (zuerst \"x.txt\"); alle sind im Archiv.\n",
      "Hinweis", MB_ICONINFORMATION);
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig");
  EXPECT_TRUE(Contents(Path("archiv.kvn")) ==
              ExpectedArchive({{"x.txt", AsBytes("x")}, {"x.txt", AsBytes("x")}}, 3002));
}

TEST_F(EncryptionStopTest, PauseThenStopWakesTheWorkerIntoItsStopPath) {
  LeaveFileBarAt5();
  MakeFile("gross.bin", PatternText(32 * 1024 * 1024, 4));
  Select({Path("gross.bin")});
  StartAndAnswer(Path("archiv.kvn"), kKey);
  ASSERT_TRUE(Spin([this] { return encryptionJob_.filePos > 102400; }));
  PressPause();
  WhenSteady(encryptionJob_);
  RequestStop(encryptionJob_);
  EXPECT_TRUE(IsIdle(encryptionJob_)) << "idle from the moment of the stop";
  EXPECT_TRUE(WorkerRunning(encryptionJob_)) << "while the worker still runs its stop path";
  EXPECT_FALSE(StartJob(encryptionJob_, encryptionJob_.inputs)) << "no second worker on the record meanwhile";
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), kCancelled) << "the stop texts replace \"Pausiert\"";
  EXPECT_TRUE(encryptionJob_.paused) << "until the next start";
  EXPECT_EQ(PauseButtonText(main_), "Forts.");
  EXPECT_FALSE(Exists(Path("archiv.kvn")));
}

// A pause pressed while a prompt is open takes effect as the prompt returns:
// nothing of the next step happens until the resume.
TEST_F(EncryptionStopTest, APauseHoldsTheJobRightAfterEachPrompt) {
  MakeFile("a.txt", "a");
  Select({Path("a.txt")});
  Start();
  HWND save = WaitForSaveDialog();
  ASSERT_NE(save, nullptr);
  PressPause();
  ASSERT_TRUE(standin::AnswerFileDialog(save, Path("archiv.kvn")));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_TWICE)), nullptr) << "no Key while paused";
  PressPause();

  HWND key = WaitForKeyDialog();
  ASSERT_NE(key, nullptr);
  PressPause();
  ASSERT_TRUE(standin::Type(standin::Control(key, IDC_KEY), kKey));
  ASSERT_TRUE(standin::Type(standin::Control(key, IDC_KEY_REPEAT), kKey));
  ASSERT_TRUE(standin::Click(standin::Control(key, IDOK)));
  ASSERT_TRUE(standin::WaitForWindowGone(key));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // The job writes under a temporary name beside the archive: that file is
  // what opening the archive makes.
  EXPECT_EQ(TemporaryArchive(), "") << "the archive is opened only after the resume";
  EXPECT_FALSE(Exists(Path("archiv.kvn")));
  EXPECT_EQ(StatusOf(encryptionJob_), "Pausiert");
  PressPause();
  WaitForEnd();
  EXPECT_EQ(StatusOf(encryptionJob_), "Fertig");
  EXPECT_TRUE(Contents(Path("archiv.kvn")) == ExpectedArchive({{"a.txt", AsBytes("a")}}, 1));
}

}  // namespace
}  // namespace encryption_test
