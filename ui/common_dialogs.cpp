#include "ui/common_dialogs.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "selection/code_page.h"
#include "selection/file_list.h"

namespace {

// The shell allocates the item list and leaves it to the caller, so it must go back through the
// shell's allocator, not through free or delete.
void FreeItemList(PIDLIST_ABSOLUTE itemList) {
  LPMALLOC allocator = nullptr;
  if (SUCCEEDED(SHGetMalloc(&allocator))) {
    allocator->Free(itemList);
    allocator->Release();
  }
}

// Room for the filter pairs of every caller, and their zeros.
constexpr size_t kFilterSize = 128;

// The filter's pairs in wide form, with the empty text that closes them.
void WideFilter(const char* filter, wchar_t* wide) {
  // `at` is where the next text starts. "Alle Dateien\0*.*\0" takes 12 + 1 and 3 + 1 characters,
  // so the closing zero lands at 17. The room given to each text is one short of what is left,
  // which keeps a place for that zero.
  size_t at = 0;
  const char* p = filter;
  for (; *p != '\0' && at + 2 < kFilterSize; p += std::strlen(p) + 1) {
    WideFromWindows1252(p, wide + at, kFilterSize - 1 - at);
    at += std::wcslen(wide + at) + 1;
  }
  wide[at] = L'\0';
}

}  // namespace

bool AskFile(FileDialog kind, const FileDialogSetup& setup, wchar_t* file, DWORD fileSize, bool* bufferTooSmall) {
  file[0] = L'\0';
  wchar_t filter[kFilterSize];
  WideFilter(setup.filter, filter);
  wchar_t extension[8];
  if (setup.defaultExtension != nullptr) WideFromWindows1252(setup.defaultExtension, extension, 8);
  OPENFILENAMEW dialog;
  std::memset(&dialog, 0, sizeof(dialog));
  dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
  dialog.hwndOwner = setup.owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file;
  dialog.nMaxFile = fileSize;
  dialog.lpstrDefExt = setup.defaultExtension != nullptr ? extension : nullptr;
  // The dialog must leave the working folder where it was: Windows moves it
  // to the chosen file's folder otherwise, and any name still relative to
  // it would name another file.
  dialog.Flags = setup.flags | OFN_NOCHANGEDIR;
  const bool chosen = (kind == FileDialog::Save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog)) != FALSE;
  if (bufferTooSmall != nullptr) *bufferTooSmall = !chosen && CommDlgExtendedError() == FNERR_BUFFERTOOSMALL;
  return chosen;
}

AskedPath AskPath(FileDialog kind, const FileDialogSetup& setup, char* path) {
  path[0] = '\0';
  // One character more than a path field: a path of 260 characters is
  // chosen, and then refused.
  wchar_t file[kPathFieldSize + 1];
  if (!AskFile(kind, setup, file, kPathFieldSize + 1)) return AskedPath::Cancelled;
  switch (Windows1252FromWide(file, path, kPathFieldSize)) {
    case NameFit::Fits: return AskedPath::Chosen;
    case NameFit::NotInCodePage: path[0] = '\0'; return AskedPath::NotInCodePage;
    case NameFit::TooLong: break;
  }
  path[0] = '\0';
  return AskedPath::TooLong;
}

AskedPath BrowseForFolder(const char* title, UINT flags, char* folder) {
  // The browser's new style needs COM in an apartment on this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t wideTitle[256];
  WideFromWindows1252(title, wideTitle, 256);
  BROWSEINFOW browse;
  std::memset(&browse, 0, sizeof(browse));
  browse.lpszTitle = wideTitle;
  browse.ulFlags = flags;
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  AskedPath result = AskedPath::Cancelled;
  if (chosen != nullptr) {
    wchar_t path[MAX_PATH];
    // An item without a file-system path leaves the result at Cancelled, and `folder` is then not
    // written at all.
    if (SHGetPathFromIDListW(chosen, path) && path[0] != L'\0') {
      result = AskedPath::Chosen;
      if (Windows1252FromWide(path, folder, MAX_PATH) != NameFit::Fits) {
        folder[0] = '\0';
        result = AskedPath::NotInCodePage;
      }
    }
    FreeItemList(chosen);
  }
  // S_FALSE, for a thread already initialised, counts as success and needs its CoUninitialize too.
  // After a failure, such as a thread in another apartment mode, there is nothing to undo.
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}

// Every reason but NotInCodePage gets the text about the length, so this is to be called only
// after a refusal, not for Chosen or Cancelled.
void TellRefusedPath(HWND owner, const char* what, AskedPath why) {
  char text[512];
  if (why == AskedPath::NotInCodePage) {
    std::snprintf(text, sizeof(text),
                  "%s kann nicht verwendet werden: Name nicht in Windows-1252 darstellbar!\n\n"
                  "Der Pfad enthält Zeichen, die Windows-1252 nicht kennt. Benennen Sie die Datei oder "
                  "den Ordner um, oder wählen Sie einen anderen Ort.",
                  what);
  } else {
    std::snprintf(text, sizeof(text),
                  "%s kann nicht verwendet werden, da der Pfad länger als 259 Zeichen ist!\n\n"
                  "Wählen Sie einen Ort mit kürzerem Pfad.",
                  what);
  }
  MessageBoxA(owner, text, "Fehler", MB_OK | MB_ICONERROR);
}
