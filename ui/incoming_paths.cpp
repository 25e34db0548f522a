#include "ui/incoming_paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "selection/code_page.h"
#include "selection/file_list.h"
#include "selection/path_rules.h"
#include "ui/selection_list_box.h"

namespace {

enum class Refusal { None, Missing, NotInCodePage, TooLong };

// The full form of an incoming name (GetFullPathNameW): a relative name
// means the working folder of the moment it comes in, and a file dialog or
// a later working folder must not make it name another file. A bare "C:" is
// the working folder of drive C, as everywhere on Windows. Empty when the
// name has no full form.
std::wstring FullForm(const wchar_t* wide) {
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(wide, static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (length >= full.size()) {
    // Too long for a program path, but measured as it is, so that it is
    // refused for its characters before its length, as any other name.
    full.assign(length, L'\0');
    length = GetFullPathNameW(wide, length, &full[0], nullptr);
    if (length >= full.size()) length = 0;
  }
  full.resize(length);
  return full;
}

// A wide name as the selection takes it, in its full form, into `path`
// (kPathFieldSize bytes).
Refusal SelectionPath(const wchar_t* incoming, char* path) {
  const std::wstring wide = FullForm(incoming);
  if (wide.empty()) return Refusal::Missing;
  // One byte more than a path field: the selection's rule (FitsPathField,
  // SelectionPathOf below) says what is too long, not the conversion.
  char narrow[kPathFieldSize + 1];
  switch (Windows1252FromWide(wide.c_str(), narrow, sizeof(narrow))) {
    case NameFit::NotInCodePage: return Refusal::NotInCodePage;
    case NameFit::TooLong: return Refusal::TooLong;
    case NameFit::Fits: break;
  }
  // Before asking for it: the ANSI calls find no path of 260 characters,
  // and a dropped file that is there is not "nicht gefunden".
  if (!FitsPathField(narrow)) return Refusal::TooLong;
  const DWORD attributes = GetFileAttributesA(narrow);
  if (attributes == INVALID_FILE_ATTRIBUTES) return Refusal::Missing;
  const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return SelectionPathOf(narrow, isFolder, path) ? Refusal::None : Refusal::TooLong;
}

struct Refused {
  int missing = 0;
  int notInCodePage = 0;
  int tooLong = 0;
  void Count(Refusal refusal) {
    if (refusal == Refusal::Missing) ++missing;
    if (refusal == Refusal::NotInCodePage) ++notInCodePage;
    if (refusal == Refusal::TooLong) ++tooLong;
  }
};

void Warn(HWND owner, const std::string& text) { MessageBoxA(owner, text.c_str(), "Warnung", MB_OK | MB_ICONWARNING); }

// Puts one line per reason that occurred into a single message box; with all counts at zero no box
// appears.
void ReportRefused(HWND owner, const Refused& refused) {
  std::string text;
  char line[160];
  const struct {
    int count;
    const char* reason;
  } kinds[] = {{refused.notInCodePage, "Name nicht in Windows-1252 darstellbar"},
               {refused.tooLong, "Pfad länger als 259 Zeichen"},
               {refused.missing, "nicht gefunden"}};
  for (const auto& kind : kinds) {
    if (kind.count == 0) continue;
    std::snprintf(line, sizeof(line), "%d Datei(en)/Ordner nicht eingefügt: %s\n", kind.count, kind.reason);
    text += line;
  }
  if (!text.empty()) Warn(owner, text);
}

// Copies the names out and then releases the drop with DragFinish, so `drop` must not be used
// after this call.
std::vector<std::wstring> DroppedNames(HDROP drop) {
  std::vector<std::wstring> names;
  // The index 0xFFFFFFFF asks for the number of names instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    // The buffer has room for the terminating zero, but the returned length does not count it, so
    // the resize cuts it off again.
    name.resize(DragQueryFileW(drop, i, &name[0], length + 1));
    names.push_back(name);
  }
  DragFinish(drop);
  return names;
}

// Expects a path from SelectionPath: a folder named "x.kvn" arrives there as "x.kvn\" and is no
// archive. Setting bit 0x20 folds the case of the letters, so 'K' (0x4B) becomes 'k' (0x6B) and
// ".KVN" matches too.
bool IsArchiveName(const char* path) {
  const size_t length = std::strlen(path);
  if (length < 4 || EndsWithBackslash(path)) return false;
  const char* end = path + length - 4;
  return end[0] == '.' && (end[1] | 0x20) == 'k' && (end[2] | 0x20) == 'v' && (end[3] | 0x20) == 'n';
}

// An argument as it can be shown in a message.
std::string Shown(const wchar_t* argument) {
  char narrow[kPathFieldSize * 2];
  if (Windows1252FromWide(argument, narrow, sizeof(narrow)) == NameFit::Fits) return narrow;
  return "(ein Name, der nicht in Windows-1252 darstellbar ist)";
}

}  // namespace

void AcceptDrops(HWND window) { DragAcceptFiles(window, TRUE); }

void DropIntoEditor(HWND editor, int listId, FileList* selection, HDROP drop) {
  Refused refused;
  for (const std::wstring& name : DroppedNames(drop)) {
    char path[kPathFieldSize];
    const Refusal refusal = SelectionPath(name.c_str(), path);
    if (refusal == Refusal::None) {
      AddSelectionItem(editor, listId, selection, path);
    } else {
      refused.Count(refusal);
    }
  }
  ReportRefused(editor, refused);
}

void DropOntoMainWindow(HWND window, int archiveFieldId, FileList* selection, HDROP drop, bool selectionInUse) {
  const std::vector<std::wstring> names = DroppedNames(drop);
  char path[kPathFieldSize];
  if (names.size() == 1 && SelectionPath(names[0].c_str(), path) == Refusal::None && IsArchiveName(path)) {
    SetDlgItemTextA(window, archiveFieldId, path);
    return;
  }
  if (selectionInUse) {
    MessageBoxA(window,
                "Die Dateien wurden nicht eingefügt: Die Verschlüsselung kann die Dateiliste gerade lesen.\n\n"
                "Warten Sie, bis sie beendet ist, oder brechen Sie sie ab.",
                "Achtung", MB_OK | MB_ICONWARNING);
    return;
  }
  Refused refused;
  for (const std::wstring& name : names) {
    const Refusal refusal = SelectionPath(name.c_str(), path);
    if (refusal == Refusal::None) {
      selection->Append(path);
    } else {
      refused.Count(refusal);
    }
  }
  ReportRefused(window, refused);
}

void TakeCommandLine(HWND window, int archiveFieldId, FileList* selection, UINT reportMessage, std::string* problem) {
  std::string& commandLineProblem = *problem;
  commandLineProblem.clear();
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return;
  std::vector<std::string> paths;
  for (int i = 1; i < count && commandLineProblem.empty(); ++i) {
    const wchar_t* argument = arguments[i];
    char path[kPathFieldSize];
    if (argument[0] == L'-' || argument[0] == L'/') {
      commandLineProblem = "Unbekannte Option: " + Shown(argument);
      continue;
    }
    switch (SelectionPath(argument, path)) {
      case Refusal::None: paths.push_back(path); break;
      case Refusal::Missing: commandLineProblem = "Datei oder Ordner nicht gefunden: " + Shown(argument); break;
      case Refusal::NotInCodePage:
        commandLineProblem = "Nicht eingefügt: Name nicht in Windows-1252 darstellbar: " + Shown(argument);
        break;
      case Refusal::TooLong: commandLineProblem = "Nicht eingefügt: Pfad länger als 259 Zeichen"; break;
    }
  }
  LocalFree(arguments);
  if (!commandLineProblem.empty()) {
    commandLineProblem += "\n\nKryvon startet ohne die Angaben der Befehlszeile.";
    PostMessageA(window, reportMessage, 0, 0);
    return;
  }
  if (paths.size() == 1 && IsArchiveName(paths[0].c_str())) {
    SetDlgItemTextA(window, archiveFieldId, paths[0].c_str());
    return;
  }
  for (const std::string& path : paths) selection->Append(path.c_str());
}

void ReportCommandLine(HWND window, std::string* problem) {
  if (problem->empty()) return;
  const std::string text = *problem;
  problem->clear();
  // The modal loop takes this message before it first shows the window;
  // the message belongs over the window, not in its place.
  ShowWindow(window, SW_SHOW);
  MessageBoxA(window, text.c_str(), "Fehler", MB_OK | MB_ICONWARNING);
}
