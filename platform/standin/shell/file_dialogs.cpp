// Stand-in: GetOpenFileNameW, GetSaveFileNameW (and the body of their ANSI
// forms, which only tests call), CommDlgExtendedError.
//
// The dialog works on the names' real characters; an ANSI caller gets them
// in Windows-1252, '?' for what the code page lacks.
// The dialog is a "#32770" window whose owner is disabled while it is open;
// its modal loop runs on the calling thread, and the desktop answers it
// (AnswerFileDialog, AnswerFileDialogMulti, CancelFileDialog). The answer is
// checked and written into the caller's OPENFILENAMEA on the dialog's thread:
// - a name without an extension gets the default extension;
// - OFN_PATHMUSTEXIST and OFN_FILEMUSTEXIST refuse a missing folder or file,
//   and the dialog stays open;
// - with OFN_ALLOWMULTISELECT | OFN_EXPLORER the buffer holds
//   "folder\0name1\0name2\0\0", or "fullpath\0\0" for one file; a drive's
//   root keeps its backslash ("C:\");
// - a result longer than nMaxFile fails with FNERR_BUFFERTOOSMALL, the size
//   needed in the buffer's first two bytes; or, once the desktop asks for
//   Wine's way (OverfillFileDialogBuffers), a multi-selection comes back
//   chosen, cut at the buffer's end without its closing empty text;
// - cancel fails with the extended error 0;
// - a dialog that chose moves the current directory to the chosen file's
//   folder, as the system's dialogs do, unless OFN_NOCHANGEDIR is given.
#include <algorithm>
#include <atomic>

#include "standin/kernel/code_page.h"
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

thread_local DWORD lastError = 0;

std::atomic<bool> overfillBuffers{false};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsFullPath(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool IsDriveRoot(const std::wstring& folder) {
  return folder.size() == 3 && folder[1] == L':' && IsSeparator(folder[2]);
}

size_t NameOffset(const std::wstring& path) {
  size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? 0 : separator + 1;
}

std::wstring FolderOf(const std::wstring& path) {
  size_t offset = NameOffset(path);
  std::wstring folder = path.substr(0, offset);
  // "C:\" stays as it is; "C:\Daten\" becomes "C:\Daten".
  if (folder.size() > 1 && IsSeparator(folder.back()) && !IsDriveRoot(folder)) folder.pop_back();
  return folder;
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && IsSeparator(folder.back())) return folder + name;
  return folder + L"\\" + name;
}

bool IsFolder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string Shown(const std::wstring& path) { return AnsiFromWide(path); }

std::wstring WithDefaultExtension(const std::wstring& path, const FileDialogParameters& parameters) {
  if (!parameters.defaultExtension || parameters.defaultExtension->empty()) return path;
  if (path.find(L'.', NameOffset(path)) != std::wstring::npos) return path;
  return path + L"." + WideFromAnsi(*parameters.defaultExtension);
}

// The folder and file checks that the flags ask for; empty when accepted.
std::string CheckExistence(const std::wstring& folder, const std::vector<std::wstring>& files, DWORD flags) {
  if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(folder)) {
    return "the folder does not exist: " + Shown(folder);
  }
  if (flags & OFN_FILEMUSTEXIST) {
    for (const std::wstring& file : files) {
      if (!IsFile(file)) return "the file does not exist: " + Shown(file);
    }
  }
  return "";
}

struct Outcome {
  std::string refusal;
  BOOL result = FALSE;
  DWORD error = 0;
};

bool MultiSelect(const FileDialogParameters& parameters);

// Writes `text` (with its zeros) into the caller's buffer, or the size needed:
// as it stands into a wide one, in Windows-1252 into an ANSI one ('?' for
// what the code page lacks).
bool WriteResult(FileDialogData& data, const std::wstring& text, Outcome* outcome) {
  const DWORD maxFile = data.wideOfn ? data.wideOfn->nMaxFile : data.ofn->nMaxFile;
  if (text.size() > maxFile && overfillBuffers && MultiSelect(data.parameters)) {
    // As Wine 8 answers: every character of the buffer written, the last
    // one cut where the buffer ends.
    if (data.wideOfn) {
      std::copy(text.begin(), text.begin() + maxFile, data.wideOfn->lpstrFile);
    } else {
      const std::string ansi = AnsiFromWide(text);
      memcpy(data.ofn->lpstrFile, ansi.data(), std::min<size_t>(ansi.size(), maxFile));
    }
    outcome->result = TRUE;
    return true;
  }
  if (text.size() > maxFile) {
    outcome->error = FNERR_BUFFERTOOSMALL;
    if (data.wideOfn && maxFile >= 1) {
      data.wideOfn->lpstrFile[0] = static_cast<WCHAR>(text.size() & 0xFFFF);
    } else if (!data.wideOfn && maxFile >= 2) {
      data.ofn->lpstrFile[0] = static_cast<char>(text.size() & 0xFF);
      data.ofn->lpstrFile[1] = static_cast<char>((text.size() >> 8) & 0xFF);
    }
    return false;
  }
  if (data.wideOfn) {
    std::copy(text.begin(), text.end(), data.wideOfn->lpstrFile);
  } else {
    const std::string ansi = AnsiFromWide(text);
    memcpy(data.ofn->lpstrFile, ansi.data(), ansi.size());
  }
  outcome->result = TRUE;
  return true;
}

void SetOffsets(FileDialogData& data, size_t fileOffset, size_t extension) {
  WORD& fileOffsetField = data.wideOfn ? data.wideOfn->nFileOffset : data.ofn->nFileOffset;
  WORD& extensionField = data.wideOfn ? data.wideOfn->nFileExtension : data.ofn->nFileExtension;
  fileOffsetField = static_cast<WORD>(fileOffset);
  extensionField = static_cast<WORD>(extension);
}

void WriteFileTitle(FileDialogData& data, const std::wstring& title) {
  if (data.wideOfn) {
    OPENFILENAMEW& ofn = *data.wideOfn;
    if (!ofn.lpstrFileTitle || ofn.nMaxFileTitle == 0) return;
    const size_t count = std::min(title.size(), static_cast<size_t>(ofn.nMaxFileTitle - 1));
    std::copy(title.begin(), title.begin() + count, ofn.lpstrFileTitle);
    ofn.lpstrFileTitle[count] = 0;
  } else if (data.ofn->lpstrFileTitle && data.ofn->nMaxFileTitle > 0) {
    CopyTextOut(AnsiFromWide(title), data.ofn->lpstrFileTitle, static_cast<int>(data.ofn->nMaxFileTitle));
  }
}

bool MultiSelect(const FileDialogParameters& parameters) {
  return !parameters.save && (parameters.flags & OFN_ALLOWMULTISELECT) && (parameters.flags & OFN_EXPLORER);
}

Outcome AnswerOne(FileDialogData& data, std::wstring path) {
  const FileDialogParameters& parameters = data.parameters;
  Outcome outcome;
  if (!IsFullPath(path)) {
    outcome.refusal = "not a full path: " + Shown(path);
    return outcome;
  }
  if (IsFolder(path)) {
    outcome.refusal = "a folder, not a file: " + Shown(path);
    return outcome;
  }
  path = WithDefaultExtension(path, parameters);
  outcome.refusal = CheckExistence(FolderOf(path), {path}, parameters.flags);
  if (!outcome.refusal.empty()) return outcome;
  std::wstring text = path + L'\0';
  if (MultiSelect(parameters)) text += L'\0';
  if (!WriteResult(data, text, &outcome)) return outcome;
  data.chosenFolder = FolderOf(path);
  size_t nameOffset = NameOffset(path);
  size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || dot < nameOffset) {
    SetOffsets(data, nameOffset, path.size());
  } else {
    SetOffsets(data, nameOffset, dot + 1 == path.size() ? 0 : dot + 1);
  }
  WriteFileTitle(data, path.substr(nameOffset));
  return outcome;
}

Outcome AnswerNames(FileDialogData& data, std::wstring folder, const std::vector<std::wstring>& names) {
  const FileDialogParameters& parameters = data.parameters;
  Outcome outcome;
  if (!MultiSelect(parameters)) {
    outcome.refusal = "the dialog does not allow several files";
    return outcome;
  }
  if (names.empty() || !IsFullPath(folder)) {
    outcome.refusal = "several names need a full folder path and at least one name";
    return outcome;
  }
  if (IsSeparator(folder.back()) && !IsDriveRoot(folder)) folder.pop_back();
  if (names.size() == 1) return AnswerOne(data, Join(folder, names[0]));
  std::vector<std::wstring> files;
  std::wstring text = folder + L'\0';
  for (const std::wstring& name : names) {
    std::wstring withExtension = WithDefaultExtension(name, parameters);
    files.push_back(Join(folder, withExtension));
    text += withExtension + L'\0';
  }
  text += L'\0';
  outcome.refusal = CheckExistence(folder, files, parameters.flags);
  if (!outcome.refusal.empty()) return outcome;
  if (!WriteResult(data, text, &outcome)) return outcome;
  data.chosenFolder = folder;
  SetOffsets(data, folder.size() + 1, 0);
  return outcome;
}

// The caller's settings, texts in Windows-1252 (a wide caller's converted).
template <typename Ofn, typename Char>
FileDialogParameters ReadParameters(const Ofn& ofn, bool save, std::string (*text)(const Char*, size_t)) {
  FileDialogParameters parameters;
  parameters.save = save;
  parameters.structSize = ofn.lStructSize;
  parameters.owner = ofn.hwndOwner;
  for (const Char* p = ofn.lpstrFilter; p && *p;) {
    const size_t descriptionLength = std::char_traits<Char>::length(p);
    std::string description = text(p, descriptionLength);
    p += descriptionLength + 1;
    const size_t patternLength = std::char_traits<Char>::length(p);
    std::string pattern = text(p, patternLength);
    p += patternLength + 1;
    parameters.filters.push_back({description, pattern});
    if (pattern.empty()) break;
  }
  parameters.hasCustomFilter = ofn.lpstrCustomFilter != nullptr;
  parameters.filterIndex = ofn.nFilterIndex;
  parameters.maxFile = ofn.nMaxFile;
  parameters.flags = ofn.Flags;
  auto whole = [text](const Char* p) { return text(p, std::char_traits<Char>::length(p)); };
  if (ofn.lpstrDefExt) parameters.defaultExtension = whole(ofn.lpstrDefExt);
  if (ofn.lpstrTitle) parameters.title = whole(ofn.lpstrTitle);
  if (ofn.lpstrInitialDir) parameters.initialDir = whole(ofn.lpstrInitialDir);
  size_t initialLength = 0;
  while (initialLength < ofn.nMaxFile && ofn.lpstrFile[initialLength] != 0) ++initialLength;
  parameters.initialFile = text(ofn.lpstrFile, initialLength);
  parameters.hasFileTitle = ofn.lpstrFileTitle != nullptr;
  parameters.hasHook = ofn.lpfnHook != nullptr;
  return parameters;
}

std::string AnsiText(const char* p, size_t length) { return std::string(p, length); }
std::string WideText(const WCHAR* p, size_t length) { return AnsiFromWide(std::wstring(p, length)); }

void Finish(HWND dialog, const std::shared_ptr<FileDialogData>& data, BOOL result, DWORD error) {
  {
    Guard guard(WindowLock());
    data->finished = true;
    data->result = result;
    data->error = error;
  }
  EndDialog(dialog, result);
}

std::shared_ptr<FileDialogData> DataOf(HWND dialog) {
  Guard guard(WindowLock());
  Window* window = FindLocked(dialog);
  return window ? window->fileDialog : nullptr;
}

INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    if (auto data = DataOf(dialog)) Finish(dialog, data, FALSE, 0);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// Both kinds of caller: `ofn` or `wideOfn` is given.
BOOL RunFileDialog(LPOPENFILENAMEA ofn, LPOPENFILENAMEW wideOfn, bool save) {
  lastError = 0;
  if (!ofn && !wideOfn) {
    lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  const DWORD structSize = ofn ? ofn->lStructSize : wideOfn->lStructSize;
  const bool sizeKnown = ofn ? (structSize == OPENFILENAME_SIZE_VERSION_400A || structSize == sizeof(OPENFILENAMEA))
                             : (structSize == OPENFILENAME_SIZE_VERSION_400W || structSize == sizeof(OPENFILENAMEW));
  if (!sizeKnown) {
    lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (ofn ? (!ofn->lpstrFile || ofn->nMaxFile == 0) : (!wideOfn->lpstrFile || wideOfn->nMaxFile == 0)) {
    lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  auto data = std::make_shared<FileDialogData>();
  data->parameters = ofn ? ReadParameters(*ofn, save, AnsiText) : ReadParameters(*wideOfn, save, WideText);
  data->ofn = ofn;
  data->wideOfn = wideOfn;
  const HWND owner = ofn ? ofn->hwndOwner : wideOfn->hwndOwner;
  HWND dialog = nullptr;
  HWND ownerTop = nullptr;
  {
    Guard guard(WindowLock());
    if (owner) {
      ownerTop = TopLevelOfLocked(owner);
      if (!ownerTop) {
        lastError = CDERR_DIALOGFAILURE;
        return FALSE;
      }
    }
    std::string caption = data->parameters.title ? *data->parameters.title : (save ? "Speichern unter" : "Öffnen");
    Window* window = CreateWindowLocked(save ? WindowKind::SaveDialog : WindowKind::OpenDialog, "#32770", caption,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, nullptr, ownerTop);
    window->dialogProc = FileDialogProc;
    window->fileDialog = data;
    PlaceTopLevelLocked(*window, 0, 0, 600, 400, true);
    dialog = window->handle;
  }
  bool ownerWasEnabled = ownerTop && DisableOwnerForModal(ownerTop);
  RunModal(dialog, ownerTop, ownerWasEnabled);
  std::wstring movedTo;
  BOOL result = FALSE;
  {
    Guard guard(WindowLock());
    lastError = data->finished ? data->error : 0;
    result = data->finished ? data->result : FALSE;
    if (result && !(data->parameters.flags & OFN_NOCHANGEDIR)) movedTo = data->chosenFolder;
  }
  bool exact = false;
  const std::string folder = AnsiFromWide(movedTo, &exact);
  if (!movedTo.empty() && exact) SetCurrentDirectoryA(folder.c_str());
  return result;
}

void FileDialogAnswer(HWND dialog, DialogAnswer* answer) {
  std::unique_ptr<DialogAnswer> owned(answer);
  std::shared_ptr<FileDialogData> data = DataOf(dialog);
  Outcome outcome;
  if (!data || data->finished) {
    outcome.refusal = "the dialog has closed";
  } else if (answer->kind == DialogAnswer::Cancel) {
    outcome.result = FALSE;
  } else if (answer->kind == DialogAnswer::Path) {
    outcome = AnswerOne(*data, answer->path);
  } else if (answer->kind == DialogAnswer::Names) {
    outcome = AnswerNames(*data, answer->path, answer->names);
  } else {
    outcome.refusal = "not an answer for a file dialog";
  }
  if (outcome.refusal.empty()) Finish(dialog, data, outcome.result, outcome.error);
  Guard guard(WindowLock());
  if (answer->ticket) {
    answer->ticket->refusal = outcome.refusal;
    answer->ticket->settled = true;
    DecideLocked(*answer->ticket, true);
  }
}

}  // namespace windows

void OverfillFileDialogBuffers(bool on) { windows::overfillBuffers = on; }

}  // namespace standin

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return standin::windows::RunFileDialog(nullptr, ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return standin::windows::RunFileDialog(nullptr, ofn, true); }
DWORD CommDlgExtendedError(void) { return standin::windows::lastError; }
