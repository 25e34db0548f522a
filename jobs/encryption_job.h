// The encryption job: the user's selection, enciphered under a Key into one
// archive file. Its worker runs on the thread that StartJob creates for its
// record, which it gets as the thread's parameter: it reads the selection
// and the owner of its prompts from the record's inputs and reports through
// the record alone, and through its prompts (jobs/job_prompts.h), all owned
// by the main window.
//
// A run: the prompts (archive path, Key twice), collecting (each selected
// folder walked, each single file listed under its file name), the header,
// then each collected file that can be read and is not empty as one entry.
// A stop at any time after the archive was opened deletes it. A write error
// on the archive deletes it too and says so; a run that had to leave selected
// files out says how many instead of a plain "Fertig".
#pragma once

#include "kryvon_win32.h"

// The worker routine; its parameter is its JobControl record, its exit code
// is always 0.
DWORD WINAPI EncryptionJob(LPVOID parameter);
