// The stand-in's Win32 subset: what the program calls, for systems without
// the Win32 API. Included by platform/kryvon_win32.h alone.
#pragma once

#include "types.h"
#include "kernel.h"
#include "user.h"
#include "commdlg.h"
#include "shell.h"
