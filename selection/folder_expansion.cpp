/*
 * Turns a folder into list entries by recursion: Walk searches one folder, converts each name it
 * finds, and either descends into a sub-folder or appends a file under the name that
 * MakeStoredName cuts for it. The same selected folder, list and counters serve every level, so
 * stored names keep one root however deep the file lies.
 */
#include "selection/folder_expansion.h"

#include <cstdio>
#include <cstring>

#include "kryvon_win32.h"
#include "selection/code_page.h"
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
  // With "C:\a\" (5 characters) selected, "C:\a\b\c.txt" is stored as "b\c.txt".
  if (std::strstr(filePath, selectedFolder) != nullptr) rest = filePath + std::strlen(selectedFolder);
  std::snprintf(storedName, kPathFieldSize, "%s", rest);
}

namespace {

int Walk(const char* folder, const char* selectedFolder, FileList* list, WalkLeftOut* leftOut) {
  // Matters for the folder that the caller names, since the loop below skips such names before
  // descending. It does not count as left out.
  if (EndsWith(folder, '.')) return 0;

  char pattern[kPathFieldSize];
  wchar_t widePattern[kPathFieldSize];
  // "\*.*" adds four characters: a folder path of 255 without a trailing backslash still fits, one
  // of 256 counts as a single omission whatever it holds.
  if (!JoinPath(pattern, folder, "*.*")) {
    ++leftOut->pathTooLong;
    return 1;
  }
  // Cannot run out of room: each byte becomes one wide unit and both buffers have the same length.
  WideFromWindows1252(pattern, widePattern, kPathFieldSize);

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;

  int left = 0;
  do {
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    char name[kPathFieldSize];
    const NameFit fit = Windows1252FromWide(found.cFileName, name, sizeof(name));
    if (fit == NameFit::NotInCodePage) {
      ++leftOut->notInCodePage;
      ++left;
      if (leftOut->nameNotInCodePage != nullptr) leftOut->nameNotInCodePage(leftOut->context, folder, found.cFileName);
      continue;
    }
    // "." and "..", and every folder whose name ends in a dot, end their walk
    // before anything is searched; so does the path built for them.
    if (isFolder && EndsWith(name, '.')) continue;
    char child[kPathFieldSize];
    if (fit == NameFit::TooLong || !JoinPath(child, folder, name)) {
      ++leftOut->pathTooLong;
      ++left;
    } else if (isFolder) {
      // Only the returned number needs adding up; the counts in `leftOut` were already raised by
      // the inner walk.
      left += Walk(child, selectedFolder, list, leftOut);
    } else {
      char storedName[kPathFieldSize];
      MakeStoredName(selectedFolder, child, storedName);
      if (list->Append(child, storedName) == nullptr) {
        ++leftOut->pathTooLong;
        ++left;
      }
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return left;
}

}  // namespace

int ExpandFolder(const char* folder, const char* selectedFolder, FileList* list, WalkLeftOut* leftOut) {
  WalkLeftOut counted;
  return Walk(folder, selectedFolder, list, leftOut != nullptr ? leftOut : &counted);
}
