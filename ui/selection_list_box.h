// The file list editor's list box (1019) and the user's selection, kept in
// step: the two hold the same entries in the same order, each list box item
// carrying its FileListEntry as item data. On the main thread, inside the
// editor.
#pragma once

#include "kryvon_win32.h"
#include "selection/file_list.h"

// The step that every way of adding shares: the path becomes a list box item
// and, only if the list box took it, an entry of the user's selection (no
// stored name) that the item carries as its data. False when nothing was
// added: a path of more than 259 characters (refused before the list box
// sees it), or an item that the list box or the list refused.
bool AddSelectionItem(HWND editor, int listId, FileList* selection, const char* path);

// Fills the (empty) list box from the user's selection; an entry whose item
// the list box refuses leaves the selection. Returns how many left.
int FillFromSelection(HWND editor, int listId, FileList* selection);
