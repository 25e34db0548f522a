#include "selection/folder_expansion.h"

#include <cstdio>
#include <cstring>

#include "kryvon_win32.h"
#include "selection/code_page.h"
#include "selection/path_rules.h"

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

namespace {

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// A byte that Windows does not allow in a name (its file systems' rule).
bool IsForbiddenInName(unsigned char c) { return c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr; }

// Why the walk cannot take `name` (Windows-1252) although the code page holds it.
bool Refused(const char* name, bool isFolder, NameRefusal* why) {
  for (const char* c = name; *c != '\0'; ++c) {
    if (IsForbiddenInName(static_cast<unsigned char>(*c))) {
      *why = NameRefusal::NotWindowsName;
      return true;
    }
  }
  // A folder inside a path keeps a trailing blank but loses a trailing dot;
  // a file, the last component, loses both.
  if (EndsWith(name, '.') || (!isFolder && EndsWith(name, ' '))) {
    *why = NameRefusal::EndsInDot;
    return true;
  }
  return false;
}

void Refuse(WalkLeftOut* leftOut, const char* folder, const wchar_t* name, bool isFolder, NameRefusal why) {
  switch (why) {
    case NameRefusal::NotInCodePage: ++leftOut->notInCodePage; break;
    case NameRefusal::NotWindowsName: ++leftOut->notWindowsName; break;
    case NameRefusal::EndsInDot: ++leftOut->endsInDot; break;
  }
  if (leftOut->nameRefused != nullptr) leftOut->nameRefused(leftOut->context, folder, name, isFolder, why);
}

int Walk(const char* folder, const char* selectedFolder, FileList* list, WalkLeftOut* leftOut) {
  char pattern[kPathFieldSize];
  wchar_t widePattern[kPathFieldSize];
  if (!JoinPath(pattern, folder, "*.*")) {
    ++leftOut->pathTooLong;
    return 1;
  }
  WideFromWindows1252(pattern, widePattern, kPathFieldSize);

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;

  int left = 0;
  do {
    if (IsDotEntry(found.cFileName)) continue;
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    char name[kPathFieldSize];
    const NameFit fit = Windows1252FromWide(found.cFileName, name, sizeof(name));
    NameRefusal why = NameRefusal::NotInCodePage;
    if (fit == NameFit::NotInCodePage || (fit == NameFit::Fits && Refused(name, isFolder, &why))) {
      Refuse(leftOut, folder, found.cFileName, isFolder, why);
      ++left;
      continue;
    }
    char child[kPathFieldSize];
    if (fit == NameFit::TooLong || !JoinPath(child, folder, name)) {
      ++leftOut->pathTooLong;
      ++left;
    } else if (isFolder) {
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
