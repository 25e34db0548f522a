// Keys of the file list editor's list box (1019), which the templates keep
// a plain single-selection list box: Entf removes the selected entry, as
// "Auswahl löschen" does; Strg+A marks every entry, and Entf then removes
// them all, as "Alles löschen" does (with its question, since nothing can
// be undone). The marks show as inverted items and go with the next click,
// key, focus change or change of the list.
//
// The list box is subclassed: its keys go through a procedure of ours
// before its own, which sends the editor the command of the button. On the
// main thread, inside the modal editor (one editor at a time).
#pragma once

#include "kryvon_win32.h"

// What the keys of one editor's list box hold: the editor keeps it in its
// own record for as long as it is open; the list box finds it in its
// GWLP_USERDATA.
struct EditorKeys {
  WNDPROC listProc = nullptr;  // the list box's own procedure
  int deleteSelectionId = 0;
  int deleteAllId = 0;
  bool allMarked = false;  // Strg+A was pressed and nothing has happened since
};

// Subclasses the editor's list box `listId`, with `keys` (reset here) as
// its record; the commands go to `editor` with the ids of "Auswahl löschen"
// and "Alles löschen".
void HookEditorKeys(HWND editor, int listId, int deleteSelectionId, int deleteAllId, EditorKeys* keys);
