// Which file a path, a handle or a stream names, however the path is
// spelled: the volume and the file's index on it. The archive's creation
// asks it to know the archive itself among the collected files, the restore
// to never write the archive being read, and kvn to tell the archive's size.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kryvon_win32.h"

struct FileIdentity {
  bool known;  // false when the file could not be asked
  DWORD volume;
  DWORD indexHigh;
  DWORD indexLow;
};

// The identity of the file at `path`, and its size in bytes (both only when
// the function returns true).
bool IdentifyFile(const char* path, FileIdentity* identity, uint64_t* size);
// The same of an open handle, and of an open stream (whose identity is then
// not known when it returns false).
bool IdentifyHandle(HANDLE file, FileIdentity* identity, uint64_t* size);
bool IdentifyStream(FILE* stream, FileIdentity* identity, uint64_t* size);

// Both known, and the same file.
bool SameFile(const FileIdentity& a, const FileIdentity& b);
