// Stand-in, testing: USER32 calls that the program makes nowhere and the
// tests do: window texts, classes, state, order and long values, the
// window rectangles and their mapping (window_geometry.cpp places windows),
// and PeekMessageA.
// They answer from the window system's state, as the calls of the product
// part do.
#include <vector>

#include "standin/user/window_system.h"

using namespace standin::windows;

namespace {

// The window that a top-level sibling list is ordered by: newest on top.
std::vector<HWND> SiblingsLocked(const Window& window) {
  // A child's siblings are its parent's children in the order the parent keeps them. A child whose
  // parent is not found falls through to the top-level list, which leaves child windows out, so it
  // will not find itself there.
  if (Window* parent = (window.style & WS_CHILD) ? FindLocked(window.parent) : nullptr) {
    return parent->children;
  }
  std::vector<HWND> topLevel;
  std::vector<HWND> all = AllWindowsLocked();
  // Walking the list from its back puts the newest window first. The caller holds the window lock
  // from the listing through the lookups, since each result of FindLocked is used without a null
  // check.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* candidate = FindLocked(*it);
    if (!(candidate->style & WS_CHILD)) topLevel.push_back(*it);
  }
  return topLevel;
}

}  // namespace

int GetDlgCtrlID(HWND control) {
  Guard guard(WindowLock());
  Window* window = FindLocked(control);
  return window ? static_cast<int>(window->id) : 0;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    // A missing control still leaves the caller an empty string, provided the buffer has room for
    // the terminator.
    if (text && maxCount > 0) text[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(
      SendMessageA(control, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
  // The buffer is emptied before the window is checked, so a failed call does not leave old text
  // in it.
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

BOOL IsWindowEnabled(HWND hwnd) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  // Only the window's own style bit counts here; a disabled parent does not make its child report
  // as disabled.
  return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  return window && VisibleChainLocked(*window) ? TRUE : FALSE;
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
      // The first match ends the search even when its focus is null; older windows of the thread
      // are not asked.
      return window->focus;
    }
  }
  return nullptr;
}

HWND GetWindow(HWND hwnd, UINT command) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window) return nullptr;
  if (command == GW_CHILD) return window->children.empty() ? nullptr : window->children.front();
  if (command == GW_OWNER) return (window->style & WS_CHILD) ? nullptr : window->owner;
  // The remaining commands read one front-to-back list. With siblings A, B, C and `hwnd` B,
  // GW_HWNDNEXT gives C and GW_HWNDPREV gives A; past either end, or for a command not handled
  // here, the answer is null.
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

// The cast narrows the pointer-sized value to a LONG, so a value that needs more bits does not
// come back whole.
LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

// ---- window rectangles -----------------------------------------------------------

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  if (!window || !rect || !IsDialogLikeLocked(*window)) return FALSE;
  auto map = [](LONG value, int base, int units) {
    // The product is formed in long long so that a large coordinate cannot overflow before the
    // division. Halves round away from zero: 5 units with base 6 over 4 is 30, plus 2, over 4, so
    // 8; -5 gives -8.
    long long product = static_cast<long long>(value) * base;
    return static_cast<LONG>(product >= 0 ? (product + units / 2) / units : (product - units / 2) / units);
  };
  // Horizontal dialog units are quarters of the base width, vertical ones eighths of the base
  // height.
  rect->left = map(rect->left, window->baseUnitX, 4);
  rect->right = map(rect->right, window->baseUnitX, 4);
  rect->top = map(rect->top, window->baseUnitY, 8);
  rect->bottom = map(rect->bottom, window->baseUnitY, 8);
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window || !rect) return FALSE;
  *rect = window->windowRect;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  Guard guard(WindowLock());
  // A null handle passes this check; only a non-null handle that names no window is refused.
  if ((from && !FindLocked(from)) || (to && !FindLocked(to))) return 0;
  POINT fromOrigin = ClientOriginOfLocked(from);
  POINT toOrigin = ClientOriginOfLocked(to);
  // With client origins (100, 50) and (30, 20) the shift is (70, 30), so the point (5, 5) becomes
  // (75, 35).
  LONG dx = fromOrigin.x - toOrigin.x;
  LONG dy = fromOrigin.y - toOrigin.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // The result packs the low 16 bits of each shift, horizontal in the low word, while the points
  // themselves move by the full values.
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  Guard guard(WindowLock());
  Window* window = FindLocked(hwnd);
  if (!window || !point) return FALSE;
  point->x -= window->clientRect.left;
  point->y -= window->clientRect.top;
  return TRUE;
}

// ---- the message queue -------------------------------------------------------

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT remove) {
  // Only the PM_REMOVE bit is passed on; other flags in `remove` have no effect.
  return PeekHere(msg, window, filterMin, filterMax, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}
