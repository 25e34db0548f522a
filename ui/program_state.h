// What the program holds for its whole run, on the window side: the
// instance handle, which loads the dialog templates and icons; the user's
// selection; and the two jobs' records.
//
// The entry point stores the instance handle before the main window exists.
// Nothing below ui/ sees any of these: a worker gets its
// record as its thread's parameter, and in it the owner of its prompts and
// the selection (jobs/job_control.h).
//
// The user's selection is changed by the file list editor and the list
// files on the main thread; the encryption job reads it on its worker
// thread, never both at once (the main window keeps the editor closed while
// that job may read it).
#pragma once

#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "selection/file_list.h"

extern HINSTANCE programInstance;

extern FileList userSelection;
extern JobControl encryptionJob;
extern JobControl decryptionJob;
