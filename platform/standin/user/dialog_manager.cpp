// Stand-in: dialogs from templates, the modal loop, EndDialog, DestroyWindow.
//
// DialogBox: the dialog and its controls are created (hidden), the owner is
// disabled if it was enabled, WM_INITDIALOG goes to the procedure (wParam: the
// first tab stop; TRUE puts the focus there), the dialog is shown and its
// modal loop runs on the calling thread until EndDialog. The loop dispatches
// every window of the thread, so other windows' timers keep ticking. At the
// end the owner is enabled again if it was enabled before, and the dialog is
// destroyed (WM_DESTROY to the procedure).
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

int MulDivRound(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  return static_cast<int>(product >= 0 ? (product + denominator / 2) / denominator
                                       : (product - denominator / 2) / denominator);
}

// Dialog base units in pixels: 6 x 13 for "MS Shell Dlg" 8 (and its
// relatives), otherwise derived from the point size at 96 dots per inch; the
// system font without a FONT statement.
void SetBaseUnits(Window& dialog, const DialogTemplate& dialogTemplate) {
  if (!(dialogTemplate.style & DS_SETFONT) || dialogTemplate.fontPointSize <= 0) {
    dialog.baseUnitX = 8;
    dialog.baseUnitY = 16;
    return;
  }
  int height = MulDivRound(dialogTemplate.fontPointSize, 96, 72) + 2;
  if (dialogTemplate.fontPointSize == 8) height = 13;
  dialog.baseUnitY = height;
  dialog.baseUnitX = MulDivRound(height, 6, 13);
}

HWND FirstTabStopLocked(const Window& dialog) {
  for (HWND child : dialog.children) {
    Window* control = FindLocked(child);
    if (control && (control->style & WS_TABSTOP) && (control->style & WS_VISIBLE) && !(control->style & WS_DISABLED)) {
      return child;
    }
  }
  return nullptr;
}

// Creates the dialog and its controls, hidden; nullptr when the owner is not
// a window or a control's class is unknown.
HWND BuildDialog(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc) {
  Guard guard(WindowLock());
  HWND ownerTop = nullptr;
  if (owner) {
    ownerTop = TopLevelOfLocked(owner);
    if (!ownerTop) return nullptr;
  }
  for (const ControlTemplate& control : dialogTemplate.controls) {
    if (ControlTypeOfClass(control.className) == ControlType::None) return nullptr;
  }
  DWORD style = (dialogTemplate.style & ~static_cast<DWORD>(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  Window* dialog = CreateWindowLocked(WindowKind::Dialog, "#32770", dialogTemplate.caption, style,
                                      dialogTemplate.exStyle, 0, nullptr, ownerTop);
  dialog->dialogProc = proc;
  dialog->templateId = dialogTemplate.id;
  SetBaseUnits(*dialog, dialogTemplate);
  auto x = [dialog](int units) { return MulDivRound(units, dialog->baseUnitX, 4); };
  auto y = [dialog](int units) { return MulDivRound(units, dialog->baseUnitY, 8); };
  PlaceTopLevelLocked(*dialog, x(dialogTemplate.x), y(dialogTemplate.y), x(dialogTemplate.cx), y(dialogTemplate.cy),
                      (dialogTemplate.style & DS_CENTER) != 0);
  HWND handle = dialog->handle;
  for (const ControlTemplate& control : dialogTemplate.controls) {
    // A DIALOG template keeps ids in 16 bits (-1 becomes 0xFFFF), DIALOGEX in 32.
    LONG_PTR id = dialogTemplate.extended ? control.id : (control.id & 0xFFFF);
    Window* child = CreateWindowLocked(WindowKind::Control, control.className, control.text, control.style | WS_CHILD,
                                       control.exStyle, id, handle, nullptr);
    PlaceChildLocked(*child, *FindLocked(handle), x(control.x), y(control.y), x(control.cx), y(control.cy));
  }
  return handle;
}

// WM_INITDIALOG; a TRUE result puts the focus on the first tab stop.
void InitDialog(HWND dialog, LPARAM initParam) {
  HWND first = nullptr;
  {
    Guard guard(WindowLock());
    if (Window* window = FindLocked(dialog)) first = FirstTabStopLocked(*window);
  }
  LRESULT setFocus = CallDialogWindow(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam);
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  if (window && setFocus && first && FindLocked(first)) SetFocusLocked(*window, first);
}

void Show(HWND dialog) {
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  if (window && !window->ended) {
    window->style |= WS_VISIBLE;
    WindowsChanged().notify_all();
  }
}

}  // namespace

bool DisableOwnerForModal(HWND owner) {
  Guard guard(WindowLock());
  Window* window = FindLocked(owner);
  if (!window || (window->style & WS_DISABLED)) return false;
  SetEnabledLocked(*window, false);
  return true;
}

void RunModalLoop(HWND dialog) {
  for (;;) {
    {
      Guard guard(WindowLock());
      Window* window = FindLocked(dialog);
      if (!window || window->ended) return;
    }
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) {
      // WM_QUIT ends the dialog; the request stays for the loop outside.
      PostQuitMessage(static_cast<int>(msg.wParam));
      EndDialog(dialog, 0);
      return;
    }
    if (got == -1) return;
    if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
  }
}

INT_PTR RunModal(HWND dialog, HWND owner, bool ownerWasEnabled) {
  Show(dialog);
  RunModalLoop(dialog);
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  INT_PTR result = 0;
  {
    Guard guard(WindowLock());
    if (Window* window = FindLocked(dialog)) result = window->result;
  }
  DestroyWindow(dialog);
  return result;
}

}  // namespace windows

INT_PTR DialogBoxFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM initParam) {
  using namespace windows;
  HWND dialog = BuildDialog(dialogTemplate, owner, proc);
  if (!dialog) return -1;
  HWND ownerTop = nullptr;
  {
    Guard guard(WindowLock());
    if (Window* window = FindLocked(dialog)) ownerTop = window->owner;
  }
  bool ownerWasEnabled = ownerTop && DisableOwnerForModal(ownerTop);
  InitDialog(dialog, initParam);
  return RunModal(dialog, ownerTop, ownerWasEnabled);
}

HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM initParam) {
  using namespace windows;
  HWND dialog = BuildDialog(dialogTemplate, owner, proc);
  if (!dialog) return nullptr;
  InitDialog(dialog, initParam);
  Show(dialog);
  return IsWindow(dialog) ? dialog : nullptr;
}

}  // namespace standin

using namespace standin::windows;

BOOL EndDialog(HWND dialog, INT_PTR result) {
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  if (!window || !IsDialogLikeLocked(*window)) return FALSE;
  window->ended = true;
  window->result = result;
  window->style &= ~static_cast<DWORD>(WS_VISIBLE);
  // Wakes the modal loop, wherever EndDialog was called from; the input
  // that ended it has been dealt with.
  PostToWindowLocked(*window, WM_NULL, 0, 0);
  SettleThreadInputLocked(window->threadId);
  WindowsChanged().notify_all();
  return TRUE;
}

BOOL DestroyWindow(HWND hwnd) {
  std::vector<HWND> owned;
  bool dialogLike = false;
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(hwnd);
    if (!window) return FALSE;
    if (window->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    for (HWND other : AllWindowsLocked()) {
      Window* candidate = FindLocked(other);
      if (candidate->owner == hwnd && candidate->threadId == window->threadId) owned.push_back(other);
    }
    dialogLike = IsDialogLikeLocked(*window);
  }
  // Owned windows go first, as with Win32.
  for (HWND other : owned) DestroyWindow(other);
  if (dialogLike) CallDialogWindow(hwnd, WM_DESTROY, 0, 0);
  Guard guard(WindowLock());
  RemoveWindowLocked(hwnd);
  return TRUE;
}
