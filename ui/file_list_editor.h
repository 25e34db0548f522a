// The file list editor (dialog 103): the user's selection in a list box,
// changed at once by every command; no working copy, no undo, no cancel.
//
// List box 1019 and the user's selection hold the same entries in the same
// order, each item carrying its FileListEntry as item data: an item is only
// made with its entry (AddSelectionItem, ui/selection_list_box.h) and an entry
// only removed with its item. New items go to the end; duplicates are
// allowed. A path that does not fit 259 characters (a chosen file in a long
// folder, a folder that passes 259 with its trailing backslash) is refused
// with a warning, never cut.
//
// An entry whose item the list box refuses while the editor opens (no memory
// left) is removed from the selection, so that nothing is encrypted that the
// user cannot see; the user is told once, after the editor has appeared, how
// many entries went.
//
// Runs on the user-interface thread, modal to the main window, which keeps
// its button 1007 disabled while the encryption job may read the selection.
#pragma once

#include "kryvon_win32.h"
#include "selection/file_list.h"

// Shows the editor modally, owned by `owner`; returns when the user has
// closed it ("Schließen" or the close box; Esc does nothing).
void ShowFileListEditor(HWND owner, FileList* selection);
