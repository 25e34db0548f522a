#include "selection/path_rules.h"

#include <cstring>

#include "kryvon_win32.h"
#include "selection/file_list.h"

const char* LastComponent(const char* path) {
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (IsSeparator(*c)) name = c + 1;
  }
  return name;
}

void FolderPartOf(const char* path, char* folder) {
  const size_t end = static_cast<size_t>(LastComponent(path) - path);
  std::memcpy(folder, path, end);
  folder[end] = '\0';
}

bool EndsWithBackslash(const char* path) {
  const size_t length = std::strlen(path);
  return length > 0 && path[length - 1] == '\\';
}

bool AppendBackslash(char* path, size_t size) {
  const size_t length = std::strlen(path);
  if (length == 0 || EndsWithBackslash(path)) return true;
  if (length + 2 > size) return false;
  path[length] = '\\';
  path[length + 1] = '\0';
  return true;
}

bool FitsPathField(const char* path) { return std::strlen(path) < static_cast<size_t>(kPathFieldSize); }

bool SelectionPathOf(const char* path, bool isFolder, char* selected) {
  selected[0] = '\0';
  if (!FitsPathField(path)) return false;
  std::strcpy(selected, path);
  if (isFolder && !AppendBackslash(selected, kPathFieldSize)) {
    selected[0] = '\0';
    return false;
  }
  return true;
}

bool AddSelectionPath(FileList* selection, const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  char selected[kPathFieldSize];
  return SelectionPathOf(path, isFolder, selected) && selection->Append(selected) != nullptr;
}

namespace {

constexpr unsigned char FoldedByRule(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  switch (c) {
    case 0x9A: return 0x8A;  // š
    case 0x9C: return 0x8C;  // œ
    case 0x9E: return 0x8E;  // ž
    case 0xFF: return 0x9F;  // ÿ
  }
  return c;
}

// The same as a table, so that a restore's paths and an archive's stored
// names are hashed and compared without a branch per byte.
struct FoldTable {
  unsigned char folded[256];
  constexpr FoldTable() : folded() {
    for (int c = 0; c < 256; ++c) folded[c] = FoldedByRule(static_cast<unsigned char>(c));
  }
};
constexpr FoldTable kFold;

}  // namespace

unsigned char FoldedCase(unsigned char c) { return kFold.folded[c]; }

bool SameNameNoCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (FoldedCase(static_cast<unsigned char>(*a)) != FoldedCase(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

bool BeginsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (FoldedCase(static_cast<unsigned char>(*text)) != FoldedCase(static_cast<unsigned char>(*prefix))) {
      return false;
    }
  }
  return true;
}

uint32_t FoldedHash(const char* name) {
  uint32_t hash = 2166136261u;
  for (; *name != '\0'; ++name) hash = (hash ^ FoldedCase(static_cast<unsigned char>(*name))) * 16777619u;
  return hash;
}
