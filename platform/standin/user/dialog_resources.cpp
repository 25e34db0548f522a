// Stand-in: DialogBoxParamA with the program's own dialog templates.
#include <atomic>

#include "standin/user/window_records.h"
#include "standin/win32.h"

namespace standin {
extern StandinModule programModule;
}  // namespace standin

namespace {

std::atomic<int> failingDialogBoxes{0};

// Takes one of the failures that FailNextDialogBoxes asked for, if any is left.
bool TakeDialogBoxFailure() {
  int left = failingDialogBoxes.load();
  while (left > 0 && !failingDialogBoxes.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

}  // namespace

namespace standin {

void FailNextDialogBoxes(int count) { failingDialogBoxes = count; }

}  // namespace standin

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  // The program's templates are numbered; NULL stands for the program too.
  if ((instance && instance != &standin::programModule) || !IS_INTRESOURCE(templateName)) return -1;
  if (TakeDialogBoxFailure()) {
    SetLastError(8);  // ERROR_NOT_ENOUGH_MEMORY
    return -1;
  }
  int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName));
  const standin::DialogTemplate* dialogTemplate = standin::ProgramResources().FindDialog(id);
  if (!dialogTemplate) {
    SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
    return -1;
  }
  return standin::DialogBoxFromTemplate(*dialogTemplate, owner, dialogProc, initParam);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC dialogProc, LPARAM initParam) {
  // Only numbered templates: the number is the same pointer value.
  if (!IS_INTRESOURCE(templateName)) return -1;
  return DialogBoxParamA(instance, reinterpret_cast<LPCSTR>(templateName), owner, dialogProc, initParam);
}
