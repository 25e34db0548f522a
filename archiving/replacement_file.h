// Saving a file so that a failure never costs the file it replaces: the new
// file is written under a temporary name beside the chosen path, in the same
// folder, and put in that path's place only when it is complete and on the
// disk. A stop, a full disk or a failed write leaves a previous file at the
// path as it was. The archive's target (archiving/archive_creation.h) and the
// file list editor's list files both save so.
//
//   the temporary name    GetTempFileNameA's ("kvn", up to four hex digits,
//                         ".TMP") where the folder leaves it room (at most
//                         MAX_PATH - 14 characters); in a longer folder one
//                         of our own, "~" and as many hex digits (1 to 4) as
//                         a path of 259 characters leaves room for, made
//                         with CREATE_NEW and counted on while taken. Where
//                         not even "~" and one digit fit, nothing is made.
//   complete              CloseReplacementFile: every write done, the bytes
//                         flushed to the disk (FlushFileBuffers), closed
//   in place              PutReplacementInPlace: ReplaceFileA where a file is
//                         at the path (it keeps the replaced file's attributes
//                         and security; on the stand-in its mode), otherwise,
//                         or where ReplaceFileA fails, MoveFileExA with
//                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH
#pragma once

#include <cstdio>

#include "kryvon_win32.h"

enum class ReplacementOpening {
  Opened,
  CannotReplace,    // the file at the path is a folder, read-only, or does not open for writing
  NoTemporaryName,  // the folder's path leaves no room for a temporary name (or every one is taken)
  CannotCreate,     // the temporary file cannot be made or opened (no such folder, no writing allowed)
};

// Opens a new temporary file beside `path` with the C stream mode `mode`
// ("wb", "wt"), its name into `temporaryPath` (MAX_PATH bytes; empty when
// none was made), after checking that a file at `path` could be replaced at
// the end. Null when it could not be opened, with the reason in `opening`;
// nothing is left behind then, and a file at `path` is untouched.
FILE* OpenReplacementFile(const char* path, const char* mode, char* temporaryPath, ReplacementOpening* opening);

// Closes the stream of the temporary file with its bytes on the disk: false
// when a write, the flush or the close failed (it is closed in any case).
bool CloseReplacementFile(FILE* stream);

// Puts the complete temporary file in the place of `path`. False when that
// failed: the temporary file is then still there, whole, under its name.
bool PutReplacementInPlace(const char* temporaryPath, const char* path);
