// The workers' prompts as the program shows them (jobs/job_prompts.h): the
// save dialog for the archive, the folder browser for the output folder,
// the Key dialogs and the message boxes. The main window hands this table
// to each job's record at Start.
#pragma once

#include "jobs/job_prompts.h"

extern const JobPrompts dialogPrompts;
