// Folder expansion: a selected folder stands for every file below it, each
// stored under its path relative to the selected folder.
#pragma once

#include "selection/file_list.h"

// Walks `folder` (with or without a trailing backslash) and all its
// sub-folders depth first, in the file system's enumeration order, and
// appends one entry per file to `list`: its full path, and as stored name its
// path relative to `selectedFolder` (the selected folder's path, ending in a
// backslash, handed down unchanged). Only the directory attribute decides
// between walking and appending; the "." and ".." entries are passed by.
//
// Names come from the system in their wide form and are taken only when
// Windows could open the path that they make:
// - NotInCodePage: Windows-1252 cannot hold the name exactly (code_page.h);
//   it is never replaced by a look-alike that may name another file.
// - NotWindowsName: the name holds a character that Windows does not allow
//   in a name (a backslash, / : * ? " < > |, a control character). A Linux
//   name "x\y" would make a path that means "y" in folder "x".
// - EndsInDot: a folder's name ends in a dot ("v1."), a file's in a dot or a
//   blank. Windows trims these from a path's components, so the path would
//   open another folder or file, or none.
// Such a file is left out, such a folder with all it holds.
//
// A file or folder whose path (or a folder's search pattern) would pass 259
// characters is left out, never cut; such paths also end the walk of a
// folder link that leads back into the tree.
//
// Returns how many files and folders were left out, for any reason;
// `leftOut` (when given) counts them by reason and is told each name that
// is refused for its name, so that the caller can report them.
//
// Up to `listers` threads (kListersPerProcessor: one per processor, none on
// a machine of one, at most kMaxFolderListers; 0: none) list the folders
// ahead of the walk, so that the waits of many folders' searches overlap.
// The walk takes their listings in its own order: the list, the stored
// names, the counts and every call of nameRefused are the same as without
// them and come from the caller's thread. The listers have ended when
// ExpandFolder returns; a thread that cannot be made is one lister less.
enum class NameRefusal { NotInCodePage, NotWindowsName, EndsInDot };
struct WalkLeftOut {
  int pathTooLong = 0;
  int notInCodePage = 0;
  int notWindowsName = 0;
  int endsInDot = 0;
  void* context = nullptr;
  // The folder (as the walk reached it), the name as the system has it, and
  // whether it is a folder.
  void (*nameRefused)(void* context, const char* folder, const wchar_t* name, bool isFolder, NameRefusal why) = nullptr;
};

constexpr int kListersPerProcessor = -1;
constexpr int kMaxFolderListers = 8;

int ExpandFolder(const char* folder, const char* selectedFolder, FileList* list, WalkLeftOut* leftOut = nullptr,
                 int listers = kListersPerProcessor);

// The stored name of `filePath`, found under `selectedFolder`: the path
// without the selected folder's length of leading characters when the
// selected folder's bytes occur in it (case-sensitive), else the whole path.
// `storedName` has room for kPathFieldSize bytes.
void MakeStoredName(const char* selectedFolder, const char* filePath, char* storedName);
