#include "selection/list_files.h"

#include <cstdio>
#include <cstring>

#include "selection/file_list.h"
#include "selection/user_selection.h"

namespace {

// The dialogs' file buffer: one character more than a path field.
constexpr DWORD kDialogFileSize = kPathFieldSize + 1;

const char kListFilter[] = "Kryvon Dateilisten (*.lst)\0*.lst\0Alle Dateien\0*.*\0";

// The common save or open dialog as both operations set it up: true with the
// chosen path in `file` (kDialogFileSize bytes).
bool AskListFile(HWND editor, char* file, bool save) {
  file[0] = '\0';
  OPENFILENAMEA dialog;
  std::memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400;
  dialog.hwndOwner = editor;
  dialog.lpstrFilter = kListFilter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = kDialogFileSize;
  dialog.lpstrDefExt = "lst";
  dialog.Flags = 0;
  return (save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog)) != FALSE;
}

int ItemCount(HWND editor, int listId) {
  return static_cast<int>(SendDlgItemMessageA(editor, listId, LB_GETCOUNT, 0, 0));
}

FileListEntry* EntryOfItem(HWND editor, int listId, int index) {
  return reinterpret_cast<FileListEntry*>(SendDlgItemMessageA(editor, listId, LB_GETITEMDATA, index, 0));
}

void WritePaths(HWND editor, int listId, FILE* file) {
  const int count = ItemCount(editor, listId);
  for (int index = 0; index < count; ++index) {
    const FileListEntry* entry = EntryOfItem(editor, listId, index);
    if (entry == nullptr) continue;
    std::fprintf(file, index + 1 < count ? "%s\n" : "%s", entry->path);
  }
}

// Reads the lines of `file` into list box and selection, as described in the
// header.
void ReadPaths(HWND editor, int listId, FILE* file) {
  char line[kPathFieldSize];
  bool pieceWithoutEnd = false;  // the last read filled the buffer: the line goes on
  while (std::fgets(line, sizeof(line), file) != nullptr) {
    size_t length = std::strlen(line);
    const bool hadEnd = length > 0 && line[length - 1] == '\n';
    if (hadEnd) line[--length] = '\0';
    const bool onlyTheEnd = hadEnd && length == 0;
    if (!(onlyTheEnd && pieceWithoutEnd)) AddSelectionItem(editor, listId, line);
    pieceWithoutEnd = !hadEnd && length == sizeof(line) - 1;
  }
}

}  // namespace

bool AddSelectionItem(HWND editor, int listId, const char* path) {
  if (std::strlen(path) >= static_cast<size_t>(kPathFieldSize)) return false;
  const LRESULT index = SendDlgItemMessageA(editor, listId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
  if (index < 0) return false;
  FileListEntry* entry = userSelection.Append(path);
  if (entry == nullptr) {
    // No memory for the entry: the item goes again, so that the two stay in step.
    SendDlgItemMessageA(editor, listId, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    return false;
  }
  SendDlgItemMessageA(editor, listId, LB_SETITEMDATA, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(entry));
  return true;
}

void SaveListFile(HWND editor, int listId) {
  if (ItemCount(editor, listId) <= 0) {
    MessageBoxA(editor, "Keine Einträge in der Liste!", "Fehler", MB_OK | MB_ICONWARNING);
    return;
  }
  char path[kDialogFileSize];
  if (!AskListFile(editor, path, true)) return;
  FILE* file = fopen(path, "wt");
  if (file == nullptr) {
    MessageBoxA(editor, "Kann Datei nicht zum Schreiben öffnen!", "Fehler", MB_OK | MB_ICONERROR);
    return;
  }
  WritePaths(editor, listId, file);
  std::fclose(file);
}

void LoadListFile(HWND editor, int listId) {
  if (MessageBoxA(editor,
                  "Durch das Laden einer Dateiliste wird die alte überschrieben!\n\n"
                  "Wollen Sie wirklich fortfahren?",
                  "Achtung", MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  char path[kDialogFileSize];
  if (!AskListFile(editor, path, false)) return;
  FILE* file = fopen(path, "rt");
  if (file == nullptr) {
    MessageBoxA(editor, "Kann Datei nicht zum Lesen öffnen!", "Fehler", MB_OK | MB_ICONERROR);
    return;
  }
  SendDlgItemMessageA(editor, listId, LB_RESETCONTENT, 0, 0);
  userSelection.Clear();
  ReadPaths(editor, listId, file);
  std::fclose(file);
}
