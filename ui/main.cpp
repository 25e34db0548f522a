// The entry point: stores the instance handle and shows the main window as a
// modal dialog with the two jobs' records; the program lives exactly as long
// as that dialog. Its result is the exit code: 0 after the close guard let
// the window end, -1 when the window could not be created.
#include "kryvon_win32.h"
#include "ui/main_window.h"
#include "ui/program_state.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  programInstance = instance;
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  return static_cast<int>(RunMainWindow(encryptionJob, decryptionJob, userSelection));
}
