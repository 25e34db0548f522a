// The trailing backslash: in a selection, a path that ends in one names a
// folder, and an output folder always ends in one, so that a name joins it
// as "%s%s".
#pragma once

#include <cstddef>

class FileList;

// Whether `path` ends in a backslash (an empty path does not).
bool EndsWithBackslash(const char* path);

// Appends a backslash to `path` (a buffer of `size` bytes) unless the path is
// empty or ends in one already. False, `path` unchanged, when the backslash
// and the terminating zero do not fit the buffer.
bool AppendBackslash(char* path, size_t size);

// Appends `path` to `selection` as the file list editor would: a path that
// names a folder gets a trailing backslash (unless it has one), any other
// path stands as it is, whether it exists or not. False when it does not
// fit a path field.
bool AddSelectionPath(FileList* selection, const char* path);
