// Stand-in: GetOpenFileNameA, GetSaveFileNameA, CommDlgExtendedError.
//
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
//   needed in the buffer's first two bytes;
// - cancel fails with the extended error 0.
#include "window_system.h"

namespace standin {
namespace windows {

namespace {

// One value per thread: RunFileDialog clears it on entry and sets it before it returns, so
// CommDlgExtendedError has to be called on the thread that opened the dialog.
thread_local DWORD lastError = 0;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Takes a drive with a separator ("C:\x") or two leading separators ("\\server"). A drive-relative
// "C:x" fails, since its third character is no separator.
bool IsFullPath(const std::string& path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return true;
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

bool IsDriveRoot(const std::string& folder) { return folder.size() == 3 && folder[1] == ':' && IsSeparator(folder[2]); }

// Index of the first character behind the last separator, or 0 for a bare name: "C:\Daten\b.jpg"
// has its last backslash at 8, so the result is 9.
size_t NameOffset(const std::string& path) {
  size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? 0 : separator + 1;
}

std::string FolderOf(const std::string& path) {
  size_t offset = NameOffset(path);
  std::string folder = path.substr(0, offset);
  // "C:\" stays as it is; "C:\Daten\" becomes "C:\Daten".
  if (folder.size() > 1 && IsSeparator(folder.back()) && !IsDriveRoot(folder)) folder.pop_back();
  return folder;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && IsSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

bool IsFolder(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFile(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The search for a dot starts at the name, so a dot in a folder does not count: with "txt",
// "C:\a.b\c" becomes "C:\a.b\c.txt". A name that ends in a dot counts as having an extension and
// stays as it is.
std::string WithDefaultExtension(const std::string& path, const FileDialogParameters& parameters) {
  if (!parameters.defaultExtension || parameters.defaultExtension->empty()) return path;
  if (path.find('.', NameOffset(path)) != std::string::npos) return path;
  return path + "." + *parameters.defaultExtension;
}

// The folder and file checks that the flags ask for; empty when accepted.
std::string CheckExistence(const std::string& folder, const std::vector<std::string>& files, DWORD flags) {
  // OFN_FILEMUSTEXIST alone also asks for the folder, so a missing folder is reported as such and
  // not as a missing file.
  if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(folder)) {
    return "the folder does not exist: " + folder;
  }
  if (flags & OFN_FILEMUSTEXIST) {
    for (const std::string& file : files) {
      if (!IsFile(file)) return "the file does not exist: " + file;
    }
  }
  return "";
}

// How an answer turned out. A non-empty `refusal` leaves the dialog open and the other two fields
// without effect; an empty one closes it with `result` and `error`. A buffer that is too small is
// therefore no refusal: the dialog closes with FALSE and the error code.
struct Outcome {
  std::string refusal;
  BOOL result = FALSE;
  DWORD error = 0;
};

// Writes `text` (with its zeros) into the caller's buffer, or the size needed.
bool WriteResult(OPENFILENAMEA& ofn, const std::string& text, Outcome* outcome) {
  // `text` carries its closing zeros, so they count towards the size. A needed size of 300
  // (0x012C) is stored as 0x2C, then 0x01; a buffer of one byte has no room for that and is left
  // alone.
  if (text.size() > ofn.nMaxFile) {
    outcome->error = FNERR_BUFFERTOOSMALL;
    if (ofn.nMaxFile >= 2) {
      ofn.lpstrFile[0] = static_cast<char>(text.size() & 0xFF);
      ofn.lpstrFile[1] = static_cast<char>((text.size() >> 8) & 0xFF);
    }
    return false;
  }
  // The text may hold zeros between its parts, which a string copy would take for the end.
  memcpy(ofn.lpstrFile, text.data(), text.size());
  outcome->result = TRUE;
  return true;
}

bool MultiSelect(const FileDialogParameters& parameters) {
  return !parameters.save && (parameters.flags & OFN_ALLOWMULTISELECT) && (parameters.flags & OFN_EXPLORER);
}

Outcome AnswerOne(OPENFILENAMEA& ofn, const FileDialogParameters& parameters, std::string path) {
  Outcome outcome;
  if (!IsFullPath(path)) {
    outcome.refusal = "not a full path: " + path;
    return outcome;
  }
  // Tested before the default extension is added: otherwise the folder "C:\Daten" would pass as
  // the new file "C:\Daten.txt".
  if (IsFolder(path)) {
    outcome.refusal = "a folder, not a file: " + path;
    return outcome;
  }
  path = WithDefaultExtension(path, parameters);
  outcome.refusal = CheckExistence(FolderOf(path), {path}, parameters.flags);
  if (!outcome.refusal.empty()) return outcome;
  std::string text = path + '\0';
  // The list form ends with an empty string, so a single path needs a second zero for a caller
  // that walks the list.
  if (MultiSelect(parameters)) text += '\0';
  if (!WriteResult(ofn, text, &outcome)) return outcome;
  size_t nameOffset = NameOffset(path);
  size_t dot = path.find_last_of('.');
  ofn.nFileOffset = static_cast<WORD>(nameOffset);
  // A dot before the name belongs to a folder. Without an extension the offset points at the
  // closing zero; a name ending in a dot gives 0. For "C:\Daten\b.jpg" the name is at 9 and the
  // extension at 11.
  if (dot == std::string::npos || dot < nameOffset) {
    ofn.nFileExtension = static_cast<WORD>(path.size());
  } else {
    ofn.nFileExtension = static_cast<WORD>(dot + 1 == path.size() ? 0 : dot + 1);
  }
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
    CopyTextOut(path.substr(nameOffset), ofn.lpstrFileTitle, static_cast<int>(ofn.nMaxFileTitle));
  }
  return outcome;
}

// Builds the list form for two or more names; a single name goes through AnswerOne and comes back
// as a full path. Each name gets its default extension before the existence check, so what is
// checked is what the caller receives.
Outcome AnswerNames(OPENFILENAMEA& ofn, const FileDialogParameters& parameters, std::string folder,
                    const std::vector<std::string>& names) {
  Outcome outcome;
  if (!MultiSelect(parameters)) {
    outcome.refusal = "the dialog does not allow several files";
    return outcome;
  }
  if (names.empty() || !IsFullPath(folder)) {
    outcome.refusal = "several names need a full folder path and at least one name";
    return outcome;
  }
  // A trailing separator is dropped so that the folder in the buffer has one form; a drive's root
  // keeps it, as "C:" would no longer mean the root.
  if (IsSeparator(folder.back()) && !IsDriveRoot(folder)) folder.pop_back();
  if (names.size() == 1) return AnswerOne(ofn, parameters, Join(folder, names[0]));
  std::vector<std::string> files;
  // For "C:\Daten" with a.txt and b.txt the text is 9 + 6 + 6 + 1 = 22 bytes long, and nFileOffset
  // becomes 9, the start of the first name.
  std::string text = folder + '\0';
  for (const std::string& name : names) {
    std::string withExtension = WithDefaultExtension(name, parameters);
    files.push_back(Join(folder, withExtension));
    text += withExtension + '\0';
  }
  text += '\0';
  outcome.refusal = CheckExistence(folder, files, parameters.flags);
  if (!outcome.refusal.empty()) return outcome;
  if (!WriteResult(ofn, text, &outcome)) return outcome;
  ofn.nFileOffset = static_cast<WORD>(folder.size() + 1);
  ofn.nFileExtension = 0;
  return outcome;
}

// Copies the caller's settings into strings and values of their own, which the answer is later
// checked against. The result itself still goes into the caller's structure through `data->ofn`.
FileDialogParameters ReadParameters(const OPENFILENAMEA& ofn, bool save) {
  FileDialogParameters parameters;
  parameters.save = save;
  parameters.structSize = ofn.lStructSize;
  parameters.owner = ofn.hwndOwner;
  // The filter is a run of zero-terminated pairs, description then pattern, closed by an empty
  // description.
  for (const char* p = ofn.lpstrFilter; p && *p;) {
    std::string description = p;
    p += description.size() + 1;
    std::string pattern = p;
    p += pattern.size() + 1;
    parameters.filters.push_back({description, pattern});
    // An empty pattern may be the list's closing zero, and `p` is already past it; going on could
    // read beyond the caller's text.
    if (pattern.empty()) break;
  }
  parameters.hasCustomFilter = ofn.lpstrCustomFilter != nullptr;
  parameters.filterIndex = ofn.nFilterIndex;
  parameters.maxFile = ofn.nMaxFile;
  parameters.flags = ofn.Flags;
  if (ofn.lpstrDefExt) parameters.defaultExtension = std::string(ofn.lpstrDefExt);
  if (ofn.lpstrTitle) parameters.title = std::string(ofn.lpstrTitle);
  if (ofn.lpstrInitialDir) parameters.initialDir = std::string(ofn.lpstrInitialDir);
  // The length is bounded by the buffer's size, in case the caller's text has no closing zero.
  parameters.initialFile = std::string(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
  parameters.hasFileTitle = ofn.lpstrFileTitle != nullptr;
  parameters.hasHook = ofn.lpfnHook != nullptr;
  return parameters;
}

// Stores the result before EndDialog, because RunFileDialog reads it as soon as the modal loop
// ends. The lock is released before EndDialog is called.
void Finish(HWND dialog, const std::shared_ptr<FileDialogData>& data, BOOL result, DWORD error) {
  {
    Guard guard(WindowLock());
    data->finished = true;
    data->result = result;
    data->error = error;
  }
  EndDialog(dialog, result);
}

// Hands out shared ownership, so the data outlives the window if that goes away after the lock is
// released; null when the window is gone.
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

// Checks the structure, creates the window and runs the modal loop until an answer or a cancel
// ends it. `data` is held here as well as by the window, so the result can still be read once the
// window is destroyed.
BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save) {
  lastError = 0;
  if (!ofn) {
    lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400 && ofn->lStructSize != sizeof(OPENFILENAMEA)) {
    lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  auto data = std::make_shared<FileDialogData>();
  data->parameters = ReadParameters(*ofn, save);
  data->ofn = ofn;
  HWND dialog = nullptr;
  HWND ownerTop = nullptr;
  {
    Guard guard(WindowLock());
    if (ofn->hwndOwner) {
      ownerTop = TopLevelOfLocked(ofn->hwndOwner);
      if (!ownerTop) {
        lastError = CDERR_DIALOGFAILURE;
        return FALSE;
      }
    }
    std::string caption = ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Speichern unter" : "Öffnen");
    Window* window = CreateWindowLocked(save ? WindowKind::SaveDialog : WindowKind::OpenDialog, "#32770", caption,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, nullptr, ownerTop);
    window->dialogProc = FileDialogProc;
    // Attached under the same lock that covers the creation, so no other thread holding the lock
    // can find the dialog without its data.
    window->fileDialog = data;
    PlaceTopLevelLocked(*window, 0, 0, 600, 400, true);
    dialog = window->handle;
  }
  bool ownerWasEnabled = ownerTop && DisableOwnerForModal(ownerTop);
  RunModal(dialog, ownerTop, ownerWasEnabled);
  Guard guard(WindowLock());
  // A loop that ended without Finish counts as a cancel: FALSE with error 0.
  lastError = data->finished ? data->error : 0;
  return data->finished ? data->result : FALSE;
}

}  // namespace

// Takes ownership of `answer` and frees it on every path. A refused answer leaves the dialog open
// for another one.
void FileDialogAnswer(HWND dialog, DialogAnswer* answer) {
  std::unique_ptr<DialogAnswer> owned(answer);
  std::shared_ptr<FileDialogData> data = DataOf(dialog);
  Outcome outcome;
  // The window may be gone, or an earlier answer may have finished it while this one was on its
  // way.
  if (!data || data->finished) {
    outcome.refusal = "the dialog has closed";
  } else if (answer->kind == DialogAnswer::Cancel) {
    outcome.result = FALSE;
  } else if (answer->kind == DialogAnswer::Path) {
    outcome = AnswerOne(*data->ofn, data->parameters, answer->path);
  } else if (answer->kind == DialogAnswer::Names) {
    outcome = AnswerNames(*data->ofn, data->parameters, answer->path, answer->names);
  } else {
    outcome.refusal = "not an answer for a file dialog";
  }
  // `data` cannot be null here, since a missing dialog has set a refusal above.
  if (outcome.refusal.empty()) Finish(dialog, data, outcome.result, outcome.error);
  Guard guard(WindowLock());
  // Settled only after Finish, so whoever waits on the ticket finds the result already stored; a
  // refusal settles it too, with its reason.
  if (answer->ticket) {
    answer->ticket->refusal = outcome.refusal;
    answer->ticket->settled = true;
    DecideLocked(*answer->ticket, true);
  }
}

}  // namespace windows
}  // namespace standin

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return standin::windows::RunFileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return standin::windows::RunFileDialog(ofn, true); }
// Reading does not clear the value; it stays until this thread opens the next file dialog.
DWORD CommDlgExtendedError(void) { return standin::windows::lastError; }
