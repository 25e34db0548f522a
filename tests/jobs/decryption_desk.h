// The desk at which the decryption tests sit as the user: the program's desk
// (ProgramDesk) with its small main window, the desk's own record of the
// decryption job (`decryptionJob_`, made as the entry point makes the
// program's), started as the real main window starts it (that window as the
// owner, the program's prompts, the text of its field 1018), and the prompts
// answered through the stand-in's desktop. Archives come from the independent
// reference writer, so that these tests never depend on the encryption job.
//
// A held output is a named pipe put where the job will create a file: the
// job's open waits until the test opens the other end, and its writes wait
// until the test reads. So a test can stop the worker at a known step and
// see the status, the bars and the bytes exactly as they stand there.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/archive_format.h"
#include "jobs/decryption_job.h"
#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "resources/resource.h"
#include "standin/testing/desktop.h"
#include "tests/archive/reference/reference_archive.h"
#include "tests/support/bytes.h"
#include "tests/support/program_desk.h"
#include "tests/support/test_folder.h"
#include "ui/prompt_dialogs.h"

namespace decryption_desk {

typedef std::map<std::string, std::string> Tree;  // relative path -> contents; folders end in '\'

inline reference::File File(const std::string& name, const Bytes& data) { return {name, data}; }
inline reference::File File(const std::string& name, const std::string& data) {
  return {name, Bytes(data.begin(), data.end())};
}

// Announces as many files as are given unless `announced` says otherwise.
inline Bytes Archive(const std::vector<reference::File>& files, const std::string& key, int announced = -1) {
  const int32_t count = announced >= 0 ? announced : static_cast<int32_t>(files.size());
  return reference::WriteArchive(files, count, key, reinterpret_cast<const char*>(kArchiveTypeTag));
}

inline Bytes ArchiveAnnouncing(int32_t count, const std::string& key) {
  return reference::WriteArchive({}, count, key, reinterpret_cast<const char*>(kArchiveTypeTag));
}

struct HeldOutput {
  std::string hostPath;
  int fd = -1;
  size_t capacity = 0;  // what the pipe holds unread
  bool ended = false;
};

class DecryptionDesk : public ProgramDesk {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // a held output closed early fails the write instead
    ProgramDesk::SetUp();
    if (HasFatalFailure()) return;
    OpenTestMainWindow();
  }

  void TearDown() override {
    EndLeftoverWorker();
    for (HeldOutput& held : held_) {
      if (held.fd >= 0) close(held.fd);
    }
    ProgramDesk::TearDown();
  }

  // A worker that a failed test left running, ended; one that writes into a
  // held output is let through.
  void EndLeftoverWorker() {
    ProgramDesk::EndLeftoverWorker(decryptionJob_, [this] { DrainHeldOutputs(); });
  }
  void DrainHeldOutputs() {
    for (HeldOutput& held : held_) {
      if (held.fd < 0) held.fd = open(held.hostPath.c_str(), O_RDONLY | O_NONBLOCK);
      char sink[65536];
      while (held.fd >= 0 && read(held.fd, sink, sizeof(sink)) > 0) {
      }
    }
  }

  // ---- the test folder ----------------------------------------------------------------
  std::string Path(const std::string& relative) const { return folder_.path + relative; }
  std::string HostPath(std::string relative) const {
    for (char& c : relative) {
      if (c == '\\') c = '/';
    }
    return folder_.hostPath + "/" + relative;
  }

  void PutArchive(const Bytes& bytes, const std::string& relative = "archiv.kvn") {
    ASSERT_TRUE(WriteTestFile(Path(relative), Text(bytes)));
  }

  // Everything below `relative` ("" for the whole test folder), folders
  // included, as the host sees it; bytes compared as they stand.
  Tree TreeOf(const std::string& relative = "") const {
    Tree tree;
    const std::filesystem::path root = HostPath(relative);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      std::string name = std::filesystem::relative(it->path(), root).string();
      for (char& c : name) {
        if (c == '/') c = '\\';
      }
      if (it->is_directory()) {
        tree[name + "\\"] = "";
      } else if (it->is_fifo()) {
        tree[name] = "(held output)";  // opening it would wait for a writer
      } else {
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        tree[name] = contents.str();
      }
    }
    return tree;
  }

  // ---- held outputs -----------------------------------------------------------------------
  HeldOutput* HoldOutput(const std::string& relative) {
    HeldOutput held;
    held.hostPath = HostPath(relative);
    EXPECT_EQ(mkfifo(held.hostPath.c_str(), 0600), 0) << held.hostPath;
    held_.push_back(held);
    return &held_.back();
  }
  // Lets the job's open of the output go through.
  void Release(HeldOutput* held) {
    held->fd = open(held->hostPath.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(held->fd, 0) << held->hostPath;
    held->capacity = static_cast<size_t>(fcntl(held->fd, F_GETPIPE_SZ));
  }
  // What the job has written so far, without waiting (the job's open must
  // have gone through already), up to `limit` bytes: a worker that writes as
  // fast as the test reads never leaves the pipe empty, so without a limit
  // this could read on to the file's end.
  std::string ReadAvailable(HeldOutput* held, size_t limit = SIZE_MAX) {
    std::string got;
    char block[65536];
    while (got.size() < limit) {
      const ssize_t n = read(held->fd, block, std::min(sizeof(block), limit - got.size()));
      if (n > 0) {
        got.append(block, static_cast<size_t>(n));
      } else {
        if (n == 0) held->ended = true;
        break;
      }
    }
    return got;
  }
  // Reads until the job closes the output.
  std::string ReadToEnd(HeldOutput* held) {
    fcntl(held->fd, F_SETFL, fcntl(held->fd, F_GETFL) & ~O_NONBLOCK);
    std::string got;
    char block[65536];
    ssize_t n;
    while ((n = read(held->fd, block, sizeof(block))) > 0) got.append(block, static_cast<size_t>(n));
    close(held->fd);
    held->fd = -1;
    held->ended = true;
    return got;
  }

  // ---- acting as the user ---------------------------------------------------------------------
  void TypeArchivePath(const std::string& path) {
    EXPECT_TRUE(standin::Type(standin::Control(main_, IDC_ARCHIVE_PATH), path));
  }
  // Start, as the main window's button does it: field 1018 as it reads now.
  void Start() {
    JobInputs inputs;
    inputs.owner = main_;
    inputs.prompts = &dialogPrompts;
    inputs.selection = &selection_;
    char field[kArchiveFieldReadSize];
    GetDlgItemTextA(main_, IDC_ARCHIVE_PATH, field, sizeof(field));
    TakeArchivePath(&inputs, field);
    ASSERT_TRUE(StartJob(decryptionJob_, inputs));
  }

  // Pause, as the main window's button does it: the job, then the button's
  // text from what the press did.
  void PressPause() {
    const PauseChange change = TogglePause(decryptionJob_);
    if (change == PauseChange::None) return;
    SetDlgItemTextA(main_, IDC_DEC_PAUSE, change == PauseChange::Paused ? "Forts." : "Pause");
  }

  HWND WaitForBrowser() { return standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::FolderBrowser)); }
  void ChooseFolder(const std::string& path) {
    HWND browser = WaitForBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(standin::AnswerFolderBrowser(browser, path));
  }

  HWND WaitForKeyDialog() { return standin::WaitForWindow(standin::DialogWithId(IDD_KEY_ONCE)); }
  void TypeKey(const std::string& key) {
    HWND dialog = WaitForKeyDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(standin::Type(standin::Control(dialog, IDC_KEY), key));
    ASSERT_TRUE(standin::Click(standin::Control(dialog, IDOK)));
    ASSERT_TRUE(standin::WaitForWindowGone(dialog));
  }

  HWND WaitForMessageBox() { return standin::WaitForWindow(standin::WindowOfKind(standin::WindowKind::MessageBox)); }
  // Reads the box that the job shows, checks that the main window owns it
  // and that the job is not idle while it is open, and answers it with OK.
  standin::MessageBoxContents AnswerMessageBox() {
    standin::MessageBoxContents contents;
    HWND box = WaitForMessageBox();
    if (box == nullptr) return contents;
    EXPECT_TRUE(standin::ReadMessageBox(box, &contents));
    EXPECT_EQ(contents.owner, main_) << contents.text;
    EXPECT_EQ(contents.buttons, std::vector<int>{IDOK}) << contents.text;
    EXPECT_FALSE(IsIdle(decryptionJob_)) << "idle only after the box has been closed: " << contents.text;
    EXPECT_TRUE(standin::AnswerMessageBox(box, IDOK));
    return contents;
  }

  bool WaitForWorkerEnd() {
    return standin::WaitUntil([this] { return !WorkerRunning(decryptionJob_); }, "the decryption worker ended", 60000);
  }

  // The whole road: the archive at C:\archiv.kvn, its path typed into field
  // 1018, Start, the output folder chosen (made first), the Key typed.
  void StartDecrypting(const Bytes& archive, const std::string& key, const std::string& outputFolder = "out\\") {
    PutArchive(archive);
    ASSERT_TRUE(MakeFolders(outputFolder));
    TypeArchivePath(Path("archiv.kvn"));
    Start();
    ChooseFolder(Path(outputFolder));
    TypeKey(key);
  }
  // ... and to the end, when no message box is expected: one that comes
  // fails the test with its text.
  void Decrypt(const Bytes& archive, const std::string& key, const std::string& outputFolder = "out\\") {
    StartDecrypting(archive, key, outputFolder);
    const standin::WindowMatch box = standin::WindowOfKind(standin::WindowKind::MessageBox);
    ASSERT_TRUE(standin::WaitUntil(
        [this, &box] { return !WorkerRunning(decryptionJob_) || standin::FindWindowMatching(box) != nullptr; },
        "the decryption worker ended", 60000));
    if (WorkerRunning(decryptionJob_)) {
      ADD_FAILURE() << "unexpected message box: " << AnswerMessageBox().text;
      ASSERT_TRUE(WaitForWorkerEnd());
    }
  }

  bool MakeFolders(const std::string& relative) {
    std::error_code error;
    std::filesystem::create_directories(HostPath(relative), error);
    return !error;
  }

  std::string Status() {
    char text[kEncryptionStatusSize];
    CopyStatusText(decryptionJob_, text, sizeof(text));
    return text;
  }

  JobControl decryptionJob_{kDecryptionStatusSize, DecryptionJob};
  std::list<HeldOutput> held_;
};

}  // namespace decryption_desk
