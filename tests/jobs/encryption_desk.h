// The desk at which the encryption tests sit as the user (and as the main
// window's buttons): the program's desk (ProgramDesk), whose small main window
// owns the job's prompts; the desk's own record of the encryption job
// (`encryptionJob_`, made as the entry point makes the program's), started
// with that window as the owner, the program's prompts and the desk's
// selection, as the real main window starts it, is paused and stopped through
// the job control operations, as the buttons call them. Each test gets a fresh
// C: drive and an empty selection.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_format.h"
#include "jobs/encryption_job.h"
#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "resources/resource.h"
#include "standin/kernel/code_page.h"
#include "standin/testing/desktop.h"
#include "standin/kernel/drives.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"
#include "tests/support/program_desk.h"
#include "tests/support/test_folder.h"
#include "ui/prompt_dialogs.h"

namespace encryption_test {

inline const char* Tag() { return reinterpret_cast<const char*>(kArchiveTypeTag); }

// What the record shows at one moment, as the tick reads it.
struct Shown {
  std::string status;
  int32_t totalMax, totalPos, fileMax, filePos;
  bool operator==(const Shown& other) const {
    return status == other.status && totalMax == other.totalMax && totalPos == other.totalPos &&
           fileMax == other.fileMax && filePos == other.filePos;
  }
};

inline std::string StatusOf(JobControl& job) {
  char text[kEncryptionStatusSize];
  CopyStatusText(job, text, sizeof(text));
  return text;
}

inline Shown ShownOf(JobControl& job) { return {StatusOf(job), job.totalMax, job.totalPos, job.fileMax, job.filePos}; }

// Reads the record over and over on a thread of its own, as a very fast tick
// would, and keeps every state it saw change to. States that stand for a
// moment only can be missed; none can be seen out of order. Each sample reads
// the status first, then the progress values, each as a whole.
class Recorder {
 public:
  explicit Recorder(JobControl& job) : job_(job), initialStatus_(ShownOf(job).status), thread_([this] { Record(); }) {}
  ~Recorder() { Stop(); }
  // The states seen, oldest first. However little the recording thread got
  // to run on a busy machine, the state at the stop (for an ended run its
  // last one) is always among them.
  std::vector<Shown> Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    Sample();
    std::lock_guard<std::mutex> held(lock_);
    return seen_;
  }
  // The status texts seen, each change once, from the first one that the run
  // wrote: the text that an earlier run left is not among them.
  std::vector<std::string> StopTexts() {
    std::vector<std::string> texts;
    for (const Shown& shown : Stop()) {
      if (texts.empty() && shown.status == initialStatus_) continue;
      if (texts.empty() || texts.back() != shown.status) texts.push_back(shown.status);
    }
    return texts;
  }

 private:
  void Record() {
    while (running_) Sample();
  }
  void Sample() {
    const Shown now = ShownOf(job_);
    std::lock_guard<std::mutex> held(lock_);
    if (seen_.empty() || !(seen_.back() == now)) seen_.push_back(now);
  }
  JobControl& job_;
  const std::string initialStatus_;
  std::atomic<bool> running_{true};
  std::mutex lock_;
  std::vector<Shown> seen_;
  std::thread thread_;
};

// Whether `seen` is `expected` with some texts left out (none added, none
// out of order); the texts in `required` must have been seen.
inline ::testing::AssertionResult SeenInOrder(const std::vector<std::string>& seen,
                                              const std::vector<std::string>& expected,
                                              const std::vector<std::string>& required) {
  std::string all;
  for (const std::string& text : seen) all += "\n  " + text;
  size_t at = 0;
  for (const std::string& text : seen) {
    while (at < expected.size() && expected[at] != text) ++at;
    if (at == expected.size()) return ::testing::AssertionFailure() << "\"" << text << "\" out of order in:" << all;
  }
  for (const std::string& text : required) {
    bool found = false;
    for (const std::string& s : seen) found = found || s == text;
    if (!found) return ::testing::AssertionFailure() << "\"" << text << "\" never shown in:" << all;
  }
  return ::testing::AssertionSuccess();
}

constexpr double kTimeScale = 0.02;  // 500 ms: 10 ms, 1000 ms: 20 ms

class EncryptionDesk : public ProgramDesk {
 protected:
  EncryptionDesk() : ProgramDesk(kTimeScale) {}

  void SetUp() override {
    ProgramDesk::SetUp();
    if (HasFatalFailure()) return;
    OpenTestMainWindow();
  }

  void TearDown() override {
    EndLeftoverWorker(encryptionJob_);
    standin::UnmapDrive('D');
    ProgramDesk::TearDown();
  }

  // ---- the files -------------------------------------------------------------------
  // `relative` below the test's C:\ , with backslashes.
  std::string Path(const std::string& relative) const { return folder_.path + relative; }
  // The host spells names in UTF-8.
  std::string Host(std::string relative) const {
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    return folder_.hostPath + "/" + standin::HostFromAnsi(relative);
  }
  void MakeFolder(const std::string& relative) { ASSERT_TRUE(MakeTestSubfolder(Path(relative))) << relative; }
  void MakeFile(const std::string& relative, const std::string& contents) {
    ASSERT_TRUE(WriteTestFile(Path(relative), contents)) << relative;
  }
  bool Exists(const std::string& windowsPath) const {
    return GetFileAttributesA(windowsPath.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  Bytes Contents(const std::string& windowsPath) const {
    std::string text;
    EXPECT_TRUE(ReadTestFile(windowsPath, &text)) << windowsPath;
    return AsBytes(text);
  }
  // Everything in the test's C:\ , for "nothing was created".
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Path("*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }

  // ---- the user -----------------------------------------------------------------------
  void Select(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) ASSERT_NE(selection_.Append(path.c_str()), nullptr) << path;
  }
  // Start, as the main window's button does it.
  void Start() {
    JobInputs inputs;
    inputs.owner = main_;
    inputs.prompts = &dialogPrompts;
    inputs.selection = &selection_;
    ASSERT_TRUE(StartJob(encryptionJob_, inputs));
  }
  // Pause, as the main window's button does it: the job, then the button's
  // text from what the press did.
  void PressPause() {
    const PauseChange change = TogglePause(encryptionJob_);
    if (change == PauseChange::None) return;
    SetDlgItemTextA(main_, IDC_ENC_PAUSE, change == PauseChange::Paused ? "Forts." : "Pause");
  }
  HWND WaitForSaveDialog() { return standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::SaveDialog)); }
  void AnswerSaveDialog(const std::string& path) {
    HWND dialog = WaitForSaveDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(standin::AnswerFileDialog(dialog, path));
  }
  HWND WaitForKeyDialog() { return standin::WaitForWindow(standin::DialogWithId(IDD_KEY_TWICE)); }
  void AnswerKey(const std::string& key) {
    HWND dialog = WaitForKeyDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(standin::Type(standin::Control(dialog, IDC_KEY), key));
    ASSERT_TRUE(standin::Type(standin::Control(dialog, IDC_KEY_REPEAT), key));
    ASSERT_TRUE(standin::Click(standin::Control(dialog, IDOK)));
    ASSERT_TRUE(standin::WaitForWindowGone(dialog));
  }
  // Start, the archive's path and the Key.
  void StartAndAnswer(const std::string& archivePath, const std::string& key) {
    Start();
    AnswerSaveDialog(archivePath);
    AnswerKey(key);
  }
  // The worker's end, and its exit code 0.
  void WaitForEnd() {
    ASSERT_TRUE(
        standin::WaitUntil([this] { return !WorkerRunning(encryptionJob_); }, "the encryption worker's end", 60000));
    DWORD exitCode = 1;
    EXPECT_TRUE(GetExitCodeThread(encryptionJob_.workerThread, &exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_TRUE(IsIdle(encryptionJob_));
  }
  bool WaitForStatus(const std::string& status, int timeoutMs = standin::kDefaultWaitMs) {
    return standin::WaitUntil([&] { return StatusOf(encryptionJob_) == status; }, "the status \"" + status + "\"",
                              timeoutMs);
  }
  standin::MessageBoxContents WaitForMessageBox(HWND* box) {
    *box = standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::MessageBox));
    standin::MessageBoxContents contents;
    if (*box != nullptr) {
      EXPECT_TRUE(standin::ReadMessageBox(*box, &contents));
    }
    return contents;
  }
  // A message box with exactly this text, caption and icon, owned by the
  // main window; answered with OK.
  void ExpectMessageBox(const std::string& text, const std::string& caption, UINT icon) {
    HWND box = nullptr;
    const standin::MessageBoxContents contents = WaitForMessageBox(&box);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(contents.text, text);
    EXPECT_EQ(contents.caption, caption);
    EXPECT_EQ(contents.icon, icon);
    EXPECT_EQ(contents.buttons, std::vector<int>{IDOK});
    EXPECT_EQ(contents.owner, main_);
    EXPECT_TRUE(standin::AnswerMessageBox(box, IDOK));
  }

  // Keeps the archive's host file open from the moment it exists, so that a
  // test can read what was in it after the job has deleted it.
  int HoldFile(const std::string& relative) {
    int held = -1;
    standin::WaitUntil(
        [&] {
          held = open(Host(relative).c_str(), O_RDONLY | O_CLOEXEC);
          return held >= 0;
        },
        "the file " + relative);
    return held;
  }
  // The archive is written under a temporary name in its folder
  // ("kvn", hex digits, ".TMP" beside it): the name of the one such file in the folder
  // `relative` ("" for the test folder), or "" when there is none.
  std::string TemporaryArchive(const std::string& relative = "") const {
    std::string found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative), error)) {
      const std::string name = entry.path().filename().string();
      if (IsTemporaryArchiveName(name)) found = name;
    }
    return found;
  }
  // Keeps the temporary archive's host file open from the moment it exists.
  int HoldTemporaryArchive() {
    int held = -1;
    standin::WaitUntil(
        [&] {
          const std::string name = TemporaryArchive();
          held = name.empty() ? -1 : open(Host(name).c_str(), O_RDONLY | O_CLOEXEC);
          return held >= 0;
        },
        "the temporary archive");
    return held;
  }
  static Bytes ReadHeld(int held) {
    Bytes bytes;
    unsigned char block[65536];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(held, block, sizeof(block), at)) > 0) {
      bytes.insert(bytes.end(), block, block + n);
      at += n;
    }
    return bytes;
  }

  JobControl encryptionJob_{kEncryptionStatusSize, EncryptionJob};
};

}  // namespace encryption_test
