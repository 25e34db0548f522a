/*
 * Measures the path afresh on each call and changes it only when a backslash is added.
 */
#include "selection/folder_paths.h"

#include <cstring>

bool EndsWithBackslash(const char* path) {
  const size_t length = std::strlen(path);
  return length > 0 && path[length - 1] == '\\';
}

bool AppendBackslash(char* path, size_t size) {
  const size_t length = std::strlen(path);
  if (length == 0 || EndsWithBackslash(path)) return true;
  // "C:\a" has 4 characters and needs a buffer of 6.
  if (length + 2 > size) return false;
  path[length] = '\\';
  path[length + 1] = '\0';
  return true;
}
