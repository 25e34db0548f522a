// The user's selection: the one file list that lives as long as the program.
// The file list editor and the list files change it on the user-interface
// thread; the encryption job reads it on its worker thread, never both at once
// (the main window keeps the editor closed while that job may read it).
#pragma once

#include "selection/file_list.h"

extern FileList userSelection;
