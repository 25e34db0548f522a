// The shell's folder browser, driven through its tree (SysTreeView32 0x3741)
// from outside: item texts are read with TVM_GETITEMA into a buffer in the
// program's memory, each level is expanded with TVM_EXPAND, and the target
// is selected with TVM_SELECTITEM. The tree starts at the desktop; the drive
// is the item whose text holds "(Z:)" (or the path's own drive letter).
#include <cstring>

#include "tests/wine/driver/driver.h"

namespace {

// Picks a folder in the shell's folder browser the way a user would, by walking its tree from the
// desktop to the drive and then down one path component at a time. AnswerFolderBrowser allocates a
// single block in the program's memory, and each text read during a walk reuses it, so texts are
// read one after another. Walk finds the drive, lists the children at each level and confirms the
// selection by reading it back. A failed walk is repeated from the root, up to three times; OK is
// clicked only after a walk has succeeded.
constexpr int kTreeId = 0x3741;
constexpr int kAttempts = 3;
constexpr size_t kTextSize = 1024;
constexpr UINT kSendTimeoutMs = 10000;

// A TVITEMA and its text buffer in the program's memory.
struct RemoteItem {
  HANDLE process;
  char* base;
};

// The block holds the TVITEMA first and the text right behind it, at offset sizeof(TVITEMA). The
// program must already be running, since the memory is taken in its process. The caller has to
// free the block.
RemoteItem AllocateRemote() {
  RemoteItem remote = {ProgramProcess(), nullptr};
  remote.base = static_cast<char*>(
      VirtualAllocEx(remote.process, nullptr, sizeof(TVITEMA) + kTextSize, MEM_COMMIT, PAGE_READWRITE));
  if (remote.base == nullptr) Fail("VirtualAllocEx in kryvon.exe failed (error %lu)", GetLastError());
  return remote;
}

// The tree's answer comes back through result, because the return value of SendMessageTimeoutA
// only tells whether the message was answered in time. A program that hangs for ten seconds thus
// ends the scenario, while an answer of 0 is handed on as an ordinary result.
LRESULT SendTree(HWND tree, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(tree, message, wParam, lParam, SMTO_NORMAL, kSendTimeoutMs, &result)) {
    Fail("the folder browser's tree did not answer message 0x%x", message);
  }
  return static_cast<LRESULT>(result);
}

std::string ItemText(HWND tree, HTREEITEM item, const RemoteItem& remote) {
  TVITEMA query = {};
  query.mask = TVIF_TEXT | TVIF_HANDLE;
  query.hItem = item;
  // The tree follows this pointer inside the program, so it has to be an address there; a buffer
  // of the driver would mean nothing to it.
  query.pszText = remote.base + sizeof(TVITEMA);
  query.cchTextMax = static_cast<int>(kTextSize);
  SIZE_T moved = 0;
  // The buffer still holds the text of the item read before. Emptying it keeps that old text from
  // being taken for this item's.
  char empty = '\0';
  WriteProcessMemory(remote.process, remote.base + sizeof(TVITEMA), &empty, 1, &moved);
  if (!WriteProcessMemory(remote.process, remote.base, &query, sizeof(query), &moved)) {
    Fail("WriteProcessMemory into kryvon.exe failed (error %lu)", GetLastError());
  }
  if (!SendTree(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.base))) return "<unreadable item>";
  // At most 1023 of the 1024 bytes are read, so the last one stays zero and the text is terminated
  // whatever the program's buffer holds.
  char text[kTextSize] = "";
  if (!ReadProcessMemory(remote.process, remote.base + sizeof(TVITEMA), text, sizeof(text) - 1, &moved)) {
    Fail("ReadProcessMemory from kryvon.exe failed (error %lu)", GetLastError());
  }
  return text;
}

struct Item {
  HTREEITEM handle;
  std::string text;
};

// Expands the parent before asking for its children, so that items the tree adds on expansion are
// listed too. Then it goes from the first child through its next siblings until the tree answers
// null; an item without children gives an empty list.
std::vector<Item> Children(HWND tree, HTREEITEM parent, const RemoteItem& remote) {
  SendTree(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
  std::vector<Item> children;
  HTREEITEM child =
      reinterpret_cast<HTREEITEM>(SendTree(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
  while (child != nullptr) {
    children.push_back({child, ItemText(tree, child, remote)});
    child = reinterpret_cast<HTREEITEM>(SendTree(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
  }
  return children;
}

std::string Names(const std::vector<Item>& items) {
  std::string names;
  for (const Item& item : items) names += (names.empty() ? "" : ", ") + Shown(item.text);
  return names.empty() ? "nothing" : names;
}

// The drive's item: among the desktop's items or one level below them.
HTREEITEM FindDrive(HWND tree, HTREEITEM desktop, const std::string& label, const RemoteItem& remote,
                    std::string* seen) {
  const std::vector<Item> top = Children(tree, desktop, remote);
  *seen = "below the desktop: " + Names(top);
  // The desktop's own items are searched first, since a match there saves expanding them one after
  // another.
  for (const Item& item : top) {
    if (item.text.find(label) != std::string::npos) return item.handle;
  }
  for (const Item& item : top) {
    for (const Item& inner : Children(tree, item.handle, remote)) {
      if (inner.text.find(label) != std::string::npos) return inner.handle;
    }
  }
  return nullptr;
}

// Splits what follows the drive: "Z:\tmp\x\" gives "tmp" and "x". Doubled and trailing backslashes
// add no empty part, and "Z:\" gives an empty list, which makes Walk select the drive itself.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 3; i < path.size(); ++i) {  // after "Z:\"
    if (path[i] == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// One walk from the desktop to the folder; false (and `problem`) when the
// tree did not show what was expected.
bool Walk(HWND tree, const std::string& folder, const RemoteItem& remote, std::string* problem) {
  HTREEITEM desktop = reinterpret_cast<HTREEITEM>(SendTree(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (desktop == nullptr) {
    *problem = "the tree has no root item";
    return false;
  }
  // For "Z:\tmp" the label is "(Z:)". The brackets keep a bare "Z:" elsewhere in an item's text
  // from matching.
  const std::string label = "(" + folder.substr(0, 2) + ")";
  std::string seen;
  HTREEITEM current = FindDrive(tree, desktop, label, remote, &seen);
  if (current == nullptr) {
    *problem = "no item " + Shown(label) + "; " + seen;
    return false;
  }
  for (const std::string& component : Components(folder)) {
    const std::vector<Item> children = Children(tree, current, remote);
    HTREEITEM next = nullptr;
    for (const Item& child : children) {
      // Compared without regard to case, as Windows treats file names. The loop runs on after a
      // match, so the last of several equal names would be taken.
      if (lstrcmpiA(child.text.c_str(), component.c_str()) == 0) next = child.handle;
    }
    if (next == nullptr) {
      *problem = "no item " + Shown(component) + "; its parent holds " + Names(children);
      return false;
    }
    current = next;
  }
  SendTree(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(current));
  SendTree(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(current));
  // The caret is read back because OK takes whatever is selected at that moment, which need not be
  // the item asked for.
  HTREEITEM selected = reinterpret_cast<HTREEITEM>(SendTree(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (selected != current) {
    *problem = "the selection is " + Shown(selected ? ItemText(tree, selected, remote) : "none") +
               " after selecting the folder";
    return false;
  }
  return true;
}

}  // namespace

HWND WaitForFolderBrowser(const char* what) { return WaitForDialog(what, nullptr, {kTreeId, IDOK, IDCANCEL}); }

void AnswerFolderBrowser(HWND browser, const std::string& folder) {
  // Checked before the tree is touched, so the log names the real reason instead of an item that
  // was not found. Reading component[0] relies on Components leaving out empty parts.
  for (const std::string& component : Components(folder)) {
    if (component[0] == '.') Fail("the folder browser does not show hidden folders such as %s", component.c_str());
  }
  HWND tree = Control(browser, kTreeId);
  const RemoteItem remote = AllocateRemote();
  std::string problem;
  bool selected = false;
  for (int attempt = 1; attempt <= kAttempts && !selected; ++attempt) {
    selected = Walk(tree, folder, remote, &problem);
    if (!selected) {
      Log("folder browser, attempt %d: %s", attempt, problem.c_str());
      Sleep(300);
    }
  }
  // Freed before the result is judged, so both outcomes pass here, and before OK lets the program
  // go on. MEM_RELEASE requires a size of 0.
  VirtualFreeEx(remote.process, remote.base, 0, MEM_RELEASE);
  if (!selected) Fail("could not select %s in the folder browser: %s", Shown(folder).c_str(), problem.c_str());
  Log("folder browser: %s selected", Shown(folder).c_str());
  ClickPosted(browser, IDOK);
  WaitClosed(browser, ("the folder browser after choosing " + Shown(folder)).c_str());
}
