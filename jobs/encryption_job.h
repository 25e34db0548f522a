// The encryption job: the user's selection, enciphered under a Key into one
// archive file. Its worker runs on the thread that StartJob(encryptionJob)
// creates and reports through the encryption job's record alone, and through
// its dialogs and message boxes, all owned by the main window.
//
// A run: the prompts (archive path, Key twice), collecting (each selected
// folder walked, each single file listed under its file name), the header,
// then each collected file that can be read and is not empty as one entry.
// A stop at any time after the archive was opened deletes it. A write error
// on the archive deletes it too and says so; a run that had to leave selected
// files out says how many instead of a plain "Fertig".
#pragma once

#include "kryvon_win32.h"

// The worker routine; its parameter is ignored, its exit code is always 0.
DWORD WINAPI EncryptionJob(LPVOID parameter);

// Asks for the archive's path with the save dialog, on the calling thread:
// true and the full path in `path` (kPathFieldSize bytes) when the user chose
// one; false when the dialog was cancelled or failed.
bool AskArchivePath(char* path);
