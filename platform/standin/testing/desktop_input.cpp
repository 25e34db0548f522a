// Stand-in desktop: acting as the user. Input is queued on the window's
// thread; that thread decides when it takes the input whether it reaches the
// window (not when the window or a parent is disabled or hidden then). Input
// that is ignored that way returns false without a failure: a test may well
// click a disabled button on purpose. A window that is not there, or a thread
// that does not take its input in time, is a failure. Acting returns when
// the thread has dealt with the input: it is back in a message loop (also a
// modal loop that the input opened), or the input ended its dialog.
#include <chrono>
#include <cstdio>

#include "standin/kernel/code_page.h"
#include "standin/testing/desktop_internal.h"

namespace standin {

namespace {

using namespace windows;
typedef std::chrono::steady_clock Clock;

std::string HandleText(HWND handle) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%p", static_cast<void*>(handle));
  return buffer;
}

// Queues the input and waits until its thread has taken it and, when it
// reached the window, dealt with it.
bool Deliver(HWND target, UINT message, WPARAM wParam, LPARAM lParam, const std::string& what,
             std::shared_ptr<InputTicket> ticket = nullptr) {
  if (!ticket) ticket = std::make_shared<InputTicket>();
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDefaultWaitMs);
  {
    Guard guard(WindowLock());
    if (!PostInputLocked(target, message, wParam, lParam, ticket)) {
      guard.unlock();
      ReportDesktopFailure(what + ": " + HandleText(target) + " is not a window");
      return false;
    }
    while (!ticket->decided) {
      if (WindowsChanged().wait_until(guard, deadline) == std::cv_status::timeout && !ticket->decided) {
        ticket->abandoned = true;
        guard.unlock();
        ReportDesktopFailure(what + ": the window's thread did not take the input within " +
                             std::to_string(kDefaultWaitMs) + " ms");
        return false;
      }
    }
    while (!ticket->settled) {
      if (WindowsChanged().wait_until(guard, deadline) == std::cv_status::timeout && !ticket->settled) {
        guard.unlock();
        ReportDesktopFailure(what +
                             ": the window's thread took the input but did not come back to a "
                             "message loop within " +
                             std::to_string(kDefaultWaitMs) + " ms");
        return false;
      }
    }
  }
  return ticket->delivered;
}

// The window of the expected sort, or nullptr after a failure report.
bool Expect(HWND handle, const char* action, bool (*fits)(const Window&), const char* sort) {
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(handle);
    if (window && fits(*window)) return true;
  }
  ReportDesktopFailure(std::string(action) + ": " + HandleText(handle) + " is not " + sort);
  return false;
}

bool IsButton(const Window& window) { return window.control == ControlType::Button; }
bool IsEdit(const Window& window) { return window.control == ControlType::Edit; }
bool IsList(const Window& window) { return window.control == ControlType::ListBox; }
bool IsTopLevel(const Window& window) { return !(window.style & WS_CHILD); }
bool IsMessageBox(const Window& window) { return window.kind == WindowKind::MessageBox; }
bool IsFileDialog(const Window& window) {
  return window.kind == WindowKind::OpenDialog || window.kind == WindowKind::SaveDialog;
}
bool IsFolderBrowser(const Window& window) { return window.kind == WindowKind::FolderBrowser; }

// A key goes to the control with the focus in that window, else to the window.
bool PressKey(HWND window, UINT message, WPARAM key, const char* action) {
  HWND target = nullptr;
  {
    Guard guard(WindowLock());
    if (Window* top = FindLocked(TopLevelOfLocked(window))) target = top->focus ? top->focus : top->handle;
  }
  if (!target) {
    ReportDesktopFailure(std::string(action) + ": " + HandleText(window) + " is not a window");
    return false;
  }
  return Deliver(target, message, key, 0, action);
}

// Posts an answer to a common dialog and waits for the dialog to close.
bool Answer(HWND dialog, DialogAnswer* answer, const char* action, std::string* refusal) {
  auto ticket = std::make_shared<InputTicket>();
  answer->ticket = ticket;
  if (!Deliver(dialog, kInputAnswer, 0, reinterpret_cast<LPARAM>(answer), action, ticket)) {
    ReportDesktopFailure(std::string(action) + ": the dialog took no input");
    return false;
  }
  std::string refused;
  {
    Guard guard(WindowLock());
    refused = ticket->refusal;
  }
  if (!refused.empty()) {
    if (refusal) {
      *refusal = refused;
    } else {
      ReportDesktopFailure(std::string(action) + " refused: " + refused);
    }
    return false;
  }
  if (refusal) refusal->clear();
  return WaitForWindowGone(dialog);
}

}  // namespace

bool Click(HWND button) {
  if (!Expect(button, "Click", IsButton, "a button")) return false;
  return Deliver(button, kInputClick, 0, 0, "Click");
}

bool Type(HWND edit, const std::string& text) {
  if (!Expect(edit, "Type", IsEdit, "an edit field")) return false;
  return Deliver(edit, kInputType, 0, reinterpret_cast<LPARAM>(new std::string(text)), "Type");
}

bool PressEnter(HWND window) { return PressKey(window, WM_KEYDOWN, VK_RETURN, "PressEnter"); }
bool PressEsc(HWND window) { return PressKey(window, WM_KEYDOWN, VK_ESCAPE, "PressEsc"); }
bool PressTab(HWND window) { return PressKey(window, WM_KEYDOWN, VK_TAB, "PressTab"); }
bool PressAltF4(HWND window) { return PressKey(window, WM_SYSKEYDOWN, VK_F4, "PressAltF4"); }

bool PressKeyIn(HWND control, UINT virtualKey, bool withControl) {
  if (!IsWindow(control)) {
    ReportDesktopFailure("PressKeyIn: " + HandleText(control) + " is not a window");
    return false;
  }
  HoldControlKey(withControl);
  const bool delivered = Deliver(control, WM_KEYDOWN, virtualKey, 0, "PressKeyIn");
  HoldControlKey(false);
  return delivered;
}

bool CloseBox(HWND window) {
  if (!Expect(window, "CloseBox", IsTopLevel, "a top-level window")) return false;
  return Deliver(window, WM_SYSCOMMAND, SC_CLOSE, 0, "CloseBox");
}

bool SelectListItem(HWND list, int index) {
  if (!Expect(list, "SelectListItem", IsList, "a list box")) return false;
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(list);
    if (window && (index < 0 || index >= static_cast<int>(window->items.size()))) {
      guard.unlock();
      ReportDesktopFailure("SelectListItem: no item " + std::to_string(index));
      return false;
    }
  }
  return Deliver(list, kInputSelect, static_cast<WPARAM>(index), 0, "SelectListItem");
}

bool AnswerMessageBox(HWND box, int buttonId) {
  if (!Expect(box, "AnswerMessageBox", IsMessageBox, "a message box")) return false;
  HWND button = GetDlgItem(box, buttonId);
  if (!button) {
    ReportDesktopFailure("AnswerMessageBox: the box has no button " + std::to_string(buttonId));
    return false;
  }
  if (!Deliver(button, kInputClick, 0, 0, "AnswerMessageBox")) {
    ReportDesktopFailure("AnswerMessageBox: the box took no click");
    return false;
  }
  return WaitForWindowGone(box);
}

bool AnswerFileDialog(HWND dialog, const std::wstring& path, std::string* refusal) {
  if (!Expect(dialog, "AnswerFileDialog", IsFileDialog, "a file dialog")) return false;
  auto* answer = new DialogAnswer;
  answer->kind = DialogAnswer::Path;
  answer->path = path;
  return Answer(dialog, answer, "AnswerFileDialog", refusal);
}

bool AnswerFileDialog(HWND dialog, const std::string& path, std::string* refusal) {
  return AnswerFileDialog(dialog, WideFromAnsi(path), refusal);
}

bool AnswerFileDialogMulti(HWND dialog, const std::wstring& folder, const std::vector<std::wstring>& names,
                           std::string* refusal) {
  if (!Expect(dialog, "AnswerFileDialogMulti", IsFileDialog, "a file dialog")) return false;
  auto* answer = new DialogAnswer;
  answer->kind = DialogAnswer::Names;
  answer->path = folder;
  answer->names = names;
  return Answer(dialog, answer, "AnswerFileDialogMulti", refusal);
}

bool AnswerFileDialogMulti(HWND dialog, const std::string& folder, const std::vector<std::string>& names,
                           std::string* refusal) {
  std::vector<std::wstring> wide;
  for (const std::string& name : names) wide.push_back(WideFromAnsi(name));
  return AnswerFileDialogMulti(dialog, WideFromAnsi(folder), wide, refusal);
}

bool CancelFileDialog(HWND dialog) {
  if (!Expect(dialog, "CancelFileDialog", IsFileDialog, "a file dialog")) return false;
  return Answer(dialog, new DialogAnswer, "CancelFileDialog", nullptr);
}

bool AnswerFolderBrowser(HWND browser, const std::wstring& path, std::string* refusal) {
  if (!Expect(browser, "AnswerFolderBrowser", IsFolderBrowser, "a folder browser")) return false;
  auto* answer = new DialogAnswer;
  answer->kind = DialogAnswer::Path;
  answer->path = path;
  return Answer(browser, answer, "AnswerFolderBrowser", refusal);
}

bool AnswerFolderBrowser(HWND browser, const std::string& path, std::string* refusal) {
  return AnswerFolderBrowser(browser, WideFromAnsi(path), refusal);
}

bool AnswerFolderBrowserWithoutPath(HWND browser) {
  if (!Expect(browser, "AnswerFolderBrowserWithoutPath", IsFolderBrowser, "a folder browser")) return false;
  auto* answer = new DialogAnswer;
  answer->kind = DialogAnswer::FolderWithoutPath;
  return Answer(browser, answer, "AnswerFolderBrowserWithoutPath", nullptr);
}

bool CancelFolderBrowser(HWND browser) {
  if (!Expect(browser, "CancelFolderBrowser", IsFolderBrowser, "a folder browser")) return false;
  return Answer(browser, new DialogAnswer, "CancelFolderBrowser", nullptr);
}

}  // namespace standin
