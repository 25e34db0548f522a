// Stand-in: the window table. Handles are serial numbers, never reused.
#include "standin/user/window_system.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace standin {
namespace windows {

namespace {

// Serials only grow, so the map's key order is the creation order. Each record sits behind a
// unique_ptr, so a Window pointer stays valid while other windows come and go, until its own entry
// is erased.
struct Table {
  std::mutex lock;
  std::condition_variable changed;
  uintptr_t nextSerial = 1;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;  // by handle value: creation order
};

// Never destroyed, so that threads ending during the process's exit still
// find it.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

uintptr_t Key(HWND handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

// The mutex is not recursive. Functions with Locked in their names expect the caller to hold it,
// and code that holds it must not call API functions that take it, such as GetDlgItem or IsWindow.
std::mutex& WindowLock() { return TheTable().lock; }
std::condition_variable& WindowsChanged() { return TheTable().changed; }

// The pointer may be used only while the lock is held, as another thread can remove the window
// afterwards. Keep the handle across an unlock and look it up again.
Window* FindLocked(HWND handle) {
  if (!handle) return nullptr;
  auto& windows = TheTable().windows;
  auto found = windows.find(Key(handle));
  return found == windows.end() ? nullptr : found->second.get();
}

// Registers the record and links it to its parent, but sends no message and sets no rectangle. The
// first window gets serial 1 and handle 0x10004, the next 0x10008.
Window* CreateWindowLocked(WindowKind kind, const std::string& className, const std::string& text, DWORD style,
                           DWORD exStyle, LONG_PTR id, HWND parent, HWND owner) {
  Table& table = TheTable();
  EnsureCurrentThreadQueueLocked();
  auto window = std::make_unique<Window>();
  // Spaced by 4 like real handles; the serial alone makes the handle unique.
  window->handle = reinterpret_cast<HWND>(table.nextSerial++ * 4 + 0x10000);
  window->kind = kind;
  window->control = kind == WindowKind::Control ? ControlTypeOfClass(className) : ControlType::None;
  window->className = window->control != ControlType::None ? RegisteredClassName(window->control) : className;
  window->text = text;
  // An edit also keeps its text in its own memory block, which the plain assignment above does not
  // fill.
  if (window->control == ControlType::Edit) SetEditTextLocked(*window, text);
  window->style = style;
  window->exStyle = exStyle;
  window->id = id;
  window->parent = parent;
  window->owner = owner;
  window->threadId = GetCurrentThreadId();
  if (Window* parentWindow = FindLocked(parent)) parentWindow->children.push_back(window->handle);
  // Taken before the move below, which leaves the unique_ptr empty.
  Window* result = window.get();
  table.windows[Key(window->handle)] = std::move(window);
  table.changed.notify_all();
  return result;
}

void RemoveWindowLocked(HWND handle) {
  Window* window = FindLocked(handle);
  if (!window) return;
  // Works on a copy because each recursive call erases its child from this window's list, which
  // would upset a loop over the original.
  std::vector<HWND> children = window->children;
  for (HWND child : children) RemoveWindowLocked(child);
  if (Window* parent = FindLocked(window->parent)) {
    auto& siblings = parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
  }
  // The focus of the top-level window that held this one goes.
  for (auto& entry : TheTable().windows) {
    if (entry.second->focus == handle) entry.second->focus = nullptr;
  }
  // These steps still read the record or its thread id, so they must come before the erase, which
  // frees it.
  if (window->control == ControlType::Edit) KeepEditMemoryLocked(*window);
  ForgetWindowInQueuesLocked(handle);
  SettleThreadInputLocked(window->threadId);
  TheTable().windows.erase(Key(handle));
  TheTable().changed.notify_all();
}

std::vector<HWND> AllWindowsLocked() {
  std::vector<HWND> all;
  for (auto& entry : TheTable().windows) all.push_back(entry.second->handle);
  return all;
}

// Climbs through parents only while WS_CHILD is set, so an owned popup is its own top level. An
// unknown handle gives null.
HWND TopLevelOfLocked(HWND handle) {
  Window* window = FindLocked(handle);
  while (window && (window->style & WS_CHILD) && FindLocked(window->parent)) {
    window = FindLocked(window->parent);
  }
  return window ? window->handle : nullptr;
}

bool EnabledChainLocked(const Window& window) {
  // The walk ends at the first window without WS_CHILD. A disabled owner therefore does not count
  // against a popup, which is what lets a modal dialog work while its owner is disabled.
  for (const Window* w = &window; w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr) {
    if (w->style & WS_DISABLED) return false;
  }
  return true;
}

bool VisibleChainLocked(const Window& window) {
  for (const Window* w = &window; w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE)) return false;
  }
  return true;
}

bool IsDialogLikeLocked(const Window& window) { return window.kind != WindowKind::Control; }

void SetFocusLocked(Window& topLevel, HWND control) {
  topLevel.focus = control;
  TheTable().changed.notify_all();
}

bool SetEnabledLocked(Window& window, bool enable) {
  bool wasDisabled = (window.style & WS_DISABLED) != 0;
  if (enable) {
    window.style &= ~static_cast<DWORD>(WS_DISABLED);
  } else {
    window.style |= WS_DISABLED;
    // A disabled window, or one inside a disabled window, cannot keep the focus.
    for (auto& entry : TheTable().windows) {
      Window& top = *entry.second;
      if (!top.focus) continue;
      // Climbs from the focused control to see whether the disabled window is on its path.
      // Disabling a dialog thus clears the focus of an edit inside it, while a focus elsewhere
      // stays.
      for (Window* w = FindLocked(top.focus); w; w = (w->style & WS_CHILD) ? FindLocked(w->parent) : nullptr) {
        if (w == &window) {
          top.focus = nullptr;
          break;
        }
      }
    }
  }
  TheTable().changed.notify_all();
  return wasDisabled;
}

// Looks at direct children in creation order, so the first one wins when an id occurs twice.
Window* ChildByIdLocked(const Window& dialog, int id) {
  for (HWND child : dialog.children) {
    Window* window = FindLocked(child);
    if (window && window->id == static_cast<LONG_PTR>(id)) return window;
  }
  return nullptr;
}

// With "hello" and a maxCount of 4 the buffer receives "hel" and a zero, and the result is 3. A
// null buffer or a count below 1 writes nothing, not even the zero.
int CopyTextOut(const std::string& text, char* buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  size_t count = std::min(text.size(), static_cast<size_t>(maxCount - 1));
  memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

}  // namespace windows
}  // namespace standin
