// The decryption job: restores the files of an archive into a folder that
// the user chooses, recreating the sub-folders that the stored names hold.
//
// The worker gets its record as its thread's parameter. It takes the
// archive's path from the record's inputs (the main window's field 1018 as
// it read when Start was pressed), asks for the output folder and the Key
// on its own thread through the record's prompts, checks the Key against
// the archive's magic and writes one file per present entry. It reports
// through the record and through message boxes owned by the main window;
// what it has written stays, also after a stop or an error.
//
// Entries that cannot be restored (a name that leaves the output folder, an
// output path of more than 259 characters, a file that cannot be created or
// written) are passed over and counted; a run that passed over any ends with
// a report of how many, not with "Fertig".
#pragma once

#include "kryvon_win32.h"

// The worker routine that StartJob runs for the decryption job's record; its
// parameter is that record, the exit code is 0.
DWORD WINAPI DecryptionJob(LPVOID parameter);
