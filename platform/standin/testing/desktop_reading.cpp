// Stand-in desktop: reading what windows show, as the user sees it. Reads go
// to the window system's state directly; no procedure is called.
#include <cstdio>

#include "standin/testing/desktop_internal.h"

namespace standin {

namespace {

using namespace windows;

// A 64-bit pointer takes 16 hex digits plus a short prefix under %p, so 32 bytes hold it with its
// terminator.
std::string HandleText(HWND handle) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%p", static_cast<void*>(handle));
  return buffer;
}

// The window, or nullptr after a failure report (made without the lock).
Window* Lookup(Guard& guard, HWND handle, const char* reading) {
  Window* window = FindLocked(handle);
  if (window) return window;
  // From here the caller's guard no longer holds the lock. A caller that gets nullptr must return
  // without touching window state or unlocking again.
  guard.unlock();
  ReportDesktopFailure(std::string("reading ") + reading + ": " + HandleText(handle) + " is not a window");
  return nullptr;
}

// Fails in two ways with different reports: the handle is no window, which Lookup reports, or it
// is a window of another control type. On success the guard still holds the lock, and the pointer
// may be used only as long as it does.
Window* LookupControl(Guard& guard, HWND handle, ControlType type, const char* reading) {
  Window* window = Lookup(guard, handle, reading);
  if (!window) return nullptr;
  if (window->control == type) return window;
  // Copied before the unlock, because the window's own thread may destroy the window once the lock
  // is free.
  std::string className = window->className;
  guard.unlock();
  ReportDesktopFailure(std::string("reading ") + reading + ": " + HandleText(handle) + " is a " + className);
  return nullptr;
}

// A block of UTF-16 characters as its little-endian bytes.
std::string BytesOf(const std::u16string& block) {
  // Each character gives two bytes, low one first: 0x20AC becomes AC 20. Zero characters are kept,
  // so the result is exactly twice as long as the block.
  std::string bytes;
  for (char16_t c : block) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

}  // namespace

bool ReadWindow(HWND handle, WindowInfo* info) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, handle, "a window");
  // The lookup comes first, so a bad handle is reported even when `info` is null. A null `info` on
  // a good window returns false without a report.
  if (!window || !info) return false;
  info->handle = window->handle;
  info->kind = window->kind;
  info->className = window->className;
  info->text = window->text;
  info->id = static_cast<int>(window->id);
  info->templateId = window->templateId;
  info->threadId = window->threadId;
  info->style = window->style;
  info->exStyle = window->exStyle;
  // These two flags are the window's own style bits. A child with WS_VISIBLE in a hidden parent
  // still reads as visible here; IsEnabledNow asks about the chain of windows instead.
  info->enabled = !(window->style & WS_DISABLED);
  info->visible = (window->style & WS_VISIBLE) != 0;
  info->owner = window->owner;
  // Without WS_CHILD the parent is given as nullptr, whatever the window's field holds.
  info->parent = (window->style & WS_CHILD) ? window->parent : nullptr;
  return true;
}

// The handle is returned after the lock is released, so the control may be gone when the caller
// uses it. A missing dialog and a missing id are reported separately.
HWND Control(HWND dialog, int id) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, dialog, "a control");
  if (!window) return nullptr;
  if (Window* child = ChildByIdLocked(*window, id)) return child->handle;
  guard.unlock();
  ReportDesktopFailure("window " + HandleText(dialog) + " has no control " + std::to_string(id));
  return nullptr;
}

// An empty result can mean an empty text or a missing window; only the second leaves a report. The
// copy is made before the guard lets go of the lock.
std::string TextOf(HWND handle) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, handle, "a text");
  return window ? window->text : std::string();
}

bool IsEnabledNow(HWND handle) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, handle, "the enabled state");
  return window && EnabledChainLocked(*window);
}

// Reads the field of exactly the window given and does not climb from a child to its top-level
// window, as PressKey does. nullptr without a report means that no focus is recorded.
HWND FocusOf(HWND topLevel) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, topLevel, "the focus");
  return window ? window->focus : nullptr;
}

int EditLimitOf(HWND edit) {
  Guard guard(WindowLock());
  Window* window = LookupControl(guard, edit, ControlType::Edit, "an edit limit");
  return window ? static_cast<int>(window->limit) : 0;
}

std::vector<ListBoxItem> ListItemsOf(HWND list) {
  Guard guard(WindowLock());
  Window* window = LookupControl(guard, list, ControlType::ListBox, "list items");
  std::vector<ListBoxItem> items;
  if (!window) return items;
  for (const ListItem& item : window->items) items.push_back({item.text, item.data});
  return items;
}

int ListSelectionOf(HWND list) {
  Guard guard(WindowLock());
  Window* window = LookupControl(guard, list, ControlType::ListBox, "a list selection");
  return window ? window->selection : -1;
}

ProgressState ProgressOf(HWND bar) {
  Guard guard(WindowLock());
  Window* window = LookupControl(guard, bar, ControlType::Progress, "a progress bar");
  ProgressState state;
  if (!window) return state;
  state.low = window->low;
  state.high = window->high;
  state.position = window->position;
  return state;
}

// The type is checked before it serves as an index: ICON_SMALL is 0 and ICON_BIG is 1. Another
// value, such as ICON_SMALL2, gives nullptr without a report.
HICON IconOf(HWND handle, int type) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, handle, "an icon");
  if (!window || (type != ICON_SMALL && type != ICON_BIG)) return nullptr;
  return window->icons[type];
}

int RepaintCount(HWND handle) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, handle, "a repaint count");
  return window ? window->repaints : 0;
}

bool ReadMessageBox(HWND box, MessageBoxContents* contents) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, box, "a message box");
  if (!window) return false;
  if (!window->messageBox) {
    guard.unlock();
    ReportDesktopFailure("reading a message box: " + HandleText(box) + " is not one");
    return false;
  }
  contents->text = window->messageBox->text;
  contents->caption = window->messageBox->caption;
  contents->type = window->messageBox->type;
  // Keeps only the icon bits of the style: MB_OKCANCEL | MB_ICONWARNING is 0x31 and leaves 0x30.
  contents->icon = window->messageBox->type & MB_ICONMASK;
  contents->buttons = window->messageBox->buttons;
  contents->owner = window->owner;
  return true;
}

bool ReadFileDialog(HWND dialog, FileDialogParameters* parameters) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, dialog, "a file dialog");
  if (!window) return false;
  if (!window->fileDialog) {
    guard.unlock();
    ReportDesktopFailure("reading a file dialog: " + HandleText(dialog) + " is not one");
    return false;
  }
  *parameters = window->fileDialog->parameters;
  return true;
}

bool ReadFolderBrowser(HWND browser, FolderBrowserParameters* parameters) {
  Guard guard(WindowLock());
  Window* window = Lookup(guard, browser, "a folder browser");
  if (!window) return false;
  if (!window->folderBrowser) {
    guard.unlock();
    ReportDesktopFailure("reading a folder browser: " + HandleText(browser) + " is not one");
    return false;
  }
  *parameters = window->folderBrowser->parameters;
  return true;
}

// Unlike the other reads, this one returns false without a report when no memory is held for the
// handle, so a test can ask without failing.
bool EditMemoryOf(HWND edit, EditMemoryBytes* memory) {
  Guard guard(WindowLock());
  const EditMemory* held = EditMemoryOfLocked(edit);
  if (!held) return false;
  memory->block = BytesOf(held->block);
  memory->undoBlock = BytesOf(held->undoBlock);
  // Emptied first, so that a structure used for an earlier read does not keep that read's blocks.
  memory->released.clear();
  for (const std::u16string& block : held->released) memory->released.push_back(BytesOf(block));
  return true;
}

}  // namespace standin
