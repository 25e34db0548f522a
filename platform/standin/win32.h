// The stand-in's Win32 subset: what the program calls, for systems without
// the Win32 API. Included by platform/kryvon_win32.h alone.
#pragma once

#include "standin/types.h"
#include "standin/kernel/kernel.h"
#include "standin/user/user.h"
#include "standin/shell/commdlg.h"
#include "standin/shell/shell.h"
