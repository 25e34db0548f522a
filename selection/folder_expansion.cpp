#include "selection/folder_expansion.h"

#include <cstdio>
#include <cstring>

#include "kryvon_win32.h"
#include "selection/folder_paths.h"

namespace {

bool EndsWith(const char* text, char c) {
  size_t length = std::strlen(text);
  return length > 0 && text[length - 1] == c;
}

// Joins `folder` and `name` with a backslash unless the folder ends in one;
// false when the result would not fit a path field.
bool JoinPath(char* out, const char* folder, const char* name) {
  int written = std::snprintf(out, kPathFieldSize, EndsWithBackslash(folder) ? "%s%s" : "%s\\%s", folder, name);
  return written >= 0 && written < kPathFieldSize;
}

}  // namespace

void MakeStoredName(const char* selectedFolder, const char* filePath, char* storedName) {
  const char* rest = filePath;
  if (std::strstr(filePath, selectedFolder) != nullptr) rest = filePath + std::strlen(selectedFolder);
  std::snprintf(storedName, kPathFieldSize, "%s", rest);
}

int ExpandFolder(const char* folder, const char* selectedFolder, FileList* list) {
  if (EndsWith(folder, '.')) return 0;

  char pattern[kPathFieldSize];
  if (!JoinPath(pattern, folder, "*.*")) return 1;

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;

  int leftOut = 0;
  do {
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // "." and "..", and every folder whose name ends in a dot, end their walk
    // before anything is searched; so does the path built for them.
    if (isFolder && EndsWith(found.cFileName, '.')) continue;
    char child[kPathFieldSize];
    if (!JoinPath(child, folder, found.cFileName)) {
      ++leftOut;
    } else if (isFolder) {
      leftOut += ExpandFolder(child, selectedFolder, list);
    } else {
      char storedName[kPathFieldSize];
      MakeStoredName(selectedFolder, child, storedName);
      if (list->Append(child, storedName) == nullptr) ++leftOut;
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return leftOut;
}
