// The common file dialogs and the shell's folder browser, set up in one
// place for every caller: the open and save dialogs with OPENFILENAMEW in
// its 76-byte form, and the browser with its COM apartment and the freeing
// of its item list. Each runs modally on the calling thread.
//
// The dialogs are the wide ones, so that a chosen name reaches the program
// in its real characters; it becomes a program path (Windows-1252) only when
// the code page holds it exactly. The ANSI dialogs would hand over a
// look-alike ("c" for "č") that may name another file.
#pragma once

#include "kryvon_win32.h"

enum class FileDialog { Open, Save };

// What a caller sets of the dialog; every other member is zero. Texts are
// Windows-1252. OFN_NOCHANGEDIR is always added: no dialog moves the
// working folder.
struct FileDialogSetup {
  HWND owner;
  const char* filter;            // pairs of zero-terminated texts, closed by an empty one
  const char* defaultExtension;  // null: none
  DWORD flags;
};

// Shows the dialog with `file` (`fileSize` characters) as its file buffer,
// empty at the start. True when the user chose: `file` holds the dialog's
// result. False when it was cancelled or failed; `*bufferTooSmall` (when
// given) then says whether it failed because the chosen names did not fit.
bool AskFile(FileDialog kind, const FileDialogSetup& setup, wchar_t* file, DWORD fileSize,
             bool* bufferTooSmall = nullptr);

enum class AskedPath { Chosen, Cancelled, NotInCodePage, TooLong };

// The dialog for one path: Chosen with it in `path` (kPathFieldSize bytes,
// Windows-1252); NotInCodePage or TooLong (more than 259 characters) when
// the chosen path cannot be a program path, `path` then empty.
AskedPath AskPath(FileDialog kind, const FileDialogSetup& setup, char* path);

// Shows the folder browser without an owner, starting at the desktop, with
// `title` and `flags` (BIF_...). Chosen when the user chose a folder with a
// file-system path: `folder` (MAX_PATH bytes) holds it, not empty.
// Cancelled when the browser was cancelled or closed or the item has no
// such path; NotInCodePage as for AskPath.
AskedPath BrowseForFolder(const char* title, UINT flags, char* folder);

// The message box for a chosen path that AskPath or BrowseForFolder refused:
// `what` ("Die Archivdatei", ...) and why it cannot be used.
void TellRefusedPath(HWND owner, const char* what, AskedPath why);
