// List files: the user's selection kept on disk as plain text, one path per
// line, in list order, as the bytes stand in the entries (Windows-1252). No
// header, no count, no stored names. Paths are separated by CR LF (a text
// stream's "\n"); the last path has no line end after it. An empty selection
// is never saved, so a list file that we write has at least one line.
//
// On reading, a line ends at LF or CR LF and a final line end may be there or
// not. A line is read in pieces of at most 259 characters: each piece is one
// entry, and an empty line is an entry with an empty path. The line end that
// follows a piece of exactly 259 characters belongs to that piece (so a path
// of 259 characters comes back as one entry, not followed by an empty one).
//
// Both operations run on the user-interface thread inside the modal file
// list editor and act on its list box and on the user's selection at once:
// the two hold the same entries in the same order, each list box item
// carrying its FileListEntry as item data. Both report to the user through
// message boxes owned by the editor.
#pragma once

#include "kryvon_win32.h"

// "Liste speichern": asks for a file with the save dialog and writes the
// paths of the list box's items into it ("wt"; an existing file is replaced
// without a question).
void SaveListFile(HWND editor, int listId);

// "Liste laden": asks first whether the selection may be replaced, then for
// a file with the open dialog, and replaces list box and selection with the
// file's lines ("rt").
void LoadListFile(HWND editor, int listId);

// The step that every way of adding shares: the path becomes a list box item
// and, only if the list box took it, an entry of the user's selection (no
// stored name) that the item carries as its data. False when nothing was
// added: a path of more than 259 characters (refused before the list box
// sees it), or an item that the list box or the list refused.
bool AddSelectionItem(HWND editor, int listId, const char* path);
