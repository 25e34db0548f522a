// Stand-in: a dialog window's procedure call, the platform's default dialog
// handling (DefDlgProcA) and the dialog keyboard (IsDialogMessageA).
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

bool IsPushButtonLocked(const Window& control) {
  if (control.control != ControlType::Button) return false;
  DWORD type = control.style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

bool TakesTabLocked(const Window& control) {
  return (control.style & WS_TABSTOP) && (control.style & WS_VISIBLE) && !(control.style & WS_DISABLED);
}

// The next (or previous) tab stop after `from` in template order, wrapping.
HWND NextTabStopLocked(const Window& dialog, HWND from, bool previous) {
  const std::vector<HWND>& children = dialog.children;
  int count = static_cast<int>(children.size());
  if (count == 0) return nullptr;
  // Start one place outside the list, so that when `from` is null or not a child the first step
  // lands on the first child (or on the last when going back).
  int start = previous ? count : -1;
  for (int i = 0; i < count; ++i) {
    if (children[i] == from) start = i;
  }
  for (int step = 1; step <= count; ++step) {
    // Adding 2 * count keeps the dividend from going negative: with 3 children, going back from
    // index 0 gives (0 - 1 + 6) % 3 = 2. The last step comes back to `from` itself, so a lone tab
    // stop keeps the focus.
    int index = previous ? (start - step + 2 * count) % count : (start + step) % count;
    Window* control = FindLocked(children[index]);
    if (control && TakesTabLocked(*control)) return children[index];
  }
  return nullptr;
}

// An id stored by DM_SETDEFID wins over the styles; otherwise the first child styled as default
// button counts. 0 means there is none.
int DefaultButtonIdLocked(const Window& dialog) {
  if (dialog.defaultId) return dialog.defaultId;
  for (HWND child : dialog.children) {
    Window* control = FindLocked(child);
    if (control && control->control == ControlType::Button && (control->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return static_cast<int>(control->id);
    }
  }
  return 0;
}

// Messages whose result is the procedure's return value itself, not DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
  return message == WM_INITDIALOG || (message >= 0x0132 && message <= 0x0138) || message == 0x0039 ||
         message == 0x002E || message == 0x002F || message == 0x0037;
}

void SendCommand(HWND dialog, int id, HWND control) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

void PressEnterIn(HWND dialog) {
  HWND focusButton = nullptr;
  int focusId = 0;
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(dialog);
    if (!window) return;
    Window* focus = FindLocked(window->focus);
    if (focus && IsPushButtonLocked(*focus)) {
      focusButton = focus->handle;
      focusId = static_cast<int>(focus->id);
    }
  }
  // A push button with the focus is the one that Enter presses.
  if (focusButton) {
    SendCommand(dialog, focusId, focusButton);
    return;
  }
  // Sent with the lock released, so the dialog may be gone afterwards; it is looked up again
  // below.
  LRESULT defId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  HWND target = nullptr;
  int id = IDOK;
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(dialog);
    if (!window) return;
    // Without DC_HASDEFID in the high word, or with the default button missing or disabled, id
    // stays IDOK. The command is then sent even if no such control exists, with a null handle.
    Window* button = HIWORD(defId) == DC_HASDEFID ? ChildByIdLocked(*window, LOWORD(defId)) : nullptr;
    if (button && !(button->style & WS_DISABLED)) {
      id = LOWORD(defId);
      target = button->handle;
    } else if (Window* ok = ChildByIdLocked(*window, IDOK)) {
      target = ok->handle;
    }
  }
  SendCommand(dialog, id, target);
}

}  // namespace

// The procedure is read under the lock but called without it, because it may send messages or
// destroy the dialog. Hence the second lookup before msgResult is read.
LRESULT CallDialogWindow(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = nullptr;
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(dialog);
    if (!window) return 0;
    proc = window->dialogProc;
  }
  INT_PTR handled = proc ? proc(dialog, message, wParam, lParam) : FALSE;
  // FALSE, or no procedure at all, leads to the default handling. For WM_INITDIALOG that yields 0,
  // so InitDialog leaves the focus alone.
  if (!handled) return DefDlgProcA(dialog, message, wParam, lParam);
  if (ReturnsDirectly(message)) return handled;
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  return window ? window->msgResult : 0;
}

}  // namespace windows
}  // namespace standin

using namespace standin::windows;

// The cases in the first switch take the lock themselves, since some must release it before
// sending a further message. Those after it share one guard and send nothing.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: {
      // The close box acts as the Cancel button, unless that is disabled.
      Guard guard(WindowLock());
      Window* window = FindLocked(dialog);
      if (!window) return 0;
      Window* cancel = ChildByIdLocked(*window, IDCANCEL);
      if (!cancel || !(cancel->style & WS_DISABLED)) {
        // Posted, not sent, so the procedure sees the command only after WM_CLOSE has returned. A
        // dialog without a Cancel button still gets it, with a null handle.
        PostToWindowLocked(*window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                           reinterpret_cast<LPARAM>(cancel ? cancel->handle : nullptr));
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam internally, so they are masked off before
      // comparing.
      if ((wParam & 0xFFF0) == SC_CLOSE) return SendMessageA(dialog, WM_CLOSE, 0, 0);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4) {
        HWND top = nullptr;
        {
          Guard guard(WindowLock());
          top = TopLevelOfLocked(dialog);
        }
        SendMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_NEXTDLGCTL: {
      Guard guard(WindowLock());
      Window* window = FindLocked(dialog);
      if (!window) return 0;
      // A nonzero low word of lParam means wParam is the control's handle; otherwise wParam is a
      // direction, nonzero for the previous tab stop.
      HWND target =
          LOWORD(lParam) ? reinterpret_cast<HWND>(wParam) : NextTabStopLocked(*window, window->focus, wParam != 0);
      if (target) SetFocusLocked(*window, target);
      return 0;
    }
  }
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  if (!window) return 0;
  switch (message) {
    case DM_GETDEFID: {
      int id = DefaultButtonIdLocked(*window);
      return id ? MAKELRESULT(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      // The old default button becomes a plain push button, the new one the default.
      if (Window* old = ChildByIdLocked(*window, DefaultButtonIdLocked(*window))) {
        if ((old->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) old->style &= ~static_cast<DWORD>(BS_DEFPUSHBUTTON);
      }
      window->defaultId = static_cast<int>(wParam);
      if (Window* button = ChildByIdLocked(*window, static_cast<int>(wParam))) {
        // The type check matters because the styles are plain numbers: setting the bit on a check
        // box (2) would make it an automatic one (3).
        if ((button->style & BS_TYPEMASK) == BS_PUSHBUTTON) button->style |= BS_DEFPUSHBUTTON;
      }
      return TRUE;
    }
  }
  LRESULT result = 0;
  DefaultWindowMessageLocked(*window, message, wParam, lParam, &result);
  return result;
}

// TRUE means the message has been dealt with, including by dispatching it here, so the caller must
// not dispatch it again. FALSE leaves it to the caller, as RunModalLoop does for messages of other
// windows.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
  if (!msg) return FALSE;
  {
    Guard guard(WindowLock());
    Window* window = FindLocked(dialog);
    if (!window || !msg->hwnd) return FALSE;
    if (msg->hwnd != dialog && TopLevelOfLocked(msg->hwnd) != dialog) return FALSE;
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
      HWND next = NextTabStopLocked(*window, window->focus, false);
      if (next) SetFocusLocked(*window, next);
      // Tab is used up even when no control can take the focus.
      return TRUE;
    }
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
    SendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL));
    return TRUE;
  }
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
    PressEnterIn(dialog);
    return TRUE;
  }
  DispatchMessageA(msg);
  return TRUE;
}
