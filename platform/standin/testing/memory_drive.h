// Stand-in, testing: drives that live in the process's memory, for the
// calls that reach them (MemoryDriveCalls in drives.h): CreateDirectoryA, fopen and
// SetCurrentDirectoryA, GetFileAttributesA and GetFileAttributesExA, and
// the identity of an open stream's file (StreamFileHandle with
// GetFileInformationByHandle). Paths here are the host form of the path below the
// drive's root ("/" itself, "/a/b.txt"), as ResolveAnyPath gives them.
//
// Each call answers as the host call on the host's file system would, in
// the host's errno (ENOENT, ENOTDIR, EEXIST, EISDIR, ENAMETOOLONG for a name
// of more than 255 bytes), so that the calls above report the same Win32
// errors on either kind of drive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "standin/kernel/drives.h"
#include "standin/kernel/kernel.h"
#include "standin/types.h"

namespace standin {

// Gives `letter` an empty drive that lives in memory, for
// the fuzz target that writes many small trees. Only CreateDirectoryA,
// fopen (every mode), SetCurrentDirectoryA, GetFileAttributesA and
// GetFileAttributesExA reach it, and answer as they do on a host folder,
// names as case-sensitive as there; so do StreamFileHandle and
// GetFileInformationByHandle for its open streams. Every other file call
// fails on it with ERROR_NOT_SUPPORTED. MapDrive, UnmapDrive or
// ResetDrives drop it with all it holds.
bool MapMemoryDrive(char letter);

struct MemoryItem {
  std::string path;  // below the root in host form: "/a", "/a/b.txt"
  bool folder;
  int64_t size;  // a file's bytes
};
// Every folder and file that the memory drive `letter` holds, each folder
// before what it holds; nothing for a letter that is no memory drive.
std::vector<MemoryItem> MemoryDriveItems(char letter);
// The names in the folder at `path` on the memory drive `letter`, in order;
// nothing when it is no folder.
std::vector<std::string> MemoryFolderNames(char letter, const std::string& path);
// How many times the names on the memory drive `letter` have changed (a
// folder or file made, names removed): equal counts, the same names.
uint64_t MemoryDriveChanges(char letter);
// The size of the file at `path` (host form below the root); -1 when there
// is no file there.
int64_t MemoryFileSize(char letter, const std::string& path);
// Whether the file at `path` holds exactly the `size` bytes of `data`.
bool MemoryFileHolds(char letter, const std::string& path, const void* data, size_t size);
// Removes all that the folder at `path` holds; false when it is no folder.
bool EmptyMemoryFolder(char letter, const std::string& path);

// ---- the drive's answers to the file calls (MemoryDriveCalls, drives.h) ----

// An empty memory drive for `letter`; a drive it held before is dropped
// (streams still open on its files keep them until they are closed).
void StartMemoryDrive(char letter);
void DropMemoryDrive(char letter);

// mkdir(path): 0 or the errno.
int MemoryMakeFolder(char letter, const std::string& path);

// open(path) as fopen's mode asks (access 'r', 'w' or 'a', update for "+",
// exclusive for "x"), as a binary stream over the file; nullptr with the
// errno in `error`. A folder opened for reading gives EISDIR here (the
// host's open takes it, and the stand-in then refuses it).
FILE* MemoryOpenStream(char letter, const std::string& path, char access, bool update, bool exclusive, int* error);

// stat(path) as far as SetCurrentDirectoryA asks: 0 when it is a folder,
// ENOTDIR when it is a file, else the errno of the lookup.
int MemoryFolderLookup(char letter, const std::string& path);

// stat(path) as GetFileAttributesA and GetFileAttributesExA ask: 0 with
// whether it is a folder and a file's size, else the errno of the lookup.
int MemoryDescribe(char letter, const std::string& path, bool* folder, uint64_t* size);

// The description that GetFileAttributesA and GetFileAttributesExA give of
// `path` (resolved onto a memory drive): the directory attribute for a
// folder, the archive attribute for a file, hidden for a name that begins
// with a dot, as on a host folder; no times (a memory drive keeps none).
// False with the last error set when there is nothing at `path`.
bool DescribeMemoryPath(const ResolvedPath& path, WIN32_FIND_DATAW* data);

// The number of an open stream of MemoryOpenStream (0, 1, ...; a number is
// given again once its stream has been closed, as a host descriptor is), or
// -1 for any other stream. Asking costs no allocation: the fuzz target asks
// for every stream that it opens, and libFuzzer takes memory that an input
// keeps for a leak.
int MemoryStreamNumber(FILE* stream);

// Which file of a memory drive the open stream of that number reads or
// writes, as GetFileInformationByHandle tells it of a host file: a volume
// number of the drive's own and an index that no other file of the
// process's memory drives has had; false when no stream has the number.
bool MemoryStreamFile(int number, MemoryFileInfo* info);

// ErrorFromErrno for a path on a memory drive: a missing name is
// ERROR_FILE_NOT_FOUND when its folder exists, ERROR_PATH_NOT_FOUND else.
DWORD MemoryErrorFromErrno(char letter, int error, const std::string& path);

}  // namespace standin
