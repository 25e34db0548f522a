#include "archiving/output_paths.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "selection/path_rules.h"

namespace {

// A name with a drive ("C:x", "C:\x") or a leading separator ("\x",
// "\\server\share\x") is not relative: it names a place of its own.
bool IsRelativeName(const char* name) {
  if (IsSeparator(name[0])) return false;
  return name[0] == '\0' || name[1] != ':';
}

// Whether a component of `rest` is "." or "..". A resolved path should hold
// none, but one resolution leaves them: under Wine a component "..." before a
// separator loses one dot and stays as "..". Opening such a path resolves it
// once more, and the ".." then climbs out of the folder.
bool HoldsDotComponent(const char* rest) {
  const char* start = rest;
  for (const char* p = rest;; ++p) {
    if (*p == '\0' || IsSeparator(*p)) {
      const size_t length = static_cast<size_t>(p - start);
      if ((length == 1 || length == 2) && std::strspn(start, ".") >= length) return true;
      if (*p == '\0') return false;
      start = p + 1;
    }
  }
}

// The full form of the output folder, ending in a backslash.
bool FullFolder(const char* outputFolder, char* full) {
  DWORD length = GetFullPathNameA(outputFolder, MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  return AppendBackslash(full, MAX_PATH);
}

}  // namespace

void PrepareOutputFolder(const char* outputFolder, OutputFolder* folder) {
  folder->given = outputFolder;
  folder->resolved = FullFolder(outputFolder, folder->full);
  if (!folder->resolved) folder->full[0] = '\0';
}

OutputPath MakeOutputPath(const char* outputFolder, const char* storedName, char* path) {
  OutputFolder folder;
  PrepareOutputFolder(outputFolder, &folder);
  return MakeOutputPathIn(folder, storedName, path);
}

OutputPath MakeOutputPathIn(const OutputFolder& folder, const char* storedName, char* path) {
  path[0] = '\0';
  if (!IsRelativeName(storedName)) return OutputPath::Outside;

  const char* outputFolder = folder.given;
  const size_t folderLength = std::strlen(outputFolder);
  const bool endsInSeparator = EndsWithBackslash(outputFolder);
  const size_t nameLength = std::strlen(storedName);
  const size_t composedLength = folderLength + (endsInSeparator ? 0 : 1) + nameLength;
  if (composedLength > MAX_PATH - 1) return OutputPath::TooLong;
  char composed[MAX_PATH];
  std::memcpy(composed, outputFolder, folderLength);
  size_t at = folderLength;
  if (!endsInSeparator) composed[at++] = '\\';
  std::memcpy(composed + at, storedName, nameLength + 1);

  char resolved[MAX_PATH];
  const DWORD resolvedLength = GetFullPathNameA(composed, MAX_PATH, resolved, nullptr);
  if (resolvedLength == 0) return OutputPath::Unusable;
  if (resolvedLength >= MAX_PATH) return OutputPath::TooLong;
  if (!folder.resolved) return OutputPath::Unusable;

  // The folder ends in a backslash, so a sibling that merely begins with the
  // same letters ("C:\outside\" next to "C:\out\") never matches.
  if (!BeginsWithNoCase(resolved, folder.full)) return OutputPath::Outside;
  const size_t fullLength = std::strlen(folder.full);
  if (HoldsDotComponent(resolved + fullLength)) return OutputPath::Outside;
  // Both have the same length: the folder's bytes, then the resolved rest.
  std::memcpy(path, folder.full, fullLength);
  std::memcpy(path + fullLength, resolved + fullLength, resolvedLength - fullLength + 1);
  return OutputPath::Inside;
}

bool CreateDirectoryPath(const char* path) {
  const size_t length = std::strlen(path);
  char* copied = new (std::nothrow) char[length + 1];
  if (copied == nullptr) return false;
  for (size_t i = 0; i < length; ++i) {
    copied[i] = path[i];
    copied[i + 1] = '\0';
    // The first two characters are never separators here: a drive ("C:")
    // or the two backslashes of a network path are passed over.
    if (i >= 2 && IsSeparator(path[i])) CreateDirectoryA(copied, nullptr);
  }
  copied[length] = '\0';
  const bool created = CreateDirectoryA(copied, nullptr) != FALSE;
  delete[] copied;
  return created;
}

// ---- the paths of one run ----------------------------------------------------------

namespace {

// Room for `count` slots in use at a load of at most one half.
bool GrowSlots(RunPaths* paths, size_t count) {
  if (count * 2 <= paths->slotCount) return true;
  if (paths->slotCount == 0) {
    std::memset(paths->inlineSlots, 0, sizeof(paths->inlineSlots));
    paths->slots = paths->inlineSlots;
    paths->slotCount = RunPaths::kInlineSlots;
    return true;
  }
  const size_t slotCount = paths->slotCount * 2;
  RunPaths::Slot* slots = new (std::nothrow) RunPaths::Slot[slotCount]();
  if (slots == nullptr) return false;
  for (size_t i = 0; i < paths->slotCount; ++i) {
    const RunPaths::Slot& slot = paths->slots[i];
    if (slot.at == 0) continue;
    size_t at = slot.hash & (slotCount - 1);
    while (slots[at].at != 0) at = (at + 1) & (slotCount - 1);
    slots[at] = slot;
  }
  if (paths->slots != paths->inlineSlots) delete[] paths->slots;
  paths->slots = slots;
  paths->slotCount = slotCount;
  return true;
}

bool GrowArena(RunPaths* paths, size_t more) {
  if (paths->arenaUsed + more <= paths->arenaSize) return true;
  if (paths->arenaSize == 0 && more <= RunPaths::kInlineArena) {
    paths->arena = paths->inlineArena;
    paths->arenaSize = RunPaths::kInlineArena;
    return true;
  }
  size_t size = paths->arenaSize == 0 ? RunPaths::kInlineArena : paths->arenaSize * 2;
  while (size < paths->arenaUsed + more) size *= 2;
  char* arena = new (std::nothrow) char[size];
  if (arena == nullptr) return false;
  if (paths->arenaUsed > 0) std::memcpy(arena, paths->arena, paths->arenaUsed);
  if (paths->arena != paths->inlineArena) delete[] paths->arena;
  paths->arena = arena;
  paths->arenaSize = size;
  return true;
}

}  // namespace

void FreeRunPaths(RunPaths* paths) {
  if (paths->slots != paths->inlineSlots) delete[] paths->slots;
  if (paths->arena != paths->inlineArena) delete[] paths->arena;
  paths->slots = nullptr;
  paths->arena = nullptr;
  paths->slotCount = paths->used = paths->arenaSize = paths->arenaUsed = 0;
}

namespace {

// NextFoldedMatch with the folded hash of `path` given.
size_t NextMatchOfHash(const RunPaths& paths, const char* path, uint32_t hash, size_t* cursor) {
  if (paths.slotCount == 0) return kNoRunPath;
  const size_t mask = paths.slotCount - 1;
  // Every path of one fold lies on the probe sequence from its hash's slot,
  // before the first empty slot.
  for (; *cursor < paths.slotCount; ++*cursor) {
    const size_t at = (hash + *cursor) & mask;
    const RunPaths::Slot& slot = paths.slots[at];
    if (slot.at == 0) break;
    if (slot.hash == hash && SameNameNoCase(RunPathAt(paths, at), path)) {
      ++*cursor;
      return at;
    }
  }
  *cursor = paths.slotCount;
  return kNoRunPath;
}

}  // namespace

size_t NextFoldedMatch(const RunPaths& paths, const char* path, size_t* cursor) {
  return NextMatchOfHash(paths, path, FoldedHash(path), cursor);
}

bool RememberRunPath(RunPaths* paths, const char* path, bool folder) {
  const uint32_t hash = FoldedHash(path);
  size_t cursor = 0;
  for (size_t slot = NextMatchOfHash(*paths, path, hash, &cursor); slot != kNoRunPath;
       slot = NextMatchOfHash(*paths, path, hash, &cursor)) {
    if (paths->slots[slot].folder == folder && std::strcmp(RunPathAt(*paths, slot), path) == 0) return true;
  }
  const size_t length = std::strlen(path) + 1;
  if (!GrowSlots(paths, paths->used + 1) || !GrowArena(paths, length)) return false;
  size_t at = hash & (paths->slotCount - 1);
  while (paths->slots[at].at != 0) at = (at + 1) & (paths->slotCount - 1);
  std::memcpy(paths->arena + paths->arenaUsed, path, length);
  paths->slots[at] = {hash, static_cast<uint32_t>(paths->arenaUsed + 1), 0, folder};
  paths->arenaUsed += length;
  ++paths->used;
  return true;
}

bool SuffixedPath(const char* path, uint32_t number, char* suffixed) {
  const size_t length = std::strlen(path);
  const size_t nameStart = static_cast<size_t>(LastComponent(path) - path);
  // The last dot of the file name begins its extension, unless it is the
  // name's first character (".profil" has none).
  size_t insertAt = length;
  for (size_t i = length; i > nameStart + 1; --i) {
    if (path[i - 1] == '.') {
      insertAt = i - 1;
      break;
    }
  }
  char suffix[16];
  const int suffixLength = std::snprintf(suffix, sizeof(suffix), " (%u)", static_cast<unsigned>(number));
  if (length + static_cast<size_t>(suffixLength) > MAX_PATH - 1) return false;
  std::memcpy(suffixed, path, insertAt);
  std::memcpy(suffixed + insertAt, suffix, static_cast<size_t>(suffixLength));
  std::memcpy(suffixed + insertAt + suffixLength, path + insertAt, length - insertAt + 1);
  return true;
}
