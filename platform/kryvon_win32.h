// The one platform header of the program's own code.
//
// On Windows it brings in the SDK; on every other system it brings in the
// stand-in of platform/standin/, our own small Win32 subset. Code in
// archive/, selection/, jobs/ and ui/ includes this header alone and is
// written against the Win32 names, so it builds unchanged on both sides.
#pragma once

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <cderr.h>
#include <shlobj.h>
#include <shellapi.h>
#include <cstdio>
#include <io.h>

// The file handle beneath an open C stream, for what the C library has no
// call for (which file it is, FlushFileBuffers). It belongs to the stream:
// valid while the stream is open, never closed by the caller.
inline HANDLE StreamFileHandle(FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }
#else
#include "standin/win32.h"
#endif
