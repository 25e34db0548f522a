// Where the decryption job puts a restored file: the output path of a stored
// name below the output folder, the check that keeps it there, and the
// creation of the folders along a path.
//
// A stored name is relative (no drive, no leading separator); the archive may
// come from anyone, so a name that is not, or whose resolved path leaves the
// output folder, is never written. The path that is written is the resolved,
// normalised one: it begins with the output folder's own bytes and holds no
// "." or ".." components (a resolution that leaves one is refused), so
// neither a file nor a folder can be made outside.
#pragma once

#include "kryvon_win32.h"

enum class OutputPath {
  Inside,    // the path lies below the output folder
  Outside,   // a drive, a leading separator, or ".." climbing out of the folder
  TooLong,   // folder and name together pass 259 characters
  Unusable,  // the platform cannot resolve the path
};

// Composes the output path of `storedName` below `outputFolder` (a full
// path, normally ending in a backslash) and resolves it (GetFullPathNameA).
// Inside only when the resolved path begins with the folder, compared
// without regard to letter case; `path` (MAX_PATH bytes) then holds the
// output folder followed by the rest of the resolved path. Otherwise `path`
// is left empty.
OutputPath MakeOutputPath(const char* outputFolder, const char* storedName, char* path);

// The output folder of a whole run, as typed and resolved once, for
// MakeOutputPathIn: the same result as MakeOutputPath for every entry, with
// one resolution of the folder instead of one per entry.
struct OutputFolder {
  const char* given;    // as MakeOutputPath receives it
  bool resolved;        // false: no entry can be placed (Unusable)
  char full[MAX_PATH];  // its full form, ending in a backslash
};
void PrepareOutputFolder(const char* outputFolder, OutputFolder* folder);
OutputPath MakeOutputPathIn(const OutputFolder& folder, const char* storedName, char* path);

// The folder part of `path`: everything up to and including its last
// separator (empty when it has none), into `folder` (room for the path).
void FolderPartOf(const char* path, char* folder);

// Creates every folder along `path`: for each separator from the third
// character on, the folder that the path names up to and including it, then
// the whole path. Failures along the way are not looked at (a folder that
// exists, a drive root or a server name simply fail). True only when the
// last creation, that of the whole path, made a new folder; a path that ends
// in a separator has been created already and gives false.
bool CreateDirectoryPath(const char* path);
