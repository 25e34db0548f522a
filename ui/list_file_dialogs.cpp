#include "ui/list_file_dialogs.h"

#include <cstdio>

#include "archiving/replacement_file.h"
#include "selection/file_list.h"
#include "selection/list_files.h"
#include "ui/common_dialogs.h"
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

namespace {

// Why the list file could not be opened for saving.
void TellNotOpened(HWND editor, const char* path, ReplacementOpening opening) {
  if (opening != ReplacementOpening::NoTemporaryName) {
    MessageBoxA(editor, "Kann Datei nicht zum Schreiben öffnen!", "Fehler", MB_OK | MB_ICONERROR);
    return;
  }
  char text[kPathFieldSize + 400];
  std::snprintf(text, sizeof(text),
                "Kann Datei nicht zum Schreiben öffnen!\n%s\n\nDer Pfad ihres Ordners ist zu lang: Daneben ist "
                "kein Platz für den vorläufigen Namen, unter dem die Dateiliste geschrieben wird (höchstens 259 "
                "Zeichen). Bitte wählen Sie einen Ordner mit kürzerem Pfad.",
                path);
  MessageBoxA(editor, text, "Fehler", MB_OK | MB_ICONERROR);
}

// A list file cut short (a full disk): its temporary file goes, so that none
// is left that looks whole; a previous list file at the path is untouched.
void TellNotWritten(HWND editor, const char* temporaryPath) {
  const char* first =
      "Die Dateiliste konnte nicht vollständig geschrieben werden. Möglicherweise ist der Datenträger voll.";
  char text[MAX_PATH + 400];
  if (DeleteFileA(temporaryPath) != FALSE) {
    std::snprintf(text, sizeof(text), "%s\n\nDie unvollständige Datei wurde gelöscht.", first);
  } else {
    std::snprintf(text, sizeof(text),
                  "%s\n\nDie unvollständige Datei konnte nicht gelöscht werden. Bitte löschen Sie sie selbst.\n%s",
                  first, temporaryPath);
  }
  MessageBoxA(editor, text, "Fehler", MB_OK | MB_ICONERROR);
}

// The complete list file could not take the chosen path's place: it stays
// under its temporary name, and the box names both paths.
void TellNotPlaced(HWND editor, const char* path, const char* temporaryPath) {
  char text[kPathFieldSize + MAX_PATH + 400];
  std::snprintf(text, sizeof(text),
                "Die fertige Dateiliste konnte nicht unter ihrem Namen abgelegt werden:\n%s\n\nSie ist vollständig "
                "und wurde unter diesem Namen aufbewahrt:\n%s\n\nBitte benennen Sie sie selbst um, sobald die "
                "Datei unter dem gewählten Namen nicht mehr geöffnet ist.",
                path, temporaryPath);
  MessageBoxA(editor, text, "Fehler", MB_OK | MB_ICONERROR);
}

}  // namespace

// Saved as archives are saved (archiving/replacement_file.h): under a temporary
// name beside the chosen path, put in its place only when it is complete, so
// that a failed save leaves a previous list file as it was.
void SaveListFile(HWND editor, int listId, FileList* selection) {
  if (SendDlgItemMessageA(editor, listId, LB_GETCOUNT, 0, 0) <= 0) {
    MessageBoxA(editor, "Keine Einträge in der Liste!", "Fehler", MB_OK | MB_ICONWARNING);
    return;
  }
  char path[kPathFieldSize];
  if (!AskListFile(editor, path, FileDialog::Save)) return;
  char temporaryPath[MAX_PATH];
  ReplacementOpening opening;
  FILE* file = OpenReplacementFile(path, "wt", temporaryPath, &opening);
  if (file == nullptr) {
    TellNotOpened(editor, path, opening);
    return;
  }
  // Every write, the flush and the close are looked at.
  const bool written = WriteListFile(file, *selection);
  const bool closed = CloseReplacementFile(file);
  if (!written || !closed) {
    TellNotWritten(editor, temporaryPath);
  } else if (!PutReplacementInPlace(temporaryPath, path)) {
    TellNotPlaced(editor, path, temporaryPath);
  }
}

void LoadListFile(HWND editor, int listId, FileList* selection) {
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
  selection->Clear();
  ReadListFile(file, selection);
  std::fclose(file);
  FillFromSelection(editor, listId, selection);
}
