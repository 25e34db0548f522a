// The entry point: owns what the program holds for its whole run, the
// user's selection and the two jobs' records, and shows the main window as a
// modal dialog with them; the program lives exactly as long as that dialog,
// and the close guard lets it end only when both jobs' workers have ended,
// so no worker outlives these records. Its result is the exit code: 0 after
// the close guard let the window end, -1 when the window could not be
// created. The dialogs load their templates and icons from the exe's own
// module (GetModuleHandleA(NULL)), so the instance handle is kept nowhere.
#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"
#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "selection/file_list.h"
#include "ui/main_window.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  FileList selection;
  JobControl encryption(kEncryptionStatusSize, EncryptionJob);
  JobControl decryption(kDecryptionStatusSize, DecryptionJob);
  return static_cast<int>(RunMainWindow(encryption, decryption, selection));
}
