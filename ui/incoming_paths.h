// Paths that reach the program from outside its dialogs: files and folders
// dropped from Explorer (WM_DROPFILES) onto the file list editor or the main
// window, and the arguments of kryvon.exe's command line. Both come as wide
// names and are taken by the editor's rules: exactly in Windows-1252 (a name
// with a character the code page lacks is refused, never replaced), a
// folder with its trailing backslash, at most 259 characters; whatever is
// refused is named in a German message, the rest is taken.
//
//   kryvon.exe ARCHIV.kvn   the archive into field 1018
//   kryvon.exe PFAD...      the files and folders into the selection
//
// Anything else on the command line (an option, a path that does not
// exist, a name that is refused) gives a message, and the program starts
// as without arguments. A single .kvn dropped onto the main window goes into
// field 1018; other drops there go into the selection, unless the
// encryption job may be reading it (then refused with a message). On the
// main thread.
#pragma once

#include <string>

#include "kryvon_win32.h"
#include "selection/file_list.h"

// Switched on at run time for both windows; the templates stay as they are.
void AcceptDrops(HWND window);

// WM_DROPFILES on the editor: each file and folder as "Datei(en) einfügen"
// and "Ordner einfügen" add it, into list box `listId` and the selection.
void DropIntoEditor(HWND editor, int listId, FileList* selection, HDROP drop);

// WM_DROPFILES on the main window; `selectionInUse`: the encryption job may
// read the selection now.
void DropOntoMainWindow(HWND window, int archiveFieldId, FileList* selection, HDROP drop, bool selectionInUse);

// The command line, at the main window's WM_INITDIALOG. A message about it
// is shown once the window is on screen (posted as `reportMessage`, which
// the window hands to ReportCommandLine). `problem`, kept by the window
// between the two calls, holds that message; empty: nothing to tell.
void TakeCommandLine(HWND window, int archiveFieldId, FileList* selection, UINT reportMessage, std::string* problem);
void ReportCommandLine(HWND window, std::string* problem);
