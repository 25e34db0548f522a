// Stand-in: drive letters and Windows paths on the host's file system.
//
// A Windows path reaches the host through its drive letter: each mapped
// letter stands for a host folder, Z: for "/" from the start. Tests map C: to
// a temporary folder and then use Windows paths as they stand
// (C:\Daten\Bilder\b.jpg). Backslash and slash are both separators; drive
// letters are case-insensitive.
//
// Names are Windows-1252 on the program's side and reach the host as UTF-8
// (code_page.h); a lookup is as case-sensitive as the host's file system
// (C:\Daten\A.TXT does not find a.txt on Linux), unlike on Windows. Only
// a search's wildcards match without regard to case.
//
// The current directory is the stand-in's own (the host process's working
// directory is never changed). It starts as the process's working directory
// in the form Z:\...; relative, rooted (\x) and drive-relative (C:x) paths
// are resolved against it, as GetFullPathNameA does. UNC paths (\\server\share)
// reach nothing; of the DOS devices only NUL exists (as /dev/null).
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "standin/kernel/kernel.h"
#include "standin/types.h"

namespace standin {

// Maps `letter` (A-Z, either case) to `hostFolder`, an absolute host path;
// false for anything else. A trailing slash of the folder is ignored.
bool MapDrive(char letter, const std::string& hostFolder);
void UnmapDrive(char letter);
// Back to the start: only Z: mapped (to "/"), no remembered per-drive
// directories, and the current directory the process's working directory.
void ResetDrives();

// The current directory in its full Windows form (GetCurrentDirectoryA's).
std::string CurrentWindowsDirectory();

// GetFullPathNameA's result for `path`: resolved against the current
// directory and normalised. false for a null or empty path.
bool FullWindowsPath(const char* path, std::string* full);
// GetFullPathNameW's: the same for a wide path, whose characters come
// through as they stand (those that Windows-1252 lacks too).
bool FullWidePath(const std::wstring& path, std::wstring* full);

struct ResolvedPath {
  std::string windows;     // the full Windows form
  std::string host;        // where it lies on the host (on a memory drive: below its root)
  bool driveRoot = false;  // the path is a drive's root folder (X:\)
  char memoryDrive = 0;    // the letter of the memory drive it lies on; 0 on the host
};

// The checks that the ANSI file calls share, then the host path: a path of
// more than MAX_PATH - 1 characters fails with ERROR_FILENAME_EXCED_RANGE,
// one whose full form is that long with ERROR_PATH_NOT_FOUND; a name with a
// character that Windows refuses in file names (< > : " | ? * or a control
// character) with ERROR_INVALID_NAME; an unmapped drive with
// ERROR_PATH_NOT_FOUND; a UNC path with ERROR_BAD_NETPATH.
// A path on a memory drive fails with ERROR_NOT_SUPPORTED.
bool ResolvePath(const char* path, ResolvedPath* resolved, DWORD* error);
// As ResolvePath, and a path on a memory drive resolved too (memoryDrive set):
// for the calls that reach memory drives.
bool ResolveAnyPath(const char* path, ResolvedPath* resolved, DWORD* error);

// The host path of a wide path for the wide calls. A path that Windows-1252
// spells is resolved as ResolvePath resolves it; one with characters beyond
// it must be a full path on a drive (X:\...) without "." or ".." and is
// mapped as it stands.
bool ResolveWidePath(const std::wstring& path, std::string* host, DWORD* error);

// The calls by which a drive in memory answers the file calls that reach
// it: CreateDirectoryA, fopen, SetCurrentDirectoryA, GetFileAttributesA and
// GetFileAttributesExA, StreamFileHandle and GetFileInformationByHandle.
// The testing library's memory drive (standin/testing/memory_drive.h)
// provides them; each answers as the host call would on a host folder, in
// the host's errno. Paths are the host form below the drive's root.
struct MemoryFileInfo {
  uint32_t volume;
  uint64_t index;
  uint64_t size;
};
struct MemoryDriveCalls {
  void (*start)(char letter);  // an empty drive, what it held before dropped
  void (*drop)(char letter);
  int (*makeFolder)(char letter, const std::string& path);
  FILE* (*openStream)(char letter, const std::string& path, char access, bool update, bool exclusive, int* error);
  int (*folderLookup)(char letter, const std::string& path);
  bool (*describePath)(const ResolvedPath& path, WIN32_FIND_DATAW* data);
  int (*streamNumber)(FILE* stream);  // -1: no stream of a memory drive
  bool (*streamFile)(int number, MemoryFileInfo* info);
  DWORD (*errorFromErrno)(char letter, int error, const std::string& path);
};
// Gives `letter` an empty drive that `calls` answer for (they stay in use
// for the rest of the run); false for a letter that is none. MapDrive,
// UnmapDrive or ResetDrives drop it with all it holds.
bool MapDriveInMemory(char letter, const MemoryDriveCalls* calls);
// The calls of the memory drives; nullptr while none was ever mapped.
const MemoryDriveCalls* MemoryDrives();

// The Win32 error for a failed host call on `hostPath` with errno `error`.
// A missing name is ERROR_FILE_NOT_FOUND when its folder exists and
// ERROR_PATH_NOT_FOUND when the folder is missing too.
DWORD ErrorFromErrno(int error, const std::string& hostPath);

// A host file time (since 1970) as a FILETIME (100 ns since 1601).
FILETIME FileTimeOf(const struct timespec& time);

}  // namespace standin
