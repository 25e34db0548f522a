// Finding the program's windows and reading what they show.
#include <cstdio>

#include "tests/wine/driver/driver.h"

namespace {

// Limit for one text request, so that a program that hangs cannot hang the driver with it.
constexpr UINT kReadTimeoutMs = 3000;

// Serves EnumWindows and EnumChildWindows alike; returning TRUE keeps the enumeration going.
BOOL CALLBACK Collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

std::vector<HWND> TopWindows() {
  std::vector<HWND> windows;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

DWORD ProcessOf(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  return process;
}

std::string Flags(HWND window) {
  std::string flags;
  if (!IsWindowVisible(window)) flags += " hidden";
  if (!IsWindowEnabled(window)) flags += " disabled";
  return flags;
}

std::string Extra(HWND window) {
  const std::string kind = ClassOf(window);
  char text[128] = "";
  // ReadBar and ListItems take a parent and an id. The direct parent is passed because Descendants
  // also returns controls nested deeper than the top window's own children.
  if (kind == "msctls_progress32") {
    const BarState bar = ReadBar(GetParent(window), IdOf(window));
    std::snprintf(text, sizeof(text), " bar %d..%d at %d", bar.low, bar.high, bar.pos);
    return text;
  }
  if (kind == "ListBox") {
    std::string items = " items:";
    for (const std::string& item : ListItems(GetParent(window), IdOf(window))) items += " " + Shown(item);
    return items;
  }
  return "";
}

void DescribeWindow(HWND window, std::string* out) {
  char line[256];
  RECT rect = {};
  GetWindowRect(window, &rect);
  DWORD process = 0;
  const DWORD thread = GetWindowThreadProcessId(window, &process);
  // The caption is appended separately below, so its length is not bound by this buffer.
  std::snprintf(line, sizeof(line), "window %p process %lu thread %lu class %s at %ld,%ld %ldx%ld%s%s caption ",
                static_cast<void*>(window), process, thread, ClassOf(window).c_str(), rect.left, rect.top,
                rect.right - rect.left, rect.bottom - rect.top, Flags(window).c_str(),
                process == ProgramId() ? " (kryvon.exe)" : "");
  *out += line + Shown(TextOf(window)) + "\n";
  // A hidden window gets its one line without its controls, which keeps the report short.
  if (!IsWindowVisible(window)) return;
  for (HWND child : Descendants(window)) {
    std::snprintf(line, sizeof(line), "    id %d (0x%x) %s%s ", IdOf(child), IdOf(child), ClassOf(child).c_str(),
                  Flags(child).c_str());
    *out += line + Shown(TextOf(child)) + Extra(child) + "\n";
  }
}

}  // namespace

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> windows;
  // Goes down through all levels, unlike GetDlgItem, which finds direct children only.
  EnumChildWindows(parent, Collect, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::string ClassOf(HWND window) {
  char name[128] = "";
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// One WM_GETTEXT into a buffer that has room to spare: asking for the length
// first would race with a text that changes in between (a status line read
// as "Entschlüssl" when it turned from "Nicht aktiv" to a longer text).
std::string TextOf(HWND window) {
  for (size_t size = 1024;; size *= 4) {
    std::string text(size, '\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                             kReadTimeoutMs, &copied)) {
      // Returned as a text so that a comparison simply does not match and a waiting caller can ask
      // again.
      return "<no answer>";
    }
    // At most size - 1 characters are copied, so 1023 in a buffer of 1024 may be a cut text and is
    // read again with 4096. At 1 << 20, reached after five enlargements, the text is returned even
    // if cut.
    if (copied + 1 < size || size >= (1u << 20)) {
      text.resize(copied);
      return text;
    }
  }
}

// Control ids are 16 bits wide in dialog templates; the cast to short turns 65535 back into the -1
// commonly given to labels.
int IdOf(HWND window) { return static_cast<int>(static_cast<short>(GetDlgCtrlID(window))); }

std::vector<HWND> ProgramWindows() {
  std::vector<HWND> mine;
  for (HWND window : TopWindows()) {
    if (ProcessOf(window) == ProgramId() && IsWindowVisible(window)) mine.push_back(window);
  }
  return mine;
}

// A null caption accepts any title, and the first complete match is returned. `absentIds`
// separates dialogs that differ only in a control one of them lacks.
HWND FindDialog(const char* caption, const std::vector<int>& ids, const std::vector<int>& absentIds) {
  for (HWND window : ProgramWindows()) {
    // "#32770" is the system's window class for dialog boxes.
    if (ClassOf(window) != "#32770") continue;
    if (caption != nullptr && TextOf(window) != caption) continue;
    bool complete = true;
    for (const int id : ids) complete = complete && GetDlgItem(window, id) != nullptr;
    for (const int id : absentIds) complete = complete && GetDlgItem(window, id) == nullptr;
    if (complete) return window;
  }
  return nullptr;
}

HWND Control(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // Ends the run with the dialog's name, so callers can use the result without testing it for
  // null.
  if (control == nullptr) Fail("the dialog %s has no control %d", Shown(TextOf(dialog)).c_str(), id);
  return control;
}

HWND FindDescendant(HWND parent, const char* className, int id) {
  for (HWND child : Descendants(parent)) {
    // A negative id matches any control of the class. Nothing found gives null instead of a
    // failure, so the search can be repeated while waiting.
    if (ClassOf(child) == className && (id < 0 || IdOf(child) == id)) return child;
  }
  return nullptr;
}

std::string DescribeScreen() {
  std::string out;
  for (HWND window : TopWindows()) {
    const bool program = ProcessOf(window) == ProgramId();
    // Hidden windows are listed for the program itself, while those of other processes appear only
    // if visible, since they may be covering it.
    if (IsWindowVisible(window) || program) DescribeWindow(window, &out);
  }
  return out.empty() ? "(no windows)\n" : out;
}
