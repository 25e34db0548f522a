// Stand-in desktop: finding and waiting for windows, describing the screen.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include "standin/testing/desktop_internal.h"

namespace standin {

namespace {

using namespace windows;
// A steady clock, so changing the system time neither shortens nor stretches a wait.
typedef std::chrono::steady_clock Clock;

DesktopFailureHandler failureHandler = nullptr;
// Guards just the handler pointer and is separate from the window lock.
std::mutex failureLock;

// Fields of the match left at zero or empty are not tested. The caption must be equal to the
// letter, while the class name ignores case, as Windows does. The caller holds the window lock.
bool MatchesLocked(const Window& window, const WindowMatch& match) {
  if (window.style & WS_CHILD) return false;
  if (match.kind != WindowKind::Any && window.kind != match.kind) return false;
  if (match.dialogId && window.templateId != match.dialogId) return false;
  if (!match.caption.empty() && window.text != match.caption) return false;
  if (!match.className.empty() && strcasecmp(window.className.c_str(), match.className.c_str()) != 0) {
    return false;
  }
  if (match.threadId && window.threadId != match.threadId) return false;
  if (match.owner && window.owner != match.owner) return false;
  return match.includeHidden || VisibleChainLocked(window);
}

// Walks the list backwards to put the newest window first; FindWindowMatching and WaitForWindow
// rely on that when they take the front entry.
std::vector<HWND> MatchingLocked(const WindowMatch& match) {
  std::vector<HWND> found;
  std::vector<HWND> all = AllWindowsLocked();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (MatchesLocked(*FindLocked(*it), match)) found.push_back(*it);
  }
  return found;
}

// Escapes line breaks and quotes so that a text of several lines stays on one line of the report.
// Backslashes are copied as they are, so this is for reading and not for parsing back.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string HandleText(HWND handle) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%p", static_cast<void*>(handle));
  return buffer;
}

// Names just the conditions that were set, for example "dialog with template 101 on thread 7".
// Kind Any reads as "window".
std::string DescribeMatch(const WindowMatch& match) {
  std::ostringstream out;
  out << WindowKindName(match.kind);
  if (match.dialogId) out << " with template " << match.dialogId;
  if (!match.caption.empty()) out << " captioned " << Quoted(match.caption);
  if (!match.className.empty()) out << " of class " << match.className;
  if (match.threadId) out << " on thread " << match.threadId;
  if (match.owner) out << " owned by " << HandleText(match.owner);
  return out.str();
}

void DescribeControlLocked(const Window& control, std::ostringstream& out, HWND focus) {
  // The id is printed in decimal: the folder browser's title static, 0x3742, shows as 14146.
  out << "    " << static_cast<long>(control.id) << " " << control.className << " " << Quoted(control.text);
  if (control.style & WS_DISABLED) out << " disabled";
  if (!(control.style & WS_VISIBLE)) out << " hidden";
  if (control.handle == focus) out << " focus";
  switch (control.control) {
    case ControlType::Button:
      // The button type is a number in the low bits, not a set of flags. A group box is 7 and a
      // default button 1, so without the mask and the comparison a group box would also pass as
      // default.
      if ((control.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) out << " default";
      if ((control.style & BS_TYPEMASK) == BS_GROUPBOX) out << " group";
      break;
    case ControlType::Edit:
      if (control.style & ES_PASSWORD) out << " password";
      out << " limit " << control.limit;
      break;
    case ControlType::ListBox:
      out << " " << control.items.size() << " items, selection " << control.selection;
      for (const ListItem& item : control.items) out << "\n      " << Quoted(item.text);
      break;
    case ControlType::Progress:
      out << " range " << control.low << ".." << control.high << " position " << control.position;
      break;
    default: break;
  }
  out << "\n";
}

// Lists top-level windows newest first, each followed by its direct children. The caller must hold
// the window lock throughout, since the handles are looked up and dereferenced without a check.
std::string DescribeScreenLocked() {
  std::ostringstream out;
  std::vector<HWND> all = AllWindowsLocked();
  int shown = 0;
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const Window& window = *FindLocked(*it);
    // Children are printed under their parent below, so they are neither listed nor counted here.
    if (window.style & WS_CHILD) continue;
    ++shown;
    out << "  " << WindowKindName(window.kind);
    if (window.templateId) out << " " << window.templateId;
    out << " " << Quoted(window.text) << " (" << window.className << " " << HandleText(window.handle) << ", thread "
        << window.threadId << ThreadNameSuffix(window.threadId) << ")";
    out << ((window.style & WS_DISABLED) ? " disabled" : " enabled");
    out << ((window.style & WS_VISIBLE) ? " visible" : " hidden");
    // An owner that is null or already destroyed is not found, and the line simply leaves it out.
    if (Window* owner = FindLocked(window.owner)) {
      out << ", owner " << HandleText(owner->handle) << " " << Quoted(owner->text);
    }
    out << "\n";
    if (window.messageBox) out << "    text " << Quoted(window.messageBox->text) << "\n";
    for (HWND child : window.children) DescribeControlLocked(*FindLocked(child), out, window.focus);
  }
  if (!shown) out << "  (no windows)\n";
  return out.str();
}

}  // namespace

// Passing null brings back the default output to standard error.
void SetDesktopFailureHandler(DesktopFailureHandler handler) {
  std::lock_guard<std::mutex> guard(failureLock);
  failureHandler = handler;
}

// Call this without the window lock, because DescribeScreen takes it.
void ReportDesktopFailure(const std::string& what) {
  std::string message = what + "\nOn screen:\n" + DescribeScreen();
  DesktopFailureHandler handler;
  {
    std::lock_guard<std::mutex> guard(failureLock);
    // Copied out so that the handler runs with failureLock released; a handler that sets another
    // handler or reports again would otherwise lock the same mutex twice.
    handler = failureHandler;
  }
  if (handler) {
    handler(message);
  } else {
    fprintf(stderr, "desktop: %s\n", message.c_str());
  }
}

const char* WindowKindName(WindowKind kind) {
  // There is no default case, so a compiler can warn when a new kind lacks a name; the return
  // after the switch covers values outside the enum.
  switch (kind) {
    case WindowKind::Any: return "window";
    case WindowKind::Dialog: return "dialog";
    case WindowKind::MessageBox: return "message box";
    case WindowKind::OpenDialog: return "open dialog";
    case WindowKind::SaveDialog: return "save dialog";
    case WindowKind::FolderBrowser: return "folder browser";
    case WindowKind::Control: return "control";
  }
  return "window";
}

WindowMatch DialogWithId(int dialogId) {
  WindowMatch match;
  match.kind = WindowKind::Dialog;
  match.dialogId = dialogId;
  return match;
}

WindowMatch WindowWithCaption(const std::string& caption) {
  WindowMatch match;
  match.caption = caption;
  return match;
}

WindowMatch WindowOfKind(WindowKind kind) {
  WindowMatch match;
  match.kind = kind;
  return match;
}

// Looks once and does not wait. The lock is released on return, so the program may close the
// window before the caller uses the handle.
HWND FindWindowMatching(const WindowMatch& match) {
  Guard guard(WindowLock());
  std::vector<HWND> found = MatchingLocked(match);
  return found.empty() ? nullptr : found.front();
}

std::vector<HWND> WindowsMatching(const WindowMatch& match) {
  Guard guard(WindowLock());
  return MatchingLocked(match);
}

HWND WaitForWindow(const WindowMatch& match, int timeoutMs) {
  // One fixed deadline for the whole wait, so being woken by unrelated window changes does not
  // extend it.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  {
    Guard guard(WindowLock());
    for (;;) {
      // Searching and starting to wait happen under the same lock, so a window cannot appear
      // unnoticed between the two.
      std::vector<HWND> found = MatchingLocked(match);
      if (!found.empty()) return found.front();
      if (WindowsChanged().wait_until(guard, deadline) == std::cv_status::timeout) {
        // Looks once more after the timeout, as the window may have appeared while the lock was
        // being taken back.
        found = MatchingLocked(match);
        if (!found.empty()) return found.front();
        break;
      }
    }
  }
  // Reported after the scope above has released the lock, which the report needs for itself.
  ReportDesktopFailure("no " + DescribeMatch(match) + " appeared within " + std::to_string(timeoutMs) + " ms");
  return nullptr;
}

bool WaitForWindowGone(HWND window, int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  {
    Guard guard(WindowLock());
    // A handle that is already gone, or never named a window, returns true without waiting.
    while (FindLocked(window)) {
      if (WindowsChanged().wait_until(guard, deadline) == std::cv_status::timeout) {
        if (!FindLocked(window)) return true;
        // Released by hand because the report is made inside the lock's scope and describes the
        // screen under the same lock.
        guard.unlock();
        ReportDesktopFailure("window " + HandleText(window) + " still open after " + std::to_string(timeoutMs) + " ms");
        return false;
      }
    }
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& predicate, const std::string& what, int timeoutMs) {
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The predicate runs without the window lock, so it may call functions that take it, such as
  // FindWindowMatching. It is tested before the deadline, so it gets at least one try even with a
  // timeout of 0.
  while (!predicate()) {
    if (Clock::now() >= deadline) {
      ReportDesktopFailure("still not " + what + " after " + std::to_string(timeoutMs) + " ms");
      return false;
    }
    // Woken by window changes; other state is polled.
    Guard guard(WindowLock());
    // A change that comes between the test and this wait is missed, but the short limit means the
    // predicate is tried again about 2 ms later.
    WindowsChanged().wait_for(guard, std::chrono::milliseconds(2));
  }
  return true;
}

std::string DescribeScreen() {
  Guard guard(WindowLock());
  return DescribeScreenLocked();
}

// For code that already holds the window lock; DescribeScreen is the form that takes it.
std::string DescribeWindowsLocked() { return DescribeScreenLocked(); }

}  // namespace standin
