// Stand-in: dropped files. A drop holds the names a test gave MakeDrop;
// the window that receives WM_DROPFILES reads and frees it, as on Windows.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "standin/win32.h"

struct DropFiles {
  std::vector<std::wstring> names;
};

namespace {
std::mutex acceptingLock;
std::set<HWND> accepting;
}  // namespace

void DragAcceptFiles(HWND window, BOOL accept) {
  std::lock_guard<std::mutex> guard(acceptingLock);
  if (accept) {
    accepting.insert(window);
  } else {
    accepting.erase(window);
  }
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  if (drop == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(drop->names.size());
  if (index >= drop->names.size()) return 0;
  const std::wstring& name = drop->names[index];
  if (buffer == nullptr) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  const size_t copied = name.size() < size - 1 ? name.size() : size - 1;
  name.copy(buffer, copied);
  buffer[copied] = L'\0';
  return static_cast<UINT>(copied);
}

void DragFinish(HDROP drop) { delete drop; }

namespace standin {
HDROP MakeDrop(const std::vector<std::wstring>& names) { return new DropFiles{names}; }
bool AcceptsDrops(HWND window) {
  std::lock_guard<std::mutex> guard(acceptingLock);
  return accepting.count(window) != 0;
}
}  // namespace standin
