// Where the decryption job puts a restored file: the output path of a stored
// name below the output folder, the check that keeps it there, and the
// creation of the folders along a path.
//
// A stored name is relative (no drive, no leading separator); the archive may
// come from anyone, so a name that is not, or whose resolved path leaves the
// output folder, is never written. The path that is written is the resolved,
// normalised one: it begins with the output folder's own bytes and holds no
// "." or ".." components (a resolution that leaves one is refused), so
// neither a file nor a folder can be made outside.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kryvon_win32.h"

enum class OutputPath {
  Inside,    // the path lies below the output folder
  Outside,   // a drive, a leading separator, or ".." climbing out of the folder
  TooLong,   // folder and name together pass 259 characters
  Unusable,  // the platform cannot resolve the path
};

// Composes the output path of `storedName` below `outputFolder` (a full
// path, normally ending in a backslash) and resolves it (GetFullPathNameA).
// Inside only when the resolved path begins with the folder, compared
// without regard to letter case; `path` (MAX_PATH bytes) then holds the
// output folder followed by the rest of the resolved path. Otherwise `path`
// is left empty.
OutputPath MakeOutputPath(const char* outputFolder, const char* storedName, char* path);

// The output folder of a whole run, as typed and resolved once, for
// MakeOutputPathIn: the same result as MakeOutputPath for every entry, with
// one resolution of the folder instead of one per entry.
struct OutputFolder {
  const char* given;    // as MakeOutputPath receives it
  bool resolved;        // false: no entry can be placed (Unusable)
  char full[MAX_PATH];  // its full form, ending in a backslash
};
void PrepareOutputFolder(const char* outputFolder, OutputFolder* folder);
OutputPath MakeOutputPathIn(const OutputFolder& folder, const char* storedName, char* path);

// Creates every folder along `path`: for each separator from the third
// character on, the folder that the path names up to and including it, then
// the whole path. Failures along the way are not looked at (a folder that
// exists, a drive root or a server name simply fail). True only when the
// last creation, that of the whole path, made a new folder; a path that ends
// in a separator has been created already and gives false.
bool CreateDirectoryPath(const char* path);

// ---- the paths of one run ----------------------------------------------------------
// The output paths that one restore has written (or, reading through, would
// write), files and the folders along them, so that no entry replaces a file
// of the same run. Paths are found as Windows finds them, without regard to
// letter case (folded in Windows-1252): every remembered path that folds to
// the same bytes as a path asked for is a match, and the caller tells by
// file identity whether a match that differs in letter case is the same
// file (on Linux `A.txt` and `a.txt` are two). Open addressing over a hash
// of the folded bytes, the paths' bytes in one arena: one hash and one
// comparison per path, however many the run writes. The first slots and
// bytes lie in the record itself, so that a run of a few files allocates
// nothing.
struct RunPaths {
  struct Slot {
    uint32_t hash;
    uint32_t at;          // offset of the path in the arena, plus 1; 0: empty slot
    uint32_t nextSuffix;  // the first number that a free name beside this file tries (0: 2)
    bool folder;
  };
  static constexpr size_t kInlineSlots = 64;
  static constexpr size_t kInlineArena = 4096;
  Slot* slots = nullptr;
  size_t slotCount = 0;  // a power of two, or 0
  size_t used = 0;
  char* arena = nullptr;
  size_t arenaSize = 0;
  size_t arenaUsed = 0;
  Slot inlineSlots[kInlineSlots];
  char inlineArena[kInlineArena];
};
constexpr size_t kNoRunPath = static_cast<size_t>(-1);

void FreeRunPaths(RunPaths* paths);
// Remembers `path` (a file, or a folder without its last backslash) unless
// it is remembered already with the same bytes; false when memory ran out
// (it is then not remembered).
bool RememberRunPath(RunPaths* paths, const char* path, bool folder);
// The next remembered path that equals `path` with letter case folded: its
// slot, or kNoRunPath. `cursor` starts at 0 and is moved on by each call.
size_t NextFoldedMatch(const RunPaths& paths, const char* path, size_t* cursor);
inline const char* RunPathAt(const RunPaths& paths, size_t slot) { return paths.arena + paths.slots[slot].at - 1; }

// `path` with " (number)" before the last extension of its file name
// ("liesmich (2).txt", "Stra (2)", ".profil (2)"), into `suffixed` (MAX_PATH
// bytes); false when it would pass 259 characters.
bool SuffixedPath(const char* path, uint32_t number, char* suffixed);
