#include "ui/file_list_editor.h"

#include <cstdio>
#include <cstring>

#include "resources/resource.h"
#include "selection/file_list.h"
#include "selection/list_files.h"
#include "selection/user_selection.h"
#include "ui/chosen_files.h"
#include "ui/program_handles.h"

namespace {

// The open dialog's buffer for several files.
constexpr DWORD kChosenFilesSize = 1024;
// SHGetPathFromIDListA writes up to 260 bytes; room for the backslash.
constexpr int kFolderTextSize = 264;
// Posted from WM_INITDIALOG: the warning about entries that the
// list box refused, once the editor is on screen. wParam: their number.
constexpr UINT kReportDroppedEntries = WM_APP + 1;

void Warn(HWND editor, const char* text) { MessageBoxA(editor, text, "Warnung", MB_OK | MB_ICONWARNING); }

// ---- filling ---------------------------------------------------------------------

// The list box from the user's selection; entries that the list box refuses
// leave the selection. Returns how many left.
int FillFromSelection(HWND editor) {
  int dropped = 0;
  userSelection.Rewind();
  while (FileListEntry* entry = userSelection.Next()) {
    const LRESULT index =
        SendDlgItemMessageA(editor, IDC_FILE_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->path));
    if (index < 0) {
      userSelection.Remove(entry);  // the walk goes on with its successor
      ++dropped;
      continue;
    }
    SendDlgItemMessageA(editor, IDC_FILE_LIST, LB_SETITEMDATA, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(entry));
  }
  return dropped;
}

void ReportDroppedEntries(HWND editor, int dropped) {
  char text[256];
  std::snprintf(text, sizeof(text),
                "%d Eintrag/Einträge der Dateiliste konnte(n) wegen Speichermangels nicht angezeigt "
                "werden und wurde(n) aus der Liste entfernt.",
                dropped);
  Warn(editor, text);
}

// ---- the commands ------------------------------------------------------------------

void AddFiles(HWND editor, int listId) {
  char files[kChosenFilesSize] = "";
  OPENFILENAMEA dialog;
  std::memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400;
  dialog.hwndOwner = editor;
  dialog.lpstrFilter = "Alle Dateien\0*.*\0";
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = files;
  dialog.nMaxFile = kChosenFilesSize;
  dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&dialog)) {
    if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL) {
      Warn(editor,
           "Es wurden zu viele Dateien auf einmal ausgewählt!\n\n"
           "Versuchen Sie es mit weniger Dateien erneut!");
    }
    return;
  }
  ChosenFiles walk;
  StartChosenFiles(&walk, files, sizeof(files));
  char path[kPathFieldSize];
  int tooLong = 0;
  for (;;) {
    const ChosenPath next = NextChosenFile(&walk, path);
    if (next == ChosenPath::End) break;
    if (next == ChosenPath::TooLong) {
      ++tooLong;
    } else {
      AddSelectionItem(editor, listId, path);
    }
  }
  if (tooLong > 0) {
    char text[256];
    std::snprintf(text, sizeof(text),
                  "%d Datei(en) wurde(n) nicht eingefügt, da der Pfad länger als 259 Zeichen ist!\n\n"
                  "Verschieben Sie die Datei(en) in einen Ordner mit kürzerem Pfad.",
                  tooLong);
    Warn(editor, text);
  }
}

// The chosen folder with its trailing backslash, or the warning when that
// passes 259 characters.
void AddChosenFolder(HWND editor, int listId, char* folder) {
  size_t length = std::strlen(folder);
  if (folder[length - 1] != '\\') {
    folder[length++] = '\\';
    folder[length] = '\0';
  }
  if (length >= static_cast<size_t>(kPathFieldSize)) {
    Warn(editor,
         "Der Ordner wurde nicht eingefügt, da sein Pfad (mit abschließendem \\) länger als 259 "
         "Zeichen ist!");
    return;
  }
  AddSelectionItem(editor, listId, folder);
}

void FreeItemList(PIDLIST_ABSOLUTE itemList) {
  LPMALLOC allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator))) {
    allocator->Free(itemList);
    allocator->Release();
  }
}

// The browser has no owner, so the editor stays usable while it is open;
// the folder goes to whatever the list holds when the browser closes.
void AddFolder(HWND editor, int listId) {
  // The browser's new style needs COM in an apartment on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOA browse;
  std::memset(&browse, 0, sizeof(browse));
  browse.lpszTitle = "Bitte wählen Sie einen Ordner zum Hinzufügen aus:";
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
  if (chosen != nullptr) {
    char folder[kFolderTextSize] = "";
    if (SHGetPathFromIDListA(chosen, folder) && folder[0] != '\0') AddChosenFolder(editor, listId, folder);
    FreeItemList(chosen);
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

void DeleteSelection(HWND editor, int listId) {
  const LRESULT index = SendDlgItemMessageA(editor, listId, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  const LRESULT data = SendDlgItemMessageA(editor, listId, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  userSelection.Remove(reinterpret_cast<FileListEntry*>(data));
  SendDlgItemMessageA(editor, listId, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void DeleteAll(HWND editor, int listId) {
  if (MessageBoxA(editor, "Wirklich alle Einträge der Liste löschen?", "Achtung", MB_YESNO | MB_ICONQUESTION) !=
      IDYES) {
    return;
  }
  SendDlgItemMessageA(editor, listId, LB_RESETCONTENT, 0, 0);
  userSelection.Clear();
}

void Command(HWND editor, int id) {
  switch (id) {
    case IDC_EDITOR_CLOSE: EndDialog(editor, 0); break;
    case IDC_ADD_FILES: AddFiles(editor, IDC_FILE_LIST); break;
    case IDC_ADD_FOLDER: AddFolder(editor, IDC_FILE_LIST); break;
    case IDC_DELETE_SELECTION: DeleteSelection(editor, IDC_FILE_LIST); break;
    case IDC_DELETE_ALL: DeleteAll(editor, IDC_FILE_LIST); break;
    case IDC_SAVE_LIST: SaveListFile(editor, IDC_FILE_LIST); break;
    case IDC_LOAD_LIST: LoadListFile(editor, IDC_FILE_LIST); break;
    default: break;  // IDCANCEL too: Esc does not close the editor
  }
}

INT_PTR CALLBACK FileListEditorProc(HWND editor, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      const int dropped = FillFromSelection(editor);
      if (dropped > 0) PostMessageA(editor, kReportDroppedEntries, static_cast<WPARAM>(dropped), 0);
      return TRUE;
    }
    case kReportDroppedEntries:
      ReportDroppedEntries(editor, static_cast<int>(wParam));
      return TRUE;
    case WM_CLOSE:
      EndDialog(editor, 0);
      return TRUE;
    case WM_COMMAND:
      Command(editor, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

void ShowFileListEditor(HWND owner) {
  DialogBoxParamA(programInstance, MAKEINTRESOURCEA(IDD_FILE_LIST), owner, FileListEditorProc, 0);
}
