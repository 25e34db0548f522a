// The desk at which the main window's tests sit as the user: the real main
// window (RunMainWindow) on a program thread of its own, with two job records
// of the test whose workers follow a script that the test changes while they
// run: work until told to finish, ask for the Key first, hold their stop path
// until released. The program's desk (ProgramDesk) gives a fresh drive C:
// and an empty selection of its own, which the main window gets as the
// user's, and time runs fifty times faster.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "resources/resource.h"
#include "selection/file_list.h"
#include "standin/testing/desktop.h"
#include "tests/support/program_desk.h"
#include "tests/support/test_folder.h"
#include "ui/key_dialog.h"
#include "ui/main_window.h"

namespace main_window_desk {

using namespace standin;

constexpr char kWorking[] = "Arbeite an \"C:\\Daten\\bild.jpg\"...";
constexpr char kDeleting[] = "Lösche Ausgabedatei, da unvollständig...";
constexpr char kCancelled[] = "Vorgang abgebrochen. Bereit.";
constexpr char kDone[] = "Fertig";
constexpr char kPromptCancelled[] = "Kein Key eingegeben";

struct WorkerScript {
  std::atomic<bool> finish{false};        // end by itself with "Fertig"
  std::atomic<bool> holdStopPath{false};  // after a stop, stay at its first text
  std::atomic<bool> askKey{false};        // ask for the Key (typed twice) first
  std::atomic<int> keyAnswer{-1};         // what AskKey gave: 1 or 0
  std::atomic<int> started{0};
};

enum Slot { kEncryption = 0, kDecryption = 1 };

inline JobControl* deskJobs[2] = {nullptr, nullptr};
inline WorkerScript deskScripts[2];

// A worker as the jobs behave towards their record: status texts, progress
// that keeps moving (the total bar counts up), a poll point per step, a stop
// path with its own texts, idle as its last write.
template <int kSlot>
DWORD WINAPI ScriptedWorker(LPVOID) {
  JobControl& job = *deskJobs[kSlot];
  WorkerScript& script = deskScripts[kSlot];
  ++script.started;
  if (script.askKey) {
    char key[kKeyBufferSize];
    script.keyAnswer = AskKey(job.inputs.owner, key, KeyPrompt::Twice) ? 1 : 0;
    WaitWhilePaused(job);
    if (script.keyAnswer == 0) {  // a cancelled prompt ends the run
      SetStatusText(job, kPromptCancelled);
      FinishJob(job);
      return 0;
    }
  }
  SetStatusText(job, kWorking);
  job.fileMin = 0;
  job.fileMax = 1000;
  job.totalMin = 0;
  job.totalMax = 100000000;
  for (int32_t step = 1; !script.finish; ++step) {
    job.filePos = step % 1000;
    job.totalPos = step;
    if (StopRequested(job)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (job.idle) {
    SetStatusText(job, kDeleting);
    while (script.holdStopPath) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SetStatusText(job, kCancelled);
  } else {
    SetStatusText(job, kDone);
  }
  FinishJob(job);
  return 0;
}

// What a pane's buttons show.
struct PaneButtons {
  bool start;
  bool stop;
  bool pause;
  bool editor;  // 1007, in both panes' rows
  std::string pauseText;
  bool operator==(const PaneButtons& other) const {
    return start == other.start && stop == other.stop && pause == other.pause && editor == other.editor &&
           pauseText == other.pauseText;
  }
};

inline std::ostream& operator<<(std::ostream& out, const PaneButtons& b) {
  return out << "{start " << b.start << ", stop " << b.stop << ", pause " << b.pause << ", 1007 " << b.editor
             << ", pause text \"" << b.pauseText << "\"}";
}

struct PaneIds {
  int start, stop, pause, status, fileBar, totalBar;
};
constexpr PaneIds kPaneIds[2] = {
    {IDC_ENC_START, IDC_ENC_STOP, IDC_ENC_PAUSE, IDC_ENC_STATUS, IDC_ENC_FILE_BAR, IDC_ENC_TOTAL_BAR},
    {IDC_DEC_START, IDC_DEC_STOP, IDC_DEC_PAUSE, IDC_DEC_STATUS, IDC_DEC_FILE_BAR, IDC_DEC_TOTAL_BAR},
};
inline const char* SlotName(int slot) { return slot == kEncryption ? "encryption" : "decryption"; }

// The one message box now on screen, read and answered with `button`.
inline MessageBoxContents AnswerTheMessageBox(int button) {
  MessageBoxContents contents;
  HWND box = WaitForWindow(WindowOfKind(WindowKind::MessageBox));
  EXPECT_NE(box, nullptr);
  if (box == nullptr) return contents;
  EXPECT_TRUE(ReadMessageBox(box, &contents));
  EXPECT_TRUE(AnswerMessageBox(box, button));
  return contents;
}

// The texts of the editor's list box `list`, after checking that its items
// carry the entries of `selection` in order.
inline std::vector<std::string> ListInStepWithSelection(HWND list, FileList& selection) {
  std::vector<ListBoxItem> items = ListItemsOf(list);
  std::vector<std::string> texts;
  std::vector<const FileListEntry*> entries;
  selection.Rewind();
  while (const FileListEntry* entry = selection.Next()) entries.push_back(entry);
  EXPECT_EQ(items.size(), entries.size()) << "list box and selection in step";
  for (size_t i = 0; i < items.size(); ++i) {
    texts.push_back(items[i].text);
    if (i < entries.size()) {
      EXPECT_EQ(items[i].text, entries[i]->path) << "item " << i;
      EXPECT_EQ(items[i].data, reinterpret_cast<LPARAM>(entries[i])) << "item " << i << "'s data";
    }
  }
  return texts;
}

class MainWindowDesk : public ProgramDesk {
 public:
  MainWindowDesk() : ProgramDesk(0.02) {}

  void SetUp() override {
    ProgramDesk::SetUp();
    if (HasFatalFailure()) return;
    jobs[kEncryption] = std::make_unique<JobControl>(kEncryptionStatusSize, ScriptedWorker<kEncryption>);
    jobs[kDecryption] = std::make_unique<JobControl>(kDecryptionStatusSize, ScriptedWorker<kDecryption>);
    for (int slot = 0; slot < 2; ++slot) {
      deskJobs[slot] = jobs[slot].get();
      ResetScript(slot);
    }
  }

  void TearDown() override {
    for (int slot = 0; slot < 2; ++slot) {
      deskScripts[slot].holdStopPath = false;
      deskScripts[slot].finish = true;
    }
    if (main != nullptr && IsWindow(main)) {
      DismissAllBut(main);
      EndWorkers();
      Click(Control(main, IDC_QUIT));
      JoinThread(program);
    }
    EndWorkers();
    for (auto& job : jobs) {
      if (job->workerThread != nullptr) CloseHandle(job->workerThread);
      job->workerThread = nullptr;
    }
    ProgramDesk::TearDown();
  }

  static void ResetScript(int slot) {
    WorkerScript& script = deskScripts[slot];
    script.finish = false;
    script.holdStopPath = false;
    script.askKey = false;
    script.keyAnswer = -1;
    script.started = 0;
  }

  // The main window with the test's records; its handle in `main`.
  void OpenMainWindow() {
    JobControl& encryption = *jobs[kEncryption];
    JobControl& decryption = *jobs[kDecryption];
    program = RunOnThread(
        [this, &encryption, &decryption] { return RunMainWindow(encryption, decryption, selection_); }, "main thread");
    main = WaitForWindow(DialogWithId(IDD_MAIN));
    ASSERT_NE(main, nullptr);
  }

  // Beenden with both jobs idle: the program thread's result.
  INT_PTR CloseMainWindow() {
    INT_PTR result = -5;
    EXPECT_TRUE(Click(Control(main, IDC_QUIT)));
    EXPECT_TRUE(JoinThread(program, kDefaultWaitMs, &result));
    main = nullptr;
    return result;
  }

  HWND Item(int id) { return Control(main, id); }
  JobControl& Job(int slot) { return *jobs[slot]; }

  PaneButtons ButtonsOf(int slot) {
    const PaneIds& ids = kPaneIds[slot];
    return {IsEnabledNow(Item(ids.start)), IsEnabledNow(Item(ids.stop)), IsEnabledNow(Item(ids.pause)),
            IsEnabledNow(Item(IDC_EDIT_LIST)), TextOf(Item(ids.pause))};
  }
  std::string StatusOf(int slot) { return TextOf(Item(kPaneIds[slot].status)); }

  // Returns once the main window has refreshed its panes `count` more times
  // (each tick repaints both bars of both panes).
  bool WaitTicks(int count) {
    HWND bar = Item(IDC_DEC_TOTAL_BAR);
    const int from = RepaintCount(bar);
    return WaitUntil([&] { return RepaintCount(bar) >= from + count; },
                     "the main window's tick, " + std::to_string(count) + " times");
  }

  bool WaitForButtons(int slot, const PaneButtons& expected, const std::string& what) {
    return WaitUntil([&] { return ButtonsOf(slot) == expected; }, what);
  }

  void Start(int slot) { ASSERT_TRUE(Click(Item(kPaneIds[slot].start))) << SlotName(slot); }

  // A worker ended: no worker thread runs any more.
  void EndWorkers() {
    for (auto& job : jobs) {
      if (WorkerRunning(*job)) RequestStop(*job);
      WaitUntil([&] { return !WorkerRunning(*job); }, "a test worker's end");
    }
  }

  // Closes whatever a failed test left open above the main window.
  void DismissAllBut(HWND keep) {
    for (int round = 0; round < 10; ++round) {
      bool any = false;
      for (HWND window : WindowsMatching(WindowOfKind(WindowKind::Any))) {
        if (window == keep) continue;
        WindowInfo info;
        if (!ReadWindow(window, &info)) continue;
        any = true;
        if (info.kind == WindowKind::MessageBox) {
          MessageBoxContents box;
          if (ReadMessageBox(window, &box) && !box.buttons.empty()) AnswerMessageBox(window, box.buttons.back());
        } else if (info.kind == WindowKind::OpenDialog || info.kind == WindowKind::SaveDialog) {
          CancelFileDialog(window);
        } else if (info.kind == WindowKind::FolderBrowser) {
          CancelFolderBrowser(window);
        } else if (info.templateId == IDD_FILE_LIST) {
          CloseBox(window);
        } else {
          PressEsc(window);
        }
      }
      if (!any) return;
    }
  }

  std::unique_ptr<JobControl> jobs[2];
  ThreadRun program;
  HWND main = nullptr;
};

}  // namespace main_window_desk
