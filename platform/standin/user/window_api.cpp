// Stand-in: USER32 calls on windows — items, texts, state, focus, long values.
//
// Texts go through WM_GETTEXT and WM_SETTEXT as with Win32, so a dialog of
// another thread answers on its own thread; built-in controls answer at once.
#include <algorithm>
#include <vector>

#include "standin/kernel/code_page.h"
#include "standin/user/window_system.h"

using namespace standin::windows;

// Searches direct children only. The lock is released on return, so the control may be gone by the
// time the caller uses its handle; later calls look the handle up again.
HWND GetDlgItem(HWND dialog, int id) {
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  if (!window) return nullptr;
  Window* child = ChildByIdLocked(*window, id);
  if (!child) {
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
  }
  return child->handle;
}

// Reads the text in the ANSI code page and widens it afterwards. maxCount includes the closing
// zero: with 5, the text "abcdef" comes back as "abcd" and the result is 4.
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  // The zero fill matters when the control is not found: the conversion then sees an empty string,
  // and the caller gets a terminated empty text and 0.
  std::vector<char> ansi(static_cast<size_t>(maxCount) + 1, '\0');
  if (HWND control = GetDlgItem(dialog, id)) {
    SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(ansi.data()));
  }
  const std::wstring wide = standin::WideFromAnsi(ansi.data());
  const size_t count = std::min(wide.size(), static_cast<size_t>(maxCount - 1));
  std::copy(wide.begin(), wide.begin() + count, text);
  text[count] = 0;
  return static_cast<UINT>(count);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return FALSE;
  // The send happens after GetDlgItem has let go of the lock. Holding it here would block the
  // handling of the message, which needs the same non-recursive mutex.
  return static_cast<BOOL>(SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return FALSE;
  return SetEnabledLocked(*window, enable != FALSE) ? TRUE : FALSE;
}

BOOL IsWindow(HWND hwnd) {
  Guard guard(WindowLock());
  return FindLocked(hwnd) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return FALSE;
  BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
  if (command == SW_HIDE) {
    window->style &= ~static_cast<DWORD>(WS_VISIBLE);
  } else {
    window->style |= WS_VISIBLE;
  }
  WindowsChanged().notify_all();
  return wasVisible;
}

// The focus belongs to the thread: only a window of the calling thread can
// take it.
HWND SetFocus(HWND hwnd) {
  Guard guard(WindowLock());
  DWORD me = GetCurrentThreadId();
  // A null handle takes the focus from every top-level window of this thread. If several held one,
  // the result is the last in creation order.
  if (!hwnd) {
    HWND previous = nullptr;
    for (HWND handle : AllWindowsLocked()) {
      Window* window = FindLocked(handle);
      if (window->threadId == me && window->focus) {
        previous = window->focus;
        SetFocusLocked(*window, nullptr);
      }
    }
    return previous;
  }
  Window* window = FindLocked(hwnd);
  if (!window || window->threadId != me) return nullptr;
  // The focus is recorded in the top-level window, not in the control. The lookup cannot fail,
  // since the window was found under the same lock.
  Window* top = FindLocked(TopLevelOfLocked(hwnd));
  HWND previous = top->focus;
  // The focus field names a control inside the window, so focusing the top-level window itself is
  // stored as null.
  SetFocusLocked(*top, top == window ? nullptr : hwnd);
  return previous;
}

BOOL UpdateWindow(HWND hwnd) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return FALSE;
  ++window->repaints;
  WindowsChanged().notify_all();
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  Guard guard(WindowLock());
  return FindLocked(hwnd) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return nullptr;
  // WS_CHILD is tested first: a child answers with its parent, a popup with its owner, and a plain
  // overlapped window with null even if it has an owner.
  if (window->style & WS_CHILD) return window->parent;
  return (window->style & WS_POPUP) ? window->owner : nullptr;
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return 0;
  switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(window->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(window->exStyle);
    case GWLP_ID: return window->id;
    case GWLP_USERDATA: return window->userData;
  }
  if (index == GWLP_WNDPROC && window->kind == WindowKind::Control) {
    // A control that is not subclassed reports the built-in procedure instead of null, so the
    // caller has something to pass to CallWindowProcA.
    return reinterpret_cast<LONG_PTR>(window->subclass ? window->subclass : BuiltInControlProc);
  }
  if (IsDialogLikeLocked(*window)) {
    if (index == DWLP_MSGRESULT) return window->msgResult;
    if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(window->dialogProc);
    if (index == DWLP_USER) return window->dialogUser;
  }
  SetLastError(1413);  // ERROR_INVALID_INDEX
  return 0;
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return 0;
  LONG_PTR previous = 0;
  switch (index) {
    case GWL_STYLE: {
      previous = static_cast<LONG_PTR>(window->style);
      DWORD style = static_cast<DWORD>(value);
      // Runs before the new style is stored because it also clears the focus when the window
      // becomes disabled. Assigning the bits alone would leave the focus on a disabled control.
      SetEnabledLocked(*window, !(style & WS_DISABLED));
      window->style = style;
      return previous;
    }
    case GWL_EXSTYLE:
      previous = static_cast<LONG_PTR>(window->exStyle);
      window->exStyle = static_cast<DWORD>(value);
      return previous;
    case GWLP_ID:
      previous = window->id;
      window->id = value;
      return previous;
    case GWLP_USERDATA:
      previous = window->userData;
      window->userData = value;
      return previous;
  }
  if (index == GWLP_WNDPROC && window->kind == WindowKind::Control) {
    previous = reinterpret_cast<LONG_PTR>(window->subclass ? window->subclass : BuiltInControlProc);
    WNDPROC procedure = reinterpret_cast<WNDPROC>(value);
    // Putting the built-in procedure back is stored as null, the one mark for "not subclassed". A
    // caller that restores what it was given thus returns the control to its first state.
    window->subclass = procedure == BuiltInControlProc ? nullptr : procedure;
    return previous;
  }
  if (IsDialogLikeLocked(*window)) {
    if (index == DWLP_MSGRESULT) {
      previous = window->msgResult;
      window->msgResult = value;
      return previous;
    }
    if (index == DWLP_DLGPROC) {
      previous = reinterpret_cast<LONG_PTR>(window->dialogProc);
      window->dialogProc = reinterpret_cast<DLGPROC>(value);
      return previous;
    }
    if (index == DWLP_USER) {
      previous = window->dialogUser;
      window->dialogUser = value;
      return previous;
    }
  }
  // Reached when the index does not fit the sort of window, such as DWLP_USER on a button. Zero
  // can also be a genuine previous value, so it does not prove failure by itself.
  SetLastError(1413);  // ERROR_INVALID_INDEX
  return 0;
}
