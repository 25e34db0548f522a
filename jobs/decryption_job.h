// The decryption job: restores the files of an archive into a folder that
// the user chooses, recreating the sub-folders that the stored names hold.
//
// The worker reads the archive's path from the main window's field 1018,
// asks for the output folder and the Key on its own thread, checks the Key
// against the archive's magic and writes one file per present entry. It
// reports through the record `decryptionJob` (job_control.h) and through
// message boxes owned by the main window; what it has written stays, also
// after a stop or an error.
//
// Entries that cannot be restored (a name that leaves the output folder, an
// output path of more than 259 characters, a file that cannot be created or
// written) are passed over and counted; a run that passed over any ends with
// a report of how many, not with "Fertig".
#pragma once

#include "kryvon_win32.h"

// The worker routine that StartJob(decryptionJob) runs; the parameter is
// ignored, the exit code is 0.
DWORD WINAPI DecryptionJob(LPVOID);

// Asks for the output folder with the shell's folder browser (no owner).
// True with the folder, ending in a backslash, in `folder` (at least
// MAX_PATH + 1 bytes) when the user chose one with a file-system path;
// false otherwise, `folder` then unchanged.
bool ChooseOutputFolder(char* folder);
