// Stand-in, testing: KERNEL32, COMCTL32 and OLE32 calls that the program
// makes nowhere and the tests do: critical sections (the program's code
// locks with its own means), the ANSI file search (it searches with the wide
// one), RemoveDirectoryA, GetCurrentDirectoryA, InitCommonControls (it
// calls the Ex form) and CoInitialize (likewise). The file calls go through
// the kernel part's own, as the program's calls do.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "standin/kernel/code_page.h"
#include "standin/kernel/drives.h"
#include "standin/win32.h"

void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->impl = new std::recursive_mutex; }

void EnterCriticalSection(LPCRITICAL_SECTION section) { static_cast<std::recursive_mutex*>(section->impl)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { static_cast<std::recursive_mutex*>(section->impl)->unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->impl);
  section->impl = nullptr;
}

void InitCommonControls(void) {}

HRESULT CoInitialize(void*) { return S_OK; }

// ---- files -------------------------------------------------------------------

namespace {

// What an ANSI search hands out of an entry: the name with '?' for each
// character that the code page lacks.
void AnsiEntry(const WIN32_FIND_DATAW& wide, WIN32_FIND_DATAA* ansi) {
  std::memset(ansi, 0, sizeof(*ansi));
  ansi->dwFileAttributes = wide.dwFileAttributes;
  ansi->ftCreationTime = wide.ftCreationTime;
  ansi->ftLastAccessTime = wide.ftLastAccessTime;
  ansi->ftLastWriteTime = wide.ftLastWriteTime;
  ansi->nFileSizeHigh = wide.nFileSizeHigh;
  ansi->nFileSizeLow = wide.nFileSizeLow;
  const std::string name = standin::AnsiFromWide(wide.cFileName);
  std::memcpy(ansi->cFileName, name.c_str(), name.size());
}

}  // namespace

// Every Windows-1252 pattern has its wide form, which the wide search takes
// as it stands.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
  if (fileName == nullptr || *fileName == '\0' || findData == nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  WIN32_FIND_DATAW first;
  const HANDLE search = FindFirstFileW(standin::WideFromAnsi(fileName).c_str(), &first);
  if (search != INVALID_HANDLE_VALUE) AnsiEntry(first, findData);
  return search;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData) {
  if (findData == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  WIN32_FIND_DATAW next;
  if (!FindNextFileW(find, &next)) return FALSE;
  AnsiEntry(next, findData);
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
  standin::ResolvedPath path;
  DWORD error = 0;
  // A drive's root folder is never removed.
  if (!standin::ResolvePath(pathName, &path, &error) || path.driveRoot) {
    SetLastError(error != 0 ? error : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const auto hostFailed = [&path]() {
    SetLastError(standin::ErrorFromErrno(errno, path.host));
    return FALSE;
  };
  struct stat link, info;
  if (lstat(path.host.c_str(), &link) != 0) return hostFailed();
  if (S_ISLNK(link.st_mode)) {
    // A link to a folder is removed as a folder, the folder it leads to stays.
    if (stat(path.host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      SetLastError(ERROR_DIRECTORY);
      return FALSE;
    }
    if (unlink(path.host.c_str()) != 0) return hostFailed();
    return TRUE;
  }
  if (!S_ISDIR(link.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  if (rmdir(path.host.c_str()) != 0) return hostFailed();
  return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  const std::string current = standin::CurrentWindowsDirectory();
  const DWORD length = static_cast<DWORD>(current.size());
  if (buffer == nullptr || bufferLength <= length) return length + 1;
  std::memcpy(buffer, current.c_str(), current.size() + 1);
  return length;
}
