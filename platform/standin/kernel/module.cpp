// Stand-in: the program's one module, and the common controls' start-up.
#include "standin/win32.h"

struct StandinModule {
  int unused;
};

namespace standin {
// The program's module: WinMain's instance, and what GetModuleHandleA(NULL)
// names; its resources are the program's (icons.cpp, dialog_resources.cpp).
StandinModule programModule = {0};
}  // namespace standin

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}
