// The save and open dialogs (explorer style), found and filled by their
// control ids: the file name field 0x47c (a ComboBoxEx32 with an inner
// ComboBox and Edit of the same id), OK 1, Cancel 2.
#include "tests/wine/driver/driver.h"

namespace {

constexpr int kFileNameId = 0x47c;

HWND FileNameEdit(HWND dialog) {
  HWND field = Control(dialog, kFileNameId);
  // The id may belong to the edit field itself or to a combo box around it. In the second case the
  // Edit is searched for below it, with -1 for any id.
  if (ClassOf(field) == "Edit") return field;
  HWND edit = FindDescendant(field, "Edit", -1);
  if (edit == nullptr) Fail("the file dialog's name field 0x47c (%s) holds no edit field", ClassOf(field).c_str());
  return edit;
}

std::string Quoted(const std::vector<std::string>& names) {
  std::string text;
  // a.txt and b c.txt become "a.txt" "b c.txt", so a space inside a name does not split it. No
  // names give an empty text.
  for (const std::string& name : names) text += (text.empty() ? "\"" : " \"") + name + "\"";
  return text;
}

// The dialog goes to a folder typed into the name field; its list then
// shows the folder, and the name field is emptied.
void GoToFolder(HWND dialog, HWND edit, const std::string& folder) {
  Log("file dialog: into the folder %s", Shown(folder).c_str());
  SetText(edit, folder);
  ClickPosted(dialog, IDOK);
  // The emptied field is the sign that the dialog has arrived. Names set before that could be
  // wiped by the change of folder. `folder` must not be empty, or the condition could hold before
  // the dialog has done anything.
  WaitUntil(
      "the file dialog to show the folder " + Shown(folder), kStepTimeoutMs,
      [&] { return IsWindow(dialog) && TextOf(edit).empty(); },
      [&] { return IsWindow(dialog) ? "the name field " + Shown(TextOf(edit)) : "the dialog closed"; });
}

}  // namespace

HWND WaitForFileDialog(const char* what) { return WaitForDialog(what, nullptr, {kFileNameId, IDOK, IDCANCEL}); }

void AnswerFileDialog(HWND dialog, const std::string& path) {
  Log("file dialog: %s", Shown(path).c_str());
  // The owner can be asked for only while the dialog exists, so it is fetched before OK is
  // pressed.
  HWND owner = SameThreadOwner(dialog);
  SetText(FileNameEdit(dialog), path);
  // Posted, since OK may close the dialog or bring up a message box, and a sent click would wait
  // for that.
  ClickPosted(dialog, IDOK);
  WaitClosed(dialog, ("the file dialog after choosing " + Shown(path)).c_str());
  WaitForHandler(owner);
}

void AnswerFileDialogWithFiles(HWND dialog, const std::string& folder, const std::vector<std::string>& names) {
  HWND edit = FileNameEdit(dialog);
  GoToFolder(dialog, edit, folder);
  const std::string quoted = Quoted(names);
  Log("file dialog: %s", Shown(quoted).c_str());
  HWND owner = SameThreadOwner(dialog);
  // Set only after GoToFolder has returned. The names are bare, and the dialog looks for them in
  // the folder it now shows.
  SetText(edit, quoted);
  ClickPosted(dialog, IDOK);
  WaitClosed(dialog, ("the file dialog after choosing " + Shown(quoted)).c_str());
  WaitForHandler(owner);
}

void AnswerFileDialogWide(HWND dialog, const std::wstring& path) {
  Log("file dialog: a path in wide form");
  HWND owner = SameThreadOwner(dialog);
  // SetText would pass the path through the ANSI code page and lose the characters beyond it.
  SetWideText(FileNameEdit(dialog), path);
  ClickPosted(dialog, IDOK);
  WaitClosed(dialog, "the file dialog after choosing a path in wide form");
  WaitForHandler(owner);
}

void AnswerFileDialogWithWideFiles(HWND dialog, const std::string& folder, const std::vector<std::wstring>& names) {
  HWND edit = FileNameEdit(dialog);
  GoToFolder(dialog, edit, folder);
  std::wstring quoted;
  // The same quoting as in Quoted, on wide strings. Only the names are wide here; the folder is
  // still typed as Windows-1252.
  for (const std::wstring& name : names) quoted += (quoted.empty() ? L"\"" : L" \"") + name + L"\"";
  Log("file dialog: %u names in wide form", static_cast<unsigned>(names.size()));
  HWND owner = SameThreadOwner(dialog);
  SetWideText(edit, quoted);
  ClickPosted(dialog, IDOK);
  WaitClosed(dialog, "the file dialog after choosing names in wide form");
  WaitForHandler(owner);
}

void CancelDialog(HWND dialog, const char* what) {
  // The same order as for OK: owner first, then the click, the closing and the owner's handler.
  HWND owner = SameThreadOwner(dialog);
  ClickPosted(dialog, IDCANCEL);
  WaitClosed(dialog, what);
  WaitForHandler(owner);
}
