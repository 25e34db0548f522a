// Stand-in: what the window system keeps of its windows that the desktop
// (standin/testing/desktop.h) reads and matches, and dialogs from templates
// given in code. The window system is written against this header alone;
// the desktop builds on it, and not the other way round.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/kernel/module_resources.h"
#include "standin/win32.h"

namespace standin {

// The sort of a window, by what made it.
enum class WindowKind { Any, Dialog, MessageBox, OpenDialog, SaveDialog, FolderBrowser, Control };

// What GetOpenFileNameA and its kin were handed, as the dialog keeps it.
struct FileDialogParameters {
  bool save = false;
  DWORD structSize = 0;
  HWND owner = nullptr;
  std::vector<std::pair<std::string, std::string>> filters;  // description, pattern
  bool hasCustomFilter = false;
  DWORD filterIndex = 0;
  DWORD maxFile = 0;
  DWORD flags = 0;
  std::optional<std::string> defaultExtension;
  std::optional<std::string> title;
  std::optional<std::string> initialDir;
  std::string initialFile;  // the buffer's text when the dialog opened
  bool hasFileTitle = false;
  bool hasHook = false;
};

// What SHBrowseForFolderA was handed, as the browser keeps it.
struct FolderBrowserParameters {
  HWND owner = nullptr;
  std::optional<std::string> title;
  UINT flags = 0;
  bool hasRoot = false;
  bool hasDisplayName = false;
  bool hasCallback = false;
};

// ---- modal and modeless dialogs from templates ----------------------------------
// DialogBoxParamA for a template given in code.
INT_PTR DialogBoxFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM initParam);
// CreateDialogIndirectParamA for a template given in code: creates the
// dialog, sends WM_INITDIALOG and shows it; the caller pumps its messages and
// destroys it with DestroyWindow.
HWND CreateDialogFromTemplate(const DialogTemplate& dialogTemplate, HWND owner, DLGPROC proc, LPARAM initParam);

// The resource id of an icon from LoadIconA; 0 for any other (icons.cpp).
int IconResourceId(HICON icon);

}  // namespace standin
