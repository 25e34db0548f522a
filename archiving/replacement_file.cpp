#include "archiving/replacement_file.h"

#include <cstring>

#include "selection/path_rules.h"

namespace {

// The longest temporary name of our own: "~" and four hex digits.
constexpr int kMostDigits = 4;

// A file at `path` that the new one could not replace at the end (a folder,
// a read-only file, one on a read-only disk) is refused before anything is
// written: it must open for writing, without being emptied.
bool Replaceable(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) return false;
  FILE* previous = fopen(path, "r+b");
  if (previous == nullptr) return false;
  std::fclose(previous);
  return true;
}

// Makes a new empty file "~" and hex digits in `folder` (its separator
// included), as many digits as a path of MAX_PATH - 1 characters leaves
// room for, never the name of the chosen file `chosenName`: a number from
// the clock, counted on while the name is taken.
ReplacementOpening MakeShortTemporaryFile(const char* folder, const char* chosenName, char* temporaryPath) {
  const size_t used = std::strlen(folder);
  const size_t room = used < MAX_PATH - 1 ? MAX_PATH - 1 - used : 0;
  if (room < 2) return ReplacementOpening::NoTemporaryName;
  const int digits = room - 1 < kMostDigits ? static_cast<int>(room - 1) : kMostDigits;
  const DWORD names = 1u << (4 * digits);
  const DWORD first = GetTickCount() % names;
  for (DWORD i = 0; i < names; ++i) {
    std::snprintf(temporaryPath, MAX_PATH, "%s~%0*lX", folder, digits,
                  static_cast<unsigned long>((first + i) % names));
    if (SameNameNoCase(LastComponent(temporaryPath), chosenName)) continue;
    HANDLE file =
        CreateFileA(temporaryPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return ReplacementOpening::Opened;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      temporaryPath[0] = '\0';
      return ReplacementOpening::CannotCreate;
    }
  }
  temporaryPath[0] = '\0';
  return ReplacementOpening::NoTemporaryName;
}

// Makes the new empty temporary file beside `path`, its name into
// `temporaryPath`.
ReplacementOpening MakeTemporaryFile(const char* path, char* temporaryPath) {
  // The folder part, its separator included ("." for a bare name).
  char folder[MAX_PATH];
  FolderPartOf(path, folder);
  const bool bare = folder[0] == '\0';
  if (bare) std::strcpy(folder, ".");
  if (std::strlen(folder) <= MAX_PATH - 14) {
    if (GetTempFileNameA(folder, "kvn", 0, temporaryPath) != 0) return ReplacementOpening::Opened;
    const DWORD error = GetLastError();
    temporaryPath[0] = '\0';
    // A system that counts the folder's length otherwise: the short name.
    if (error != ERROR_BUFFER_OVERFLOW && error != ERROR_FILENAME_EXCED_RANGE) {
      return ReplacementOpening::CannotCreate;
    }
  }
  return MakeShortTemporaryFile(bare ? "" : folder, LastComponent(path), temporaryPath);
}

}  // namespace

FILE* OpenReplacementFile(const char* path, const char* mode, char* temporaryPath, ReplacementOpening* opening) {
  temporaryPath[0] = '\0';
  if (!Replaceable(path)) {
    *opening = ReplacementOpening::CannotReplace;
    return nullptr;
  }
  *opening = MakeTemporaryFile(path, temporaryPath);
  if (*opening != ReplacementOpening::Opened) return nullptr;
  FILE* stream = fopen(temporaryPath, mode);
  if (stream == nullptr) {
    DeleteFileA(temporaryPath);
    temporaryPath[0] = '\0';
    *opening = ReplacementOpening::CannotCreate;
  }
  return stream;
}

bool CloseReplacementFile(FILE* stream) {
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  // The bytes reach the disk before the name does: after a power loss the
  // path holds either the previous file or the whole new one.
  if (written) written = FlushFileBuffers(StreamFileHandle(stream)) != FALSE;
  if (std::fclose(stream) != 0) written = false;
  return written;
}

bool PutReplacementInPlace(const char* temporaryPath, const char* path) {
  // Any failure of ReplaceFileA falls back to the rename: the new file is
  // complete, and its place matters more than the old file's properties.
  // (Without a backup name, each of ReplaceFileA's failures leaves the new
  // file under its temporary name; the rename then takes the path if it can.)
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES &&
      ReplaceFileA(path, temporaryPath, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                   nullptr, nullptr) != FALSE) {
    return true;
  }
  return MoveFileExA(temporaryPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}
