// "Liste speichern" and "Liste laden" in the file list editor: the file
// dialogs and the messages; the list file's format is selection/list_files.h.
// Both run on the main thread inside the modal editor, act on its list box
// and on the user's selection at once (ui/selection_list_box.h) and report
// to the user through message boxes owned by the editor.
#pragma once

#include "kryvon_win32.h"
#include "selection/file_list.h"

// Asks for a file with the save dialog and writes the user's selection into
// it ("wt"; an existing file is replaced without a question). An empty list
// is refused with a message, before any dialog.
void SaveListFile(HWND editor, int listId, FileList* selection);

// Asks first whether the selection may be replaced, then for a file with the
// open dialog, and replaces list box and selection with the file's lines
// ("rt"). A line whose item the list box refuses is left out of both.
void LoadListFile(HWND editor, int listId, FileList* selection);
