// The base of the tests that run the program's windows at the stand-in's
// desktop, on DesktopTest: a failed desktop call fails the test, the desktop
// starts empty, a fresh test folder is drive C:, the common controls are
// registered, and the desk holds a user's selection of its own (`selection_`,
// empty at the start), which the test hands to the windows and jobs as the
// entry point hands its own. At the end the folder goes and no window, thread
// or item list may be left. Tests of a job add a small main window (dialog 101
// from the program's own resources, modal on a thread of its own) to own the
// job's prompts, and end a worker that a failed test left running.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "resources/resource.h"
#include "standin/testing/desktop.h"
#include "tests/platform/desktop_gtest.h"
#include "selection/file_list.h"
#include "tests/support/test_folder.h"

inline INT_PTR CALLBACK TestMainWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_CLOSE) {
    EndDialog(window, 0);
    return TRUE;
  }
  return FALSE;
}

class ProgramDesk : public DesktopTest {
 protected:
  // `timeScale` for the program's timers and waits (1.0: real time).
  explicit ProgramDesk(double timeScale = 1.0) : timeScale_(timeScale) {}

  void SetUp() override {
    DesktopTest::SetUp();
    standin::SetTimeScale(timeScale_);
    std::string error;
    ASSERT_TRUE(MakeTestFolder(&folder_, &error)) << error;
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
  }

  void TearDown() override {
    CloseTestMainWindow();
    RemoveTestFolder(folder_);
    DesktopTest::TearDown();
  }

  // The small main window in `main_`.
  void OpenTestMainWindow() {
    mainRun_ = standin::RunOnThread(
        [] {
          return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAIN), nullptr, TestMainWindowProc, 0);
        },
        "test main window");
    main_ = standin::WaitForWindow(standin::DialogWithId(IDD_MAIN));
    ASSERT_NE(main_, nullptr);
  }
  void CloseTestMainWindow() {
    if (main_ != nullptr) {
      standin::CloseBox(main_);
      standin::WaitForWindowGone(main_);
      main_ = nullptr;
    }
    if (mainRun_.state) standin::JoinThread(mainRun_);
  }

  // The end of a desk's job record, which goes with the desk: its last
  // worker's handle is closed. A test that failed half-way may leave the
  // worker at a prompt: fail the test, ask the worker to stop and answer
  // every box and dialog (and whatever `unblock` frees besides) until it has
  // ended, so that the next test starts clean.
  void EndLeftoverWorker(JobControl& job, const std::function<void()>& unblock = nullptr) {
    if (WorkerRunning(job)) StopLeftoverWorker(job, unblock);
    if (job.workerThread != nullptr) CloseHandle(job.workerThread);
    job.workerThread = nullptr;
  }
  void StopLeftoverWorker(JobControl& job, const std::function<void()>& unblock) {
    ADD_FAILURE() << "the worker still runs at the test's end:\n" << standin::DescribeScreen();
    standin::SetDesktopFailureHandler(nullptr);
    RequestStop(job);
    for (int i = 0; i < 10000 && WorkerRunning(job); ++i) {
      if (HWND box = standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::MessageBox))) {
        standin::AnswerMessageBox(box, IDOK);
      }
      if (HWND key = standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_ONCE))) standin::PressEsc(key);
      if (HWND key = standin::FindWindowMatching(standin::DialogWithId(IDD_KEY_TWICE))) standin::PressEsc(key);
      if (HWND browser = standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::FolderBrowser))) {
        standin::CancelFolderBrowser(browser);
      }
      if (HWND save = standin::FindWindowMatching(standin::WindowOfKind(standin::WindowKind::SaveDialog))) {
        standin::CancelFileDialog(save);
      }
      if (unblock) unblock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    standin::SetDesktopFailureHandler(FailTestFromDesktop);
    if (WorkerRunning(job)) {
      // It would go on with the desk's record after the desk: the process ends here, failed.
      ADD_FAILURE() << "a worker still runs after Stop, the process ends here\n" << standin::DescribeScreen();
      std::fflush(stdout);
      std::fflush(stderr);
      std::_Exit(1);
    }
  }

  TestFolder folder_;
  FileList selection_;
  standin::ThreadRun mainRun_;
  HWND main_ = nullptr;

 private:
  double timeScale_;
};
