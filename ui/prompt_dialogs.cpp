#include "ui/prompt_dialogs.h"

#include <cstring>

#include "selection/file_list.h"
#include "selection/path_rules.h"
#include "ui/common_dialogs.h"
#include "ui/key_dialog.h"

namespace {

const char kOutputFolderTitle[] =
    "Bitte wählen Sie den Ordner aus, in dem die entschlüsselten Dateien gespeichert werden:";

// A chosen path that cannot be a program path is refused with a message,
// and nothing is written.
bool AskArchivePath(HWND owner, char* path) {
  const FileDialogSetup setup = {owner, "Kryvon Archive (*.kvn)\0*.kvn\0Alle Dateien\0*.*\0", "kvn", 0};
  const AskedPath asked = AskPath(FileDialog::Save, setup, path);
  if (asked == AskedPath::TooLong) {
    // A path of 260 characters fits the dialog's buffer but no path field:
    // the job then ends as after a cancel, and the user knows why.
    MessageBoxA(owner,
                "Der gewählte Pfad der Archivdatei ist länger als 259 Zeichen!\n\n"
                "Wählen Sie einen kürzeren Ordner oder Dateinamen.",
                "Warnung", MB_OK | MB_ICONWARNING);
  } else if (asked == AskedPath::NotInCodePage) {
    TellRefusedPath(owner, "Die Archivdatei", asked);
  }
  return asked == AskedPath::Chosen;
}

bool ChooseOutputFolder(char* folder) {
  char chosen[MAX_PATH + 1];
  const AskedPath asked = BrowseForFolder(kOutputFolderTitle, BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, chosen);
  if (asked == AskedPath::NotInCodePage) TellRefusedPath(nullptr, "Der Ausgabeordner", asked);
  if (asked != AskedPath::Chosen) return false;
  AppendBackslash(chosen, sizeof(chosen));  // at most 259 characters and the backslash
  std::strcpy(folder, chosen);
  return true;
}

void Tell(HWND owner, const char* text, const char* caption, UINT icon) {
  MessageBoxA(owner, text, caption, MB_OK | icon);
}

}  // namespace

const JobPrompts dialogPrompts = {AskArchivePath, ChooseOutputFolder, AskKey, Tell};
