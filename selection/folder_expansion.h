// Folder expansion: a selected folder stands for every file below it, each
// stored under its path relative to the selected folder.
#pragma once

#include "selection/file_list.h"

// Walks `folder` (with or without a trailing backslash) and all its
// sub-folders depth first, in the file system's enumeration order, and
// appends one entry per file to `list`: its full path, and as stored name its
// path relative to `selectedFolder` (the selected folder's path, ending in a
// backslash, handed down unchanged). Only the directory attribute decides
// between walking and appending; a folder whose name ends in a dot is skipped
// with all it holds. A folder that cannot be searched adds nothing.
//
// Names come from the system in their wide form and are taken only when
// Windows-1252 holds them exactly (code_page.h): a file or folder whose name
// it cannot hold is left out, a folder with all it holds, never replaced by
// a look-alike that may name another file.
//
// A file or folder whose path (or a folder's search pattern) would pass 259
// characters is left out, never cut; such paths also end the walk of a
// folder link that leads back into the tree.
//
// Returns how many files and folders were left out, for either reason;
// `leftOut` (when given) counts them by reason and is told each name that
// the code page cannot hold, so that the caller can report them.
struct WalkLeftOut {
  int pathTooLong = 0;
  int notInCodePage = 0;
  void* context = nullptr;
  // The folder (as the walk reached it) and the name as the system has it.
  void (*nameNotInCodePage)(void* context, const char* folder, const wchar_t* name) = nullptr;
};

int ExpandFolder(const char* folder, const char* selectedFolder, FileList* list, WalkLeftOut* leftOut = nullptr);

// The stored name of `filePath`, found under `selectedFolder`: the path
// without the selected folder's length of leading characters when the
// selected folder's bytes occur in it (case-sensitive), else the whole path.
// `storedName` has room for kPathFieldSize bytes.
void MakeStoredName(const char* selectedFolder, const char* filePath, char* storedName);
