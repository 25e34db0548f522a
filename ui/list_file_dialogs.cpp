#include "ui/list_file_dialogs.h"

#include <cstdio>

#include "selection/file_list.h"
#include "selection/list_files.h"
#include "ui/common_dialogs.h"
#include "ui/program_state.h"
#include "ui/selection_list_box.h"

namespace {

// The save or open dialog as both operations set it up: true with the
// chosen path in `file` (kPathFieldSize bytes). A path that cannot be a
// program path is refused with a message.
bool AskListFile(HWND editor, char* file, FileDialog kind) {
  const FileDialogSetup setup = {editor, "Kryvon Dateilisten (*.lst)\0*.lst\0Alle Dateien\0*.*\0", "lst", 0};
  const AskedPath asked = AskPath(kind, setup, file);
  if (asked == AskedPath::NotInCodePage || asked == AskedPath::TooLong) {
    TellRefusedPath(editor, "Die Listendatei", asked);
  }
  return asked == AskedPath::Chosen;
}

}  // namespace

void SaveListFile(HWND editor, int listId) {
  if (SendDlgItemMessageA(editor, listId, LB_GETCOUNT, 0, 0) <= 0) {
    MessageBoxA(editor, "Keine Einträge in der Liste!", "Fehler", MB_OK | MB_ICONWARNING);
    return;
  }
  char path[kPathFieldSize];
  if (!AskListFile(editor, path, FileDialog::Save)) return;
  FILE* file = fopen(path, "wt");
  if (file == nullptr) {
    MessageBoxA(editor, "Kann Datei nicht zum Schreiben öffnen!", "Fehler", MB_OK | MB_ICONERROR);
    return;
  }
  // Every write and the close are looked at: a list file cut short (a full
  // disk) is deleted, so that none is left that looks whole, and the user
  // is told.
  const bool written = WriteListFile(file, userSelection);
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return;
  const bool deleted = DeleteFileA(path) != FALSE;
  MessageBoxA(editor,
              deleted ? "Die Dateiliste konnte nicht vollständig geschrieben werden. Möglicherweise ist der "
                        "Datenträger voll.\n\nDie unvollständige Datei wurde gelöscht."
                      : "Die Dateiliste konnte nicht vollständig geschrieben werden. Möglicherweise ist der "
                        "Datenträger voll.\n\nDie unvollständige Datei konnte nicht gelöscht werden. Bitte "
                        "löschen Sie sie selbst.",
              "Fehler", MB_OK | MB_ICONERROR);
}

void LoadListFile(HWND editor, int listId) {
  if (MessageBoxA(editor,
                  "Durch das Laden einer Dateiliste wird die alte überschrieben!\n\n"
                  "Wollen Sie wirklich fortfahren?",
                  "Achtung", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  char path[kPathFieldSize];
  if (!AskListFile(editor, path, FileDialog::Open)) return;
  FILE* file = fopen(path, "rt");
  if (file == nullptr) {
    MessageBoxA(editor, "Kann Datei nicht zum Lesen öffnen!", "Fehler", MB_OK | MB_ICONERROR);
    return;
  }
  SendDlgItemMessageA(editor, listId, LB_RESETCONTENT, 0, 0);
  userSelection.Clear();
  ReadListFile(file, &userSelection);
  std::fclose(file);
  FillFromSelection(editor, listId);
}
