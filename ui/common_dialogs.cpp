#include "ui/common_dialogs.h"

#include <cstring>

namespace {

void FreeItemList(PIDLIST_ABSOLUTE itemList) {
  LPMALLOC allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator))) {
    allocator->Free(itemList);
    allocator->Release();
  }
}

}  // namespace

bool AskFile(FileDialog kind, const FileDialogSetup& setup, char* file, DWORD fileSize, bool* bufferTooSmall) {
  file[0] = '\0';
  OPENFILENAMEA dialog;
  std::memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400;
  dialog.hwndOwner = setup.owner;
  dialog.lpstrFilter = setup.filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = fileSize;
  dialog.lpstrDefExt = setup.defaultExtension;
  dialog.Flags = setup.flags;
  const bool chosen = (kind == FileDialog::Save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog)) != FALSE;
  if (bufferTooSmall != nullptr) *bufferTooSmall = !chosen && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL;
  return chosen;
}

bool BrowseForFolder(const char* title, UINT flags, char* folder) {
  // The browser's new style needs COM in an apartment on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOA browse;
  std::memset(&browse, 0, sizeof(browse));
  browse.lpszTitle = title;
  browse.ulFlags = flags;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&browse);
  bool result = false;
  if (chosen != nullptr) {
    char path[MAX_PATH];
    if (SHGetPathFromIDListA(chosen, path) && path[0] != '\0') {
      std::memcpy(folder, path, std::strlen(path) + 1);
      result = true;
    }
    FreeItemList(chosen);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
