// Stand-in: the program's one module, GetModuleHandleA, and the common
// controls' start-up.
#include "standin/win32.h"

struct StandinModule {
  int unused;
};

namespace standin {
// The program's module: WinMain's instance, and what GetModuleHandleA(NULL)
// names; its resources are the program's (icons.cpp, dialog_resources.cpp).
StandinModule programModule = {0};
}  // namespace standin

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  if (moduleName == nullptr) return &standin::programModule;
  SetLastError(126);  // ERROR_MOD_NOT_FOUND: no other module is loaded
  return nullptr;
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
