// The rules of paths that every layer shares, in one place: how a path is
// split, the trailing backslash, the form a path takes in a selection, and
// letter case as Windows compares names.
//
//   splitting           IsSeparator, LastComponent, FolderPartOf: a backslash
//                       or a slash separates components
//   a folder            in a selection, a path that ends in a backslash
//                       names a folder, and an output folder always ends in
//                       one, so that a name joins it as "%s%s"
//   a selection path    at most 259 characters (kPathFieldSize), in
//                       Windows-1252 exactly (selection/code_page.h), a
//                       folder with its backslash: SelectionPathOf, as the
//                       file list editor takes every path, whether it is
//                       chosen, dropped, given on a command line or typed
//   letter case         FoldedCase, in Windows-1252: two names that fold to
//                       the same bytes are one name to Windows
#pragma once

#include <cstddef>
#include <cstdint>

class FileList;

// ---- splitting ---------------------------------------------------------------------

inline bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The last component of `path`: what follows its last separator (all of it
// when it has none).
const char* LastComponent(const char* path);

// The folder part of `path`: everything up to and including its last
// separator (empty when it has none), into `folder` (room for the path).
void FolderPartOf(const char* path, char* folder);

// ---- the trailing backslash ------------------------------------------------------

// Whether `path` ends in a backslash (an empty path does not).
bool EndsWithBackslash(const char* path);

// Appends a backslash to `path` (a buffer of `size` bytes) unless the path is
// empty or ends in one already. False, `path` unchanged, when the backslash
// and the terminating zero do not fit the buffer.
bool AppendBackslash(char* path, size_t size);

// ---- a selection path ---------------------------------------------------------------

// Whether `path` fits a path field: at most 259 characters.
bool FitsPathField(const char* path);

// `path` as the selection holds it, into `selected` (kPathFieldSize bytes):
// a folder (`isFolder`) with its trailing backslash, any other path as it
// stands. False, and `selected` empty, when that passes 259 characters.
bool SelectionPathOf(const char* path, bool isFolder, char* selected);

// Appends `path` to `selection` as the file list editor would: a path that
// names a folder gets a trailing backslash (unless it has one), any other
// path stands as it is, whether it exists or not. False when it does not
// fit a path field.
bool AddSelectionPath(FileList* selection, const char* path);

// ---- letter case -----------------------------------------------------------------

// Upper case in Windows-1252, as Windows compares names: ASCII, the accented
// letters and the few letters of 0x8A to 0x9F (ß has no capital of its own).
unsigned char FoldedCase(unsigned char c);
// Whether `a` and `b` are one name to Windows (equal with letter case folded).
bool SameNameNoCase(const char* a, const char* b);
// Whether `text` begins with `prefix`, letter case folded.
bool BeginsWithNoCase(const char* text, const char* prefix);
// A hash of the folded bytes (FNV-1a): names that are one name hash alike.
uint32_t FoldedHash(const char* name);
