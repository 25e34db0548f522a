#include "ui/file_list_editor.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "resources/resource.h"
#include "selection/file_list.h"
#include "selection/path_rules.h"
#include "ui/chosen_files.h"
#include "ui/common_dialogs.h"
#include "ui/editor_keys.h"
#include "ui/incoming_paths.h"
#include "ui/list_file_dialogs.h"
#include "ui/selection_list_box.h"

namespace {

// The open dialog's buffer for several files, in characters (64 KiB): some
// 1,000 names of 30 characters. A selection beyond that gives the warning.
// Wine 8 writes the whole result whatever nMaxFile says (and returns TRUE),
// so under Wine this size is also how large a selection may be before the
// dialog writes past the buffer.
constexpr DWORD kChosenFilesSize = 32768;
// Posted from WM_INITDIALOG: the warning about entries that the
// list box refused, once the editor is on screen. wParam: their number.
constexpr UINT kReportDroppedEntries = WM_APP + 1;

void Warn(HWND editor, const char* text) { MessageBoxA(editor, text, "Warnung", MB_OK | MB_ICONWARNING); }

void ReportDroppedEntries(HWND editor, int dropped) {
  char text[256];
  std::snprintf(text, sizeof(text),
                "%d Eintrag/Einträge der Dateiliste konnte(n) wegen Speichermangels nicht angezeigt "
                "werden und wurde(n) aus der Liste entfernt.",
                dropped);
  Warn(editor, text);
}

// The warning about chosen files that were not inserted, by reason.
void ReportRefusedFiles(HWND editor, int tooLong, int notInCodePage) {
  // An empty text means that nothing was refused, and no box appears.
  char text[512] = "";
  if (tooLong > 0) {
    std::snprintf(text, sizeof(text),
                  "%d Datei(en) wurde(n) nicht eingefügt, da der Pfad länger als 259 Zeichen ist!\n\n"
                  "Verschieben Sie die Datei(en) in einen Ordner mit kürzerem Pfad.",
                  tooLong);
  }
  if (notInCodePage > 0) {
    // The second reason goes behind the first, parted by a blank line only when there is a first.
    // With 0 too long and 2 not in the code page, the text starts directly with "2 Datei(en)".
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof(text) - used,
                  "%s%d Datei(en) wurde(n) nicht eingefügt: Name nicht in Windows-1252 darstellbar!\n\n"
                  "Der Pfad enthält Zeichen, die Windows-1252 nicht kennt. Benennen Sie die Datei(en) "
                  "oder Ordner um.",
                  used > 0 ? "\n\n" : "", notInCodePage);
  }
  if (text[0] != '\0') Warn(editor, text);
}

// ---- the commands ------------------------------------------------------------------

void AddFiles(HWND editor, int listId, FileList* selection) {
  // All zeros, so that a dialog that closes one chosen path with a single
  // zero still leaves a closed result.
  std::vector<wchar_t> buffer(kChosenFilesSize, L'\0');
  wchar_t* files = buffer.data();
  const FileDialogSetup setup = {
      editor, "Alle Dateien\0*.*\0", nullptr,
      OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY};
  bool tooMany = false;
  const bool chosen = AskFile(FileDialog::Open, setup, files, kChosenFilesSize, &tooMany);
  ChosenFiles walk;
  // Wine reports a selection too large for the buffer as chosen.
  if (chosen && !StartChosenFiles(&walk, files, kChosenFilesSize)) tooMany = true;
  if (!chosen || tooMany) {
    if (tooMany) {
      Warn(editor,
           "Es wurden zu viele Dateien auf einmal ausgewählt!\n\n"
           "Versuchen Sie es mit weniger Dateien erneut!");
    }
    return;
  }
  char path[kPathFieldSize];
  int tooLong = 0;
  int notInCodePage = 0;
  for (;;) {
    const ChosenPath next = NextChosenFile(&walk, path);
    if (next == ChosenPath::End) break;
    if (next == ChosenPath::TooLong) {
      ++tooLong;
    } else if (next == ChosenPath::NotInCodePage) {
      ++notInCodePage;
    } else {
      AddSelectionItem(editor, listId, selection, path);
    }
  }
  ReportRefusedFiles(editor, tooLong, notInCodePage);
}

// The chosen folder with its trailing backslash, or the warning when that
// passes 259 characters.
void AddChosenFolder(HWND editor, int listId, FileList* selection, const char* folder) {
  char selected[kPathFieldSize];
  if (!SelectionPathOf(folder, true, selected)) {
    Warn(editor,
         "Der Ordner wurde nicht eingefügt, da sein Pfad (mit abschließendem \\) länger als 259 "
         "Zeichen ist!");
    return;
  }
  AddSelectionItem(editor, listId, selection, selected);
}

// The browser has no owner, so the editor stays usable while it is open;
// the folder goes to whatever the list holds when the browser closes.
void AddFolder(HWND editor, int listId, FileList* selection) {
  char folder[MAX_PATH];
  const AskedPath asked = BrowseForFolder("Bitte wählen Sie einen Ordner zum Hinzufügen aus:",
                                          BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON, folder);
  if (asked == AskedPath::Chosen) {
    AddChosenFolder(editor, listId, selection, folder);
  } else if (asked == AskedPath::NotInCodePage) {
    Warn(editor,
         "Der Ordner wurde nicht eingefügt: Name nicht in Windows-1252 darstellbar!\n\n"
         "Sein Pfad enthält Zeichen, die Windows-1252 nicht kennt. Benennen Sie den Ordner um.");
  }
}

void DeleteSelection(HWND editor, int listId, FileList* selection) {
  const LRESULT index = SendDlgItemMessageA(editor, listId, LB_GETCURSEL, 0, 0);
  if (index < 0) return;
  const LRESULT data = SendDlgItemMessageA(editor, listId, LB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  selection->Remove(reinterpret_cast<FileListEntry*>(data));
  SendDlgItemMessageA(editor, listId, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

void DeleteAll(HWND editor, int listId, FileList* selection) {
  if (MessageBoxA(editor, "Wirklich alle Einträge der Liste löschen?", "Achtung", MB_YESNO | MB_ICONQUESTION) !=
      IDYES) {
    return;
  }
  SendDlgItemMessageA(editor, listId, LB_RESETCONTENT, 0, 0);
  selection->Clear();
}

void Command(HWND editor, FileList* selection, int id) {
  switch (id) {
    case IDC_EDITOR_CLOSE: EndDialog(editor, 0); break;
    case IDC_ADD_FILES: AddFiles(editor, IDC_FILE_LIST, selection); break;
    case IDC_ADD_FOLDER: AddFolder(editor, IDC_FILE_LIST, selection); break;
    case IDC_DELETE_SELECTION: DeleteSelection(editor, IDC_FILE_LIST, selection); break;
    case IDC_DELETE_ALL: DeleteAll(editor, IDC_FILE_LIST, selection); break;
    case IDC_SAVE_LIST: SaveListFile(editor, IDC_FILE_LIST, selection); break;
    case IDC_LOAD_LIST: LoadListFile(editor, IDC_FILE_LIST, selection); break;
    default: break;  // IDCANCEL too: Esc does not close the editor
  }
}

// What one open editor holds: the selection it edits and the keys of its
// list box. ShowFileListEditor keeps it on its stack and hands it to the
// dialog by lParam; the procedure keeps it in DWLP_USER from WM_INITDIALOG
// on (the messages before that find 0 there and are left to the dialog
// manager).
struct FileListEditorState {
  FileList* selection;
  EditorKeys keys;
};

INT_PTR CALLBACK FileListEditorProc(HWND editor, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      FileListEditorState* state = reinterpret_cast<FileListEditorState*>(lParam);
      SetWindowLongPtrA(editor, DWLP_USER, lParam);
      HookEditorKeys(editor, IDC_FILE_LIST, IDC_DELETE_SELECTION, IDC_DELETE_ALL, &state->keys);
      AcceptDrops(editor);
      const int dropped = FillFromSelection(editor, IDC_FILE_LIST, state->selection);
      if (dropped > 0) PostMessageA(editor, kReportDroppedEntries, static_cast<WPARAM>(dropped), 0);
      return TRUE;
    }
    case kReportDroppedEntries: ReportDroppedEntries(editor, static_cast<int>(wParam)); return TRUE;
    case WM_CLOSE: EndDialog(editor, 0); return TRUE;
  }
  FileListEditorState* state = reinterpret_cast<FileListEditorState*>(GetWindowLongPtrA(editor, DWLP_USER));
  if (state == nullptr) return FALSE;
  switch (message) {
    case WM_DROPFILES:
      DropIntoEditor(editor, IDC_FILE_LIST, state->selection, reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_COMMAND: Command(editor, state->selection, LOWORD(wParam)); return TRUE;
  }
  return FALSE;
}

}  // namespace

void ShowFileListEditor(HWND owner, FileList* selection) {
  FileListEditorState state;
  state.selection = selection;
  DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_FILE_LIST), owner, FileListEditorProc,
                  reinterpret_cast<LPARAM>(&state));
}
