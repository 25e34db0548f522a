#include "selection/folder_paths.h"

#include <cstring>

#include "kryvon_win32.h"
#include "selection/file_list.h"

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

bool AddSelectionPath(FileList* selection, const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!isFolder || EndsWithBackslash(path)) return selection->Append(path) != nullptr;
  char folder[kPathFieldSize];
  const size_t length = std::strlen(path);
  if (length + 1 >= sizeof(folder)) return false;
  std::memcpy(folder, path, length + 1);
  AppendBackslash(folder, sizeof(folder));
  return selection->Append(folder) != nullptr;
}
