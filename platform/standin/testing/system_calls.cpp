// Stand-in, testing: KERNEL32, COMCTL32 and OLE32 calls that the program
// makes nowhere and the tests do: events, a thread's exit code and resuming
// it (on the kernel's objects, kernel_objects.h), critical sections (the
// program's code locks with its own means), the ANSI file search (it searches with the wide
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
#include "standin/kernel/kernel_objects.h"
#include "standin/win32.h"

// ---- threads and events -------------------------------------------------------

using namespace standin::kernel;

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  std::lock_guard<std::mutex> lock(TheKernel().mutex);
  KernelObject* thread = Open(handle, Kind::Thread);
  if (thread == nullptr || exitCode == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = thread->signalled ? thread->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD ResumeThread(HANDLE handle) {
  std::lock_guard<std::mutex> lock(TheKernel().mutex);
  KernelObject* thread = Open(handle, Kind::Thread);
  if (thread == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  const DWORD previous = thread->suspendCount;
  if (previous > 0 && --thread->suspendCount == 0) TheKernel().changed.notify_all();
  return previous;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name != nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);  // named events are not part of the stand-in
    return nullptr;
  }
  KernelObject* event = new KernelObject{Kind::Event};
  event->manualReset = manualReset != FALSE;
  event->signalled = initialState != FALSE;
  std::lock_guard<std::mutex> lock(TheKernel().mutex);
  return AddHandle(event);
}

namespace {

BOOL SetEventState(HANDLE handle, bool signalled) {
  std::lock_guard<std::mutex> lock(TheKernel().mutex);
  KernelObject* event = Open(handle, Kind::Event);
  if (event == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->signalled = signalled;
  if (signalled) TheKernel().changed.notify_all();
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }

BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

// ---- critical sections ----------------------------------------------------------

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

// ---- the common controls, COM ----------------------------------------------------

void InitCommonControls(void) {}

HRESULT CoInitialize(void*) { return S_OK; }

// The block goes back to the shell's allocator, whose reference it takes
// for the call alone.
void CoTaskMemFree(void* block) {
  LPMALLOC allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK) return;
  allocator->Free(block);
  allocator->Release();
}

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
