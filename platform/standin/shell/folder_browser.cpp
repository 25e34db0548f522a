// Stand-in: SHBrowseForFolderW, SHGetPathFromIDListW (and the body of their
// ANSI forms, which only tests call), the shell allocator,
// and the COM start-up calls (no-ops).
//
// The browser is a "#32770" window with the title in a static (0x3742); an
// owner, when given, is disabled while it is open, and without one nothing
// is. The desktop answers with a folder (an item list whose path
// SHGetPathFromIDListA gives), with an item that has no file-system path, or
// cancels (NULL). Item lists come from the shell allocator, which counts what
// is not freed yet, so tests see a program that forgets to free them.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "standin/kernel/code_page.h"
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

// MakeItemList stores the kind in the third byte of an item, and PathOfItemList gives a path for
// 'F' but refuses 'V'.
const BYTE kFileSystemItem = 'F';
const BYTE kVirtualItem = 'V';

// itemList marks blocks made by MakeItemList. UnfreedPidlCount counts those and leaves out what a
// program got through Alloc.
struct Block {
  SIZE_T size;
  bool itemList;
};

struct Allocator final : IMalloc {
  std::map<void*, Block> blocks;  // under the window lock
  int references = 0;
  int foreignFrees = 0;

  // Refuses whatever interface is asked for, and clears the caller's pointer so that it holds no
  // stale value after the failure.
  HRESULT STDMETHODCALLTYPE QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return static_cast<HRESULT>(0x80004002L);  // E_NOINTERFACE
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    Guard guard(WindowLock());
    return static_cast<ULONG>(++references);
  }
  // Only counts: reaching zero deletes nothing, so the one allocator stays usable for blocks that
  // are still out.
  ULONG STDMETHODCALLTYPE Release() override {
    Guard guard(WindowLock());
    return static_cast<ULONG>(--references);
  }
  void* STDMETHODCALLTYPE Alloc(SIZE_T size) override { return Allocate(size, false); }
  // A block that is not in the map gives null and is left alone. When realloc itself fails, the
  // old block and its record both stay valid.
  void* STDMETHODCALLTYPE Realloc(void* block, SIZE_T size) override {
    if (!block) return Alloc(size);
    Guard guard(WindowLock());
    auto found = blocks.find(block);
    if (found == blocks.end()) return nullptr;
    Block old = found->second;
    // A size of 0 asks for 1 byte, because realloc with 0 may free the block; the record still
    // says 0.
    void* moved = realloc(block, size ? size : 1);
    if (!moved) return nullptr;
    // The old record goes first, because realloc may return the same address; erasing after the
    // insert would then drop the new record.
    blocks.erase(block);
    blocks[moved] = {size, old.itemList};
    return moved;
  }
  void STDMETHODCALLTYPE Free(void* block) override {
    if (!block) return;
    Guard guard(WindowLock());
    auto found = blocks.find(block);
    if (found == blocks.end()) {
      ++foreignFrees;  // not ours, or freed before: left alone
      return;
    }
    blocks.erase(found);
    free(block);
  }
  // Gives the size that was asked for, so a block of 0 bytes reports 0 although 1 byte was
  // allocated. An unknown pointer, null included, gives the largest SIZE_T.
  SIZE_T STDMETHODCALLTYPE GetSize(void* block) override {
    Guard guard(WindowLock());
    auto found = blocks.find(block);
    return found == blocks.end() ? static_cast<SIZE_T>(-1) : found->second.size;
  }
  int STDMETHODCALLTYPE DidAlloc(void* block) override {
    Guard guard(WindowLock());
    return blocks.count(block) ? 1 : 0;
  }
  void STDMETHODCALLTYPE HeapMinimize() override {}

  // Takes the window lock itself, after malloc, since only the map needs it. Zero bytes become 1
  // because malloc(0) may return null, which a caller would take for a lack of memory.
  void* Allocate(SIZE_T size, bool itemList) {
    void* block = malloc(size ? size : 1);
    if (!block) return nullptr;
    Guard guard(WindowLock());
    blocks[block] = {size, itemList};
    return block;
  }
};

// Made on first use and never deleted, so interface pointers and blocks still held while the
// program exits keep a live allocator behind them.
Allocator& TheAllocator() {
  static Allocator* allocator = new Allocator;
  return *allocator;
}

// One item holding its kind and its path, then the terminating empty item.
PIDLIST_ABSOLUTE MakeItemList(BYTE kind, const std::string& path) {
  // Two size bytes, the kind, the path and its zero. For "C:\Data" that is 2 + 1 + 7 + 1 = 11, and
  // 13 bytes are allocated to leave room for the empty item at offsets 11 and 12.
  size_t itemSize = 2 + 1 + path.size() + 1;
  BYTE* bytes = static_cast<BYTE*>(TheAllocator().Allocate(itemSize + 2, true));
  if (!bytes) return nullptr;
  // The size is stored low byte first and counts its own two bytes, so adding it to the item's
  // start leads to the next item.
  bytes[0] = static_cast<BYTE>(itemSize & 0xFF);
  bytes[1] = static_cast<BYTE>(itemSize >> 8);
  bytes[2] = kind;
  memcpy(bytes + 3, path.c_str(), path.size() + 1);
  bytes[itemSize] = 0;
  bytes[itemSize + 1] = 0;
  return reinterpret_cast<PIDLIST_ABSOLUTE>(bytes);
}

// Returns a shared reference, so the data stays alive for the caller after the lock is released,
// even if the window is destroyed meanwhile. Null when the handle no longer names a window.
std::shared_ptr<FolderBrowserData> DataOf(HWND browser) {
  Guard guard(WindowLock());
  Window* window = FindLocked(browser);
  return window ? window->folderBrowser : nullptr;
}

// Stores the result before EndDialog, because BrowseForFolder reads it once its modal loop
// returns. The lock is released before EndDialog is called. A null result means cancelled.
void Finish(HWND browser, const std::shared_ptr<FolderBrowserData>& data, PIDLIST_ABSOLUTE result) {
  {
    Guard guard(WindowLock());
    data->finished = true;
    data->result = result;
  }
  EndDialog(browser, 0);
}

// Handles the cancel command alone; folders chosen by a test come through FolderBrowserAnswer
// instead. FALSE marks other messages as not handled here.
INT_PTR CALLBACK FolderBrowserProc(HWND browser, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    if (auto data = DataOf(browser)) Finish(browser, data, nullptr);
    return TRUE;
  }
  return FALSE;
}

// The last part of the path: "C:\Data\" loses its trailing separator and gives "Data". The limit
// of 3 characters keeps the separator of a drive root, so "C:\" comes back whole.
std::wstring DisplayNameOf(const std::wstring& path) {
  std::wstring trimmed = path;
  while (trimmed.size() > 3 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
  size_t separator = trimmed.find_last_of(L"\\/");
  if (separator == std::wstring::npos || trimmed.size() <= 3) return trimmed;
  return trimmed.substr(separator + 1);
}

// The display name into the caller's buffer (MAX_PATH characters).
void WriteDisplayName(FolderBrowserData& data, const std::wstring& name) {
  // One of the two structures is set, as BrowseForFolder ensures. A null display buffer is allowed
  // and skips the copy.
  if (data.wideInfo) {
    if (!data.wideInfo->pszDisplayName) return;
    // Cut to MAX_PATH - 1 characters so that the closing zero still fits the buffer.
    const size_t count = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy(name.begin(), name.begin() + count, data.wideInfo->pszDisplayName);
    data.wideInfo->pszDisplayName[count] = 0;
  } else if (data.info->pszDisplayName) {
    CopyTextOut(AnsiFromWide(name), data.info->pszDisplayName, MAX_PATH);
  }
}

}  // namespace

// Takes ownership of the answer and frees it on return. An accepted answer ends the browser; a
// refused one leaves it open and puts the reason in the ticket.
void FolderBrowserAnswer(HWND browser, DialogAnswer* answer) {
  std::unique_ptr<DialogAnswer> owned(answer);
  std::shared_ptr<FolderBrowserData> data = DataOf(browser);
  std::string refusal;
  if (!data || data->finished) {
    refusal = "the browser has closed";
  } else if (answer->kind == DialogAnswer::Cancel) {
    Finish(browser, data, nullptr);
  } else if (answer->kind == DialogAnswer::FolderWithoutPath) {
    // The display name is written before Finish, while the caller is still inside BrowseForFolder
    // and its structure and buffer are still there.
    WriteDisplayName(*data, L"Computer");
    Finish(browser, data, MakeItemList(kVirtualItem, "Computer"));
  } else if (answer->kind == DialogAnswer::Path) {
    DWORD attributes = GetFileAttributesW(answer->path.c_str());
    // The invalid value has all bits set, the directory bit among them, so it needs its own test;
    // the bit test alone would accept a missing path.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      refusal = "not an existing folder: " + AnsiFromWide(answer->path);
    } else {
      WriteDisplayName(*data, DisplayNameOf(answer->path));
      // The item holds the path in UTF-8, whole.
      Finish(browser, data, MakeItemList(kFileSystemItem, HostFromWide(answer->path)));
    }
  } else {
    refusal = "not an answer for the folder browser";
  }
  // Taken only now, because DataOf, MakeItemList and Finish each take the lock themselves. The
  // ticket is filled in for refused and accepted answers alike, so whoever waits on it learns the
  // outcome.
  Guard guard(WindowLock());
  if (answer->ticket) {
    answer->ticket->refusal = refusal;
    answer->ticket->settled = true;
    DecideLocked(*answer->ticket, true);
  }
}

}  // namespace windows

int UnfreedPidlCount() {
  windows::Guard guard(windows::WindowLock());
  int count = 0;
  for (auto& entry : windows::TheAllocator().blocks) count += entry.second.itemList ? 1 : 0;
  return count;
}

int ForeignFreeCount() {
  windows::Guard guard(windows::WindowLock());
  return windows::TheAllocator().foreignFrees;
}

int ShellAllocatorReferences() {
  windows::Guard guard(windows::WindowLock());
  return windows::TheAllocator().references;
}

// Clearing itemList rather than the map lets a late Free of an old block still find it, instead of
// counting it as foreign.
void ResetShellAllocatorCounts() {
  windows::Guard guard(windows::WindowLock());
  windows::Allocator& allocator = windows::TheAllocator();
  allocator.references = 0;
  allocator.foreignFrees = 0;
  // Blocks left over stay valid; they no longer count for the next test.
  for (auto& entry : allocator.blocks) entry.second.itemList = false;
}

}  // namespace standin

using namespace standin::windows;
using standin::AnsiFromWide;
using standin::WideFromHost;

// Both kinds of caller: `info` or `wideInfo` is given.
PIDLIST_ABSOLUTE standin::windows::BrowseForFolder(LPBROWSEINFOA info, LPBROWSEINFOW wideInfo) {
  // Runs the whole browser and returns when it has closed. The caller's structures are kept by
  // pointer, which works because the caller waits in here until then.
  if (!info && !wideInfo) return nullptr;
  auto data = std::make_shared<FolderBrowserData>();
  data->info = info;
  data->wideInfo = wideInfo;
  const HWND owner = info ? info->hwndOwner : wideInfo->hwndOwner;
  data->parameters.owner = owner;
  // A null title leaves the parameter unset, which a test can tell from an empty title; the static
  // shows empty text in both cases.
  if (info && info->lpszTitle) data->parameters.title = std::string(info->lpszTitle);
  if (wideInfo && wideInfo->lpszTitle) data->parameters.title = AnsiFromWide(wideInfo->lpszTitle);
  data->parameters.flags = info ? info->ulFlags : wideInfo->ulFlags;
  data->parameters.hasRoot = (info ? info->pidlRoot : wideInfo->pidlRoot) != nullptr;
  data->parameters.hasDisplayName = info ? info->pszDisplayName != nullptr : wideInfo->pszDisplayName != nullptr;
  data->parameters.hasCallback = (info ? info->lpfn : wideInfo->lpfn) != nullptr;
  HWND browser = nullptr;
  HWND ownerTop = nullptr;
  {
    Guard guard(WindowLock());
    if (owner) {
      ownerTop = TopLevelOfLocked(owner);
      // An owner handle that no longer leads to a window fails the call before anything is created
      // or disabled.
      if (!ownerTop) return nullptr;
    }
    Window* window = CreateWindowLocked(WindowKind::FolderBrowser, "#32770", "Ordner suchen",
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, nullptr, ownerTop);
    window->dialogProc = FolderBrowserProc;
    // Window and function share the data, so the result can still be read below when the window is
    // gone.
    window->folderBrowser = data;
    PlaceTopLevelLocked(*window, 0, 0, 320, 400, true);
    browser = window->handle;
    Window* title = CreateWindowLocked(WindowKind::Control, "Static", data->parameters.title.value_or(""),
                                       WS_CHILD | WS_VISIBLE, 0, 0x3742, browser, nullptr);
    PlaceChildLocked(*title, *window, 12, 12, 296, 26);
  }
  // Done outside the lock scope above. RunModal is told whether the owner was enabled before, so
  // an owner that was already disabled can be told apart.
  bool ownerWasEnabled = ownerTop && DisableOwnerForModal(ownerTop);
  RunModal(browser, ownerTop, ownerWasEnabled);
  Guard guard(WindowLock());
  // If the loop ended without an answer, finished is still false and the caller gets null, as
  // after a cancel. Otherwise the caller now owns the item list and must free it through the shell
  // allocator.
  return data->finished ? data->result : nullptr;
}

bool standin::windows::PathOfItemList(PCIDLIST_ABSOLUTE idList, std::wstring* path) {
  if (!idList) return false;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(idList);
  size_t itemSize = bytes[0] | (static_cast<size_t>(bytes[1]) << 8);
  // An item needs at least 4 bytes: size, kind and the zero of an empty path. An empty list has
  // size 0 and is refused before its missing kind byte is read.
  if (itemSize < 4 || bytes[2] != kFileSystemItem) return false;
  *path = WideFromHost(reinterpret_cast<const char*>(bytes + 3));
  // A path that is too long returns false although *path has been filled, so callers must go by
  // the return value.
  return path->size() <= MAX_PATH - 1;
}


PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) { return info ? BrowseForFolder(nullptr, info) : nullptr; }

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE idList, LPWSTR path) {
  if (!path) return FALSE;
  // Emptied first, so a failed call leaves an empty string. The buffer must hold MAX_PATH
  // characters, since its size is not passed; PathOfItemList limits the text to one less.
  path[0] = 0;
  std::wstring wide;
  if (!PathOfItemList(idList, &wide)) return FALSE;
  std::copy(wide.begin(), wide.end(), path);
  path[wide.size()] = 0;
  return TRUE;
}

HRESULT SHGetMalloc(LPMALLOC* malloc) {
  if (!malloc) return static_cast<HRESULT>(0x80070057L);  // E_INVALIDARG
  // The reference belongs to the caller, who gives it back with Release; ShellAllocatorReferences
  // shows those still held.
  TheAllocator().AddRef();
  *malloc = &TheAllocator();
  return S_OK;
}

HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize(void) {}
