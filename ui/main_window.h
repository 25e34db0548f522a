// The main window (dialog 101): one pane per job with Start, Stop, Pause, a
// status line and two progress bars, the file list editor's button, the
// archive field with "Öffnen...", the About box and the close guard. It polls
// both jobs' records every 250 ms (timer 0) and shows them.
//
// Start hands the job's record what its worker needs of the window
// (JobInputs, jobs/job_control.h): this window as the owner of the worker's
// prompts, the program's prompts (ui/prompt_dialogs.h), the user's selection,
// and for the decryption job the text of field 1018 as it reads at that
// moment. Pause sets its button's text ("Forts." while paused, "Pause"
// otherwise) from what TogglePause reports.
//
// A pane's buttons, as the tick sets them (it never changes a text):
//   running   the job is not idle: what the successful Start set (Start
//             disabled, Stop and Pause enabled, encryption: 1007 disabled)
//   stopping  idle (told to stop, or just written its last status) but its
//             worker thread has not ended yet: Start, Stop and Pause
//             disabled, encryption: 1007 disabled; the status line goes on
//             showing the worker's own texts ("Lösche Ausgabedatei, da
//             unvollständig...")
//   idle      idle and no worker running: Start enabled, Stop and Pause
//             disabled, encryption: 1007 enabled
// So the first tick after the worker has really ended switches the pane to
// idle, and shows the worker's last status text in the same tick (the tick
// takes the states before it refreshes the panes). The close guard lets the
// program end only when both panes are idle in this sense.
//
// The records are given by reference: the entry point (ui/main.cpp) passes
// the two jobs' records and the selection that it owns, a test may pass
// records with workers of its own.
#pragma once

#include "jobs/job_control.h"
#include "kryvon_win32.h"
#include "selection/file_list.h"

// Shows dialog 101 modally, without owner, from the exe's module, with
// `selection` as the user's selection, which its editor, its drops and the
// command line change and its encryption job reads; returns the dialog's
// result: 0 once the close guard let it end, -1 when it could not be
// created.
INT_PTR RunMainWindow(JobControl& encryption, JobControl& decryption, FileList& selection);
