// The common file dialogs and the shell's folder browser, set up in one
// place for every caller: the open and save dialogs with OPENFILENAMEA in
// its 76-byte form, and the browser with its COM apartment and the freeing
// of its item list. Each runs modally on the calling thread.
#pragma once

#include "kryvon_win32.h"

enum class FileDialog { Open, Save };

// What a caller sets of the dialog; every other member is zero.
struct FileDialogSetup {
  HWND owner;
  const char* filter;            // pairs of zero-terminated texts, closed by an empty one
  const char* defaultExtension;  // null: none
  DWORD flags;
};

// Shows the dialog with `file` (`fileSize` bytes) as its file buffer, empty
// at the start. True when the user chose: `file` holds the dialog's result.
// False when it was cancelled or failed; `*bufferTooSmall` (when given) then
// says whether it failed because the chosen names did not fit the buffer.
bool AskFile(FileDialog kind, const FileDialogSetup& setup, char* file, DWORD fileSize, bool* bufferTooSmall = nullptr);

// Shows the folder browser without an owner, starting at the desktop, with
// `title` and `flags` (BIF_...). True when the user chose a folder with a
// file-system path: `folder` (MAX_PATH bytes) holds it, not empty. False
// when the browser was cancelled or closed or the item has no such path.
bool BrowseForFolder(const char* title, UINT flags, char* folder);
