#include "ui/main_window.h"

#include <cstdio>
#include <string>

#include "resources/resource.h"
#include "resources/version.h"
#include "selection/code_page.h"
#include "selection/file_list.h"
#include "ui/common_dialogs.h"
#include "ui/file_list_editor.h"
#include "ui/incoming_paths.h"
#include "ui/prompt_dialogs.h"

namespace {

constexpr UINT_PTR kTickTimer = 0;
constexpr UINT kTickMs = 250;
// Posted from WM_INITDIALOG: the message about the command line, once the
// window is on screen.
constexpr UINT kReportCommandLine = WM_APP + 1;

// One job's pane: its record and its controls.
struct Pane {
  JobControl* job;
  int start;
  int stop;
  int pause;
  int status;
  int fileBar;
  int totalBar;
  int editorButton;  // disabled while the job may read the selection; 0: none
  int archiveField;  // the field whose text the job takes at Start; 0: none
};

// What one run of the main window holds: its two panes, each with its job's
// record. RunMainWindow keeps it on its stack and hands it to the dialog by
// lParam; the procedure keeps it in DWLP_USER from WM_INITDIALOG on (the
// messages before that find 0 there and are left to the dialog manager).
struct MainWindowState {
  Pane encryption;
  Pane decryption;
  FileList* selection;             // the user's, which the encryption job reads
  std::string commandLineProblem;  // told once the window shows
};

MainWindowState* StateOfWindow(HWND window) {
  return reinterpret_cast<MainWindowState*>(GetWindowLongPtrA(window, DWLP_USER));
}

enum class PaneState { Running, Stopping, Idle };

PaneState StateOf(const Pane& pane) {
  if (!IsIdle(*pane.job)) return PaneState::Running;
  return WorkerRunning(*pane.job) ? PaneState::Stopping : PaneState::Idle;
}

void Enable(HWND window, int id, bool enable) { EnableWindow(GetDlgItem(window, id), enable ? TRUE : FALSE); }

// ---- the panes ------------------------------------------------------------------

// Field 1018 in its real characters (the window is a wide dialog, so a
// typed or pasted name keeps them): false, with a message, when
// Windows-1252 cannot hold the path, which the ANSI read would have turned
// into a look-alike naming another archive. `path` has kArchiveFieldReadSize
// bytes: a path too long for a path field is read far enough to be refused
// as that.
bool ReadArchiveField(HWND window, int id, char* path) {
  wchar_t typed[kArchiveFieldReadSize];
  GetDlgItemTextW(window, id, typed, kArchiveFieldReadSize);
  if (Windows1252FromWide(typed, path, kArchiveFieldReadSize) == NameFit::Fits) return true;
  path[0] = '\0';
  TellRefusedPath(window, "Die Archivdatei", AskedPath::NotInCodePage);
  return false;
}

// What the worker takes from the window: this window as the owner of its
// prompts, the program's dialogs, the user's selection and the archive
// field's text as it reads now (later changes do not affect the run).
void StartPane(HWND window, const Pane& pane, FileList* selection) {
  JobInputs inputs;
  inputs.owner = window;
  inputs.prompts = &dialogPrompts;
  inputs.selection = selection;
  if (pane.archiveField != 0) {
    char field[kArchiveFieldReadSize];
    if (!ReadArchiveField(window, pane.archiveField, field)) return;
    TakeArchivePath(&inputs, field);
  }
  if (!StartJob(*pane.job, inputs)) return;
  Enable(window, pane.start, false);
  Enable(window, pane.stop, true);
  Enable(window, pane.pause, true);
  SetDlgItemTextA(window, pane.pause, "Pause");
  if (pane.editorButton != 0) Enable(window, pane.editorButton, false);
}

void RefreshPane(HWND window, const Pane& pane) {
  JobControl& job = *pane.job;
  char status[kEncryptionStatusSize];
  CopyStatusText(job, status, sizeof(status));
  SetDlgItemTextA(window, pane.status, status);
  SendDlgItemMessageA(window, pane.fileBar, PBM_SETRANGE32, static_cast<WPARAM>(job.fileMin.load()),
                      static_cast<LPARAM>(job.fileMax.load()));
  SendDlgItemMessageA(window, pane.fileBar, PBM_SETPOS, static_cast<WPARAM>(job.filePos.load()), 0);
  SendDlgItemMessageA(window, pane.totalBar, PBM_SETRANGE32, static_cast<WPARAM>(job.totalMin.load()),
                      static_cast<LPARAM>(job.totalMax.load()));
  SendDlgItemMessageA(window, pane.totalBar, PBM_SETPOS, static_cast<WPARAM>(job.totalPos.load()), 0);
  UpdateWindow(GetDlgItem(window, pane.fileBar));
  UpdateWindow(GetDlgItem(window, pane.totalBar));
}

// The buttons of a pane whose job is not running (see the header).
void SettleButtons(HWND window, const Pane& pane, PaneState state) {
  if (state == PaneState::Running) return;
  const bool idle = state == PaneState::Idle;
  Enable(window, pane.stop, false);
  Enable(window, pane.pause, false);
  if (pane.editorButton != 0) Enable(window, pane.editorButton, idle);
  // The start button last: once it is enabled, the whole pane is settled.
  Enable(window, pane.start, idle);
}

// The states are taken before the panes are refreshed: a worker that has
// ended wrote its last status before that, so the tick that switches its
// pane to idle also shows that status.
void Tick(HWND window, const MainWindowState& state) {
  const PaneState encryption = StateOf(state.encryption);
  const PaneState decryption = StateOf(state.decryption);
  RefreshPane(window, state.encryption);
  RefreshPane(window, state.decryption);
  SettleButtons(window, state.decryption, decryption);
  SettleButtons(window, state.encryption, encryption);
}

// ---- the other commands -------------------------------------------------------------

void CloseGuard(HWND window, const MainWindowState& state) {
  if (StateOf(state.encryption) == PaneState::Idle && StateOf(state.decryption) == PaneState::Idle) {
    EndDialog(window, 0);
    return;
  }
  MessageBoxA(window,
              "Das Programm ist noch aktiv!\n\n"
              "Brechen Sie den Vorgang ab, oder warten Sie bis er beendet ist.",
              "Aktiver Vorgang", MB_OK | MB_ICONWARNING);
}

void ShowAbout(HWND window) {
  char text[512];
  std::snprintf(text, sizeof(text),
                "Über Kryvon:\n\nProgramm zum Ver- und Entschlüsseln von Dateien\n\n"
                "Version %d.%d.%d.%d\n\n"
                "Warnung: Die Verschlüsselung ist ein einfaches XOR mit dem Key und bietet keinen "
                "starken Schutz. Verwenden Sie Kryvon nicht für Daten, die wirklich geheim bleiben "
                "müssen.",
                KRYVON_VERSION_MAJOR, KRYVON_VERSION_MINOR, KRYVON_VERSION_RELEASE, KRYVON_VERSION_BUILD);
  MessageBoxA(window, text, "Über Kryvon", MB_OK | MB_ICONINFORMATION);
}

// "Öffnen...": the chosen archive into field 1018; a cancelled (or failed)
// dialog empties the field, and so does a chosen path that cannot be a
// program path, with a message.
void OpenArchive(HWND window) {
  char file[kPathFieldSize] = "";
  const FileDialogSetup setup = {window, "Kryvon Archive (*.kvn)\0*.kvn\0Alle Dateien\0*.*\0", nullptr,
                                 OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY};
  const AskedPath asked = AskPath(FileDialog::Open, setup, file);
  SetDlgItemTextA(window, IDC_ARCHIVE_PATH, file);
  if (asked == AskedPath::NotInCodePage || asked == AskedPath::TooLong) {
    TellRefusedPath(window, "Die Archivdatei", asked);
  }
}

// Pause sets its button's text from what the press did.
void PausePane(HWND window, const Pane& pane) {
  const PauseChange change = TogglePause(*pane.job);
  if (change == PauseChange::None) return;
  SetDlgItemTextA(window, pane.pause, change == PauseChange::Paused ? "Forts." : "Pause");
}

void Command(HWND window, const MainWindowState& state, int id) {
  switch (id) {
    case IDC_QUIT: CloseGuard(window, state); break;
    case IDC_ABOUT: ShowAbout(window); break;
    case IDC_ENC_START: StartPane(window, state.encryption, state.selection); break;
    case IDC_ENC_STOP: RequestStop(*state.encryption.job); break;
    case IDC_ENC_PAUSE: PausePane(window, state.encryption); break;
    case IDC_EDIT_LIST: ShowFileListEditor(window, state.selection); break;
    case IDC_DEC_START: StartPane(window, state.decryption, state.selection); break;
    case IDC_DEC_STOP: RequestStop(*state.decryption.job); break;
    case IDC_DEC_PAUSE: PausePane(window, state.decryption); break;
    case IDC_OPEN_ARCHIVE: OpenArchive(window); break;
    default: break;  // IDOK and IDCANCEL (Enter and Esc) among them
  }
}

void InitWindow(HWND window, MainWindowState& state) {
  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_MAIN));
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SetTimer(window, kTickTimer, kTickMs, nullptr);
  AcceptDrops(window);
  TakeCommandLine(window, IDC_ARCHIVE_PATH, state.selection, kReportCommandLine, &state.commandLineProblem);
}

INT_PTR CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrA(window, DWLP_USER, lParam);
    InitWindow(window, *reinterpret_cast<MainWindowState*>(lParam));
    return TRUE;
  }
  MainWindowState* state = StateOfWindow(window);
  if (state == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND: Command(window, *state, LOWORD(wParam)); return TRUE;
    case WM_TIMER:
      if (wParam == kTickTimer) Tick(window, *state);
      return TRUE;
    case WM_CLOSE: CloseGuard(window, *state); return TRUE;
    case WM_DROPFILES:
      DropOntoMainWindow(window, IDC_ARCHIVE_PATH, state->selection, reinterpret_cast<HDROP>(wParam),
                         StateOf(state->encryption) != PaneState::Idle);
      return TRUE;
    case kReportCommandLine: ReportCommandLine(window, &state->commandLineProblem); return TRUE;
    case WM_DESTROY: KillTimer(window, kTickTimer); return FALSE;
  }
  return FALSE;
}

}  // namespace

INT_PTR RunMainWindow(JobControl& encryption, JobControl& decryption, FileList& selection) {
  MainWindowState state = {{&encryption, IDC_ENC_START, IDC_ENC_STOP, IDC_ENC_PAUSE, IDC_ENC_STATUS, IDC_ENC_FILE_BAR,
                            IDC_ENC_TOTAL_BAR, IDC_EDIT_LIST, 0},
                           {&decryption, IDC_DEC_START, IDC_DEC_STOP, IDC_DEC_PAUSE, IDC_DEC_STATUS, IDC_DEC_FILE_BAR,
                            IDC_DEC_TOTAL_BAR, 0, IDC_ARCHIVE_PATH},
                           &selection,
                           {}};
  // A wide dialog: its fields keep the characters typed or pasted into them.
  return DialogBoxParamW(GetModuleHandleA(nullptr), MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainWindowProc,
                         reinterpret_cast<LPARAM>(&state));
}
