// Stand-in: USER32 calls on windows — items, texts, state, focus, long values.
//
// Texts go through WM_GETTEXT and WM_SETTEXT as with Win32, so a dialog of
// another thread answers on its own thread; built-in controls answer at once.
#include <algorithm>
#include <vector>

#include "standin/kernel/code_page.h"
#include "standin/user/window_system.h"

using namespace standin::windows;

namespace {

// The window that a top-level sibling list is ordered by: newest on top.
std::vector<HWND> SiblingsLocked(const Window& window) {
  if (Window* parent = (window.style & WS_CHILD) ? FindLocked(window.parent) : nullptr) {
    return parent->children;
  }
  std::vector<HWND> topLevel;
  std::vector<HWND> all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* candidate = FindLocked(*it);
    if (!(candidate->style & WS_CHILD)) topLevel.push_back(*it);
  }
  return topLevel;
}

}  // namespace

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

int GetDlgCtrlID(HWND control) {
  Guard guard(WindowLock());
  Window* window = FindLocked(control);
  return window ? static_cast<int>(window->id) : 0;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    if (text && maxCount > 0) text[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(
      SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR text, int maxCount) {
  if (!text || maxCount <= 0) return 0;
  std::vector<char> ansi(static_cast<size_t>(maxCount) + 1, '\0');
  GetDlgItemTextA(dialog, id, ansi.data(), maxCount);
  const std::wstring wide = standin::WideFromAnsi(ansi.data());
  const size_t count = std::min(wide.size(), static_cast<size_t>(maxCount - 1));
  std::copy(wide.begin(), wide.begin() + count, text);
  text[count] = 0;
  return static_cast<UINT>(count);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return FALSE;
  return static_cast<BOOL>(SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
  if (text && maxCount > 0) text[0] = '\0';
  if (!IsWindow(window)) return 0;
  return static_cast<int>(
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) { return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0)); }

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsWindow(window)) return FALSE;
  return static_cast<BOOL>(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetClassNameA(HWND hwnd, LPSTR className, int maxCount) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return 0;
  return CopyTextOut(window->className, className, maxCount);
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return FALSE;
  return SetEnabledLocked(*window, enable != FALSE) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsWindow(HWND hwnd) {
  Guard guard(WindowLock());
  return FindLocked(hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  return window && VisibleChainLocked(*window) ? TRUE : FALSE;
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
  Window* top = FindLocked(TopLevelOfLocked(hwnd));
  HWND previous = top->focus;
  SetFocusLocked(*top, top == window ? nullptr : hwnd);
  return previous;
}

HWND GetFocus(void) {
  Guard guard(WindowLock());
  DWORD me = GetCurrentThreadId();
  std::vector<HWND> all = AllWindowsLocked();
  // The newest visible, enabled top-level window of the thread is the active one.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* window = FindLocked(*it);
    if (window->threadId == me && !(window->style & WS_CHILD) && (window->style & WS_VISIBLE) &&
        !(window->style & WS_DISABLED)) {
      return window->focus;
    }
  }
  return nullptr;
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
  if (window->style & WS_CHILD) return window->parent;
  return (window->style & WS_POPUP) ? window->owner : nullptr;
}

HWND GetWindow(HWND hwnd, UINT command) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return nullptr;
  if (command == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
  if (command == GW_OWNER) return (window->style & WS_CHILD) ? nullptr : window->owner;
  std::vector<HWND> siblings = SiblingsLocked(*window);
  if (siblings.empty()) return nullptr;
  if (command == GW_HWNDFIRST) return siblings.front();
  if (command == GW_HWNDLAST) return siblings.back();
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] != hwnd) continue;
    if (command == GW_HWNDNEXT) return i + 1 < siblings.size() ? siblings[i + 1] : nullptr;
    if (command == GW_HWNDPREV) return i > 0 ? siblings[i - 1] : nullptr;
  }
  return nullptr;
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
  SetLastError(1413);  // ERROR_INVALID_INDEX
  return 0;
}

LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}
