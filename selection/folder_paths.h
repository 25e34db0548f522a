// The trailing backslash: in a selection, a path that ends in one names a
// folder, and an output folder always ends in one, so that a name joins it
// as "%s%s".
#pragma once

#include <cstddef>

// Whether `path` ends in a backslash (an empty path does not).
bool EndsWithBackslash(const char* path);

// Appends a backslash to `path` (a buffer of `size` bytes) unless the path is
// empty or ends in one already. False, `path` unchanged, when the backslash
// and the terminating zero do not fit the buffer.
bool AppendBackslash(char* path, size_t size);
