// The two handles that the whole program shares: the instance handle, which
// loads the dialog templates and icons, and the MainWindow handle, which owns
// every dialog and message box that the workers show from their threads.
//
// The entry point stores the instance handle before the main window exists;
// the main window's dialog procedure stores its own handle on every message
// it receives. Workers read the MainWindow handle from their threads.
#pragma once

#include <atomic>

#include "kryvon_win32.h"

extern HINSTANCE programInstance;
extern std::atomic<HWND> mainWindow;
