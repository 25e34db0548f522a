// Stand-in, testing: KERNEL32, COMCTL32 and OLE32 calls that the program
// makes nowhere and the tests do: critical sections (the program's code
// locks with its own means), InitCommonControls (it calls the Ex form) and
// CoInitialize (likewise).
#include <mutex>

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
