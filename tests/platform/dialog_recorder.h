// A dialog procedure for tests that records what reaches it, on the dialog's
// own thread, and ends the dialog as its settings say.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "desktop_gtest.h"

struct Command {
  int id;
  int code;
  LPARAM source;
  DWORD thread;
};

struct DialogRecord {
  // settings, read on the dialog's thread
  std::atomic<bool> endOnCancel{true};  // IDCANCEL ends the dialog with 2
  std::atomic<bool> endOnClose{false};  // WM_CLOSE ends it with 77 (else the platform's default)
  int limit = 0;                        // EM_LIMITTEXT for the first edit field
  int limitedId = 0;
  UINT timerMs = 0;  // timer 0 started in WM_INITDIALOG

  std::mutex lock;
  std::vector<Command> commands;
  int closes = 0;
  int timers = 0;
  bool destroyed = false;
  DWORD thread = 0;
  HWND firstTabStop = nullptr;
  LPARAM initParam = 0;

  std::vector<Command> Commands() {
    std::lock_guard<std::mutex> guard(lock);
    return commands;
  }
  int Timers() {
    std::lock_guard<std::mutex> guard(lock);
    return timers;
  }
  int Closes() {
    std::lock_guard<std::mutex> guard(lock);
    return closes;
  }
  // The ids of the WM_COMMAND messages with BN_CLICKED (keys and clicks).
  std::vector<int> Clicked() {
    std::vector<int> ids;
    for (const Command& command : Commands()) {
      if (command.code == BN_CLICKED) ids.push_back(command.id);
    }
    return ids;
  }
};

inline INT_PTR CALLBACK RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    auto* record = reinterpret_cast<DialogRecord*>(lParam);
    {
      std::lock_guard<std::mutex> guard(record->lock);
      record->thread = GetCurrentThreadId();
      record->firstTabStop = reinterpret_cast<HWND>(wParam);
      record->initParam = lParam;
    }
    if (record->limit) SendDlgItemMessageA(dialog, record->limitedId, EM_LIMITTEXT, record->limit, 0);
    if (record->timerMs) SetTimer(dialog, 0, record->timerMs, nullptr);
    return TRUE;
  }
  auto* record = reinterpret_cast<DialogRecord*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (!record) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      {
        std::lock_guard<std::mutex> guard(record->lock);
        record->commands.push_back({LOWORD(wParam), HIWORD(wParam), lParam, GetCurrentThreadId()});
      }
      if (LOWORD(wParam) == IDCANCEL && record->endOnCancel) EndDialog(dialog, IDCANCEL);
      return TRUE;
    }
    case WM_CLOSE: {
      {
        std::lock_guard<std::mutex> guard(record->lock);
        ++record->closes;
      }
      if (!record->endOnClose) return FALSE;
      EndDialog(dialog, 77);
      return TRUE;
    }
    case WM_TIMER: {
      std::lock_guard<std::mutex> guard(record->lock);
      if (wParam == 0) ++record->timers;
      return TRUE;
    }
    case WM_DESTROY: {
      KillTimer(dialog, 0);
      std::lock_guard<std::mutex> guard(record->lock);
      record->destroyed = true;
      return FALSE;
    }
  }
  return FALSE;
}
