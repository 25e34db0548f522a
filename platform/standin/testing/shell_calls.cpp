// Stand-in, testing: the ANSI forms of the common dialogs and the folder
// browser, which the program makes nowhere (it calls the wide ones) and the
// tests do. Both forms share one body (file_dialogs.cpp, folder_browser.cpp).
#include <cstring>
#include <string>

#include "standin/kernel/code_page.h"
#include "standin/user/window_system.h"

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return standin::windows::RunFileDialog(ofn, nullptr, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return standin::windows::RunFileDialog(ofn, nullptr, true); }

PIDLIST_ABSOLUTE SHBrowseForFolderA(LPBROWSEINFOA info) {
  return info ? standin::windows::BrowseForFolder(info, nullptr) : nullptr;
}

// An ANSI caller gets the path in Windows-1252, '?' for what it lacks.
BOOL SHGetPathFromIDListA(PCIDLIST_ABSOLUTE idList, LPSTR path) {
  if (!path) return FALSE;
  path[0] = '\0';
  std::wstring wide;
  if (!standin::windows::PathOfItemList(idList, &wide)) return FALSE;
  const std::string ansi = standin::AnsiFromWide(wide);
  std::memcpy(path, ansi.c_str(), ansi.size() + 1);
  return TRUE;
}
