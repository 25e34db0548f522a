#include "ui/job_prompts.h"

#include <cstring>

#include "selection/file_list.h"
#include "selection/folder_paths.h"
#include "ui/common_dialogs.h"
#include "ui/key_dialog.h"

namespace {

// The save dialog's file buffer: one character more than a path field.
constexpr DWORD kDialogFileSize = kPathFieldSize + 1;

const char kOutputFolderTitle[] =
    "Bitte wählen Sie den Ordner aus, in dem die entschlüsselten Dateien gespeichert werden:";

bool AskArchivePath(HWND owner, char* path) {
  char file[kDialogFileSize];
  const FileDialogSetup setup = {owner, "Kryvon Archive (*.kvn)\0*.kvn\0Alle Dateien\0*.*\0", "kvn", 0};
  if (!AskFile(FileDialog::Save, setup, file, sizeof(file))) return false;
  // A path of 260 characters fits the dialog's buffer but no path field:
  // refused, and the user is told why (the job then ends as after a cancel).
  if (std::strlen(file) >= static_cast<size_t>(kPathFieldSize)) {
    MessageBoxA(owner,
                "Der gewählte Pfad der Archivdatei ist länger als 259 Zeichen!\n\n"
                "Wählen Sie einen kürzeren Ordner oder Dateinamen.",
                "Warnung", MB_OK | MB_ICONWARNING);
    return false;
  }
  std::strcpy(path, file);
  return true;
}

bool ChooseOutputFolder(char* folder) {
  char chosen[MAX_PATH + 1];
  if (!BrowseForFolder(kOutputFolderTitle, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, chosen)) return false;
  AppendBackslash(chosen, sizeof(chosen));  // at most 259 characters and the backslash
  std::strcpy(folder, chosen);
  return true;
}

void Tell(HWND owner, const char* text, const char* caption, UINT icon) {
  MessageBoxA(owner, text, caption, MB_OK | icon);
}

}  // namespace

const JobPrompts dialogPrompts = {AskArchivePath, ChooseOutputFolder, AskKey, Tell};
