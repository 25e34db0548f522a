// The end-to-end driver: a Win32 program of ours that starts the real
// kryvon.exe beside it (in the same Wine prefix and on the same display)
// and acts on it from outside as a user would: it finds the program's
// windows and those of its worker threads, clicks, types, reads texts and
// progress bars, answers message boxes and the common dialogs, and drives
// the folder browser.
//
// Every step waits with a timeout. A step that cannot be done ends the run
// through Fail: it prints what was expected and what was seen, every window
// on screen with its controls, keeps a screenshot, ends kryvon.exe and
// exits with code 1. Scenarios are therefore straight lines of steps.
//
// Texts are Windows-1252 bytes here, as the program's are (the driver is
// built with the same -fexec-charset); the log prints them as UTF-8.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- the run: report.cpp ------------------------------------------------------------

struct RunSettings {
  std::string exe;       // kryvon.exe, as a Windows path
  std::string scratch;   // a fresh folder of this run, as a Windows path, ending in '\'
  std::string shots;     // where screenshots go ('\' at the end), or empty for none
  std::string scenario;  // the scenario's name, the prefix of its screenshot names
};
extern RunSettings settings;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Fails the run, from a thread of its own, when it takes longer than this.
void StartWatchdog(DWORD limitMs);
// A text quoted for the log, with line breaks, quotes and control bytes
// escaped.
std::string Shown(const std::string& text);
double Seconds();  // since the driver started

// ---- the program: program.cpp -----------------------------------------------------------

// Starts kryvon.exe with the scratch folder as its working folder and waits
// for its main window. Returns the main window.
HWND StartProgram();
// The same with these arguments after the program's quoted name (Windows-1252).
HWND StartProgramWith(const std::string& arguments);
// Only starts the program (the exe of the run, whatever it is), without
// waiting for a window.
void LaunchProgram(const std::string& arguments);
bool ProgramRunning();
DWORD ProgramId();
HANDLE ProgramProcess();
// Waits for the program to end; fails unless it ends with `exitCode`.
void ExpectProgramExit(DWORD exitCode, DWORD timeoutMs);
// Ends a program that is still running (on the way out of a failed run).
void KillProgram();

// ---- windows: windows.cpp ---------------------------------------------------------------------

std::string ClassOf(HWND window);
std::string TextOf(HWND window);  // WM_GETTEXT, with a timeout
int IdOf(HWND window);
// The visible top-level windows of the program (all its threads).
std::vector<HWND> ProgramWindows();
// A visible dialog (class #32770) of the program with this caption (any
// caption when null) that has every one of the controls `ids` and none of
// `absentIds`.
HWND FindDialog(const char* caption, const std::vector<int>& ids, const std::vector<int>& absentIds = {});
HWND Control(HWND dialog, int id);  // fails when the dialog has no such control
std::vector<HWND> Descendants(HWND parent);
// The first descendant of `parent` of class `className` (any id when id < 0).
HWND FindDescendant(HWND parent, const char* className, int id);
// Every window on screen with its controls, for a failure report.
std::string DescribeScreen();

// ---- waiting: waiting.cpp --------------------------------------------------------------------

constexpr DWORD kStepTimeoutMs = 15000;
constexpr DWORD kJobTimeoutMs = 90000;

// Polls `ready` until it returns true; fails after `timeoutMs`, saying that
// it waited for `what` and, from `seen` if given, what it saw instead. Also
// fails at once when the program ends meanwhile.
void WaitUntil(const std::string& what, DWORD timeoutMs, const std::function<bool()>& ready,
               const std::function<std::string()>& seen = nullptr);
HWND WaitForDialog(const char* what, const char* caption, const std::vector<int>& ids, DWORD timeoutMs = kStepTimeoutMs,
                   const std::vector<int>& absentIds = {});
void WaitClosed(HWND window, const char* what, DWORD timeoutMs = kStepTimeoutMs);
void Pause(DWORD ms);
// The dialog's owner when it runs on the dialog's own thread, else null.
HWND SameThreadOwner(HWND dialog);
// Returns once the window's thread has finished what it is doing (a message
// sent to it is handled only when the handler that runs now has returned):
// after a dialog closes, its owner goes on in the same handler, for example
// to write the file that was chosen.
void WaitForHandler(HWND window);

// ---- acting: acting.cpp ------------------------------------------------------------------

// A click whose handler returns at once (sent, waits for the handler).
void Click(HWND dialog, int id);
// A click whose handler opens a modal window (posted; does not wait).
void ClickPosted(HWND dialog, int id);
void SetText(HWND control, const std::string& text);
// Types `text` key by key (WM_CHAR), as the keyboard would, so that field
// limits apply.
void Type(HWND control, const std::string& text);
// The same for texts with characters beyond Windows-1252, in their wide
// form; TypeWide posts them as the keyboard's characters come.
void SetWideText(HWND control, const std::wstring& text);
void TypeWide(HWND control, const std::wstring& text);
// A text of the driver (Windows-1252) in its wide form.
std::wstring Wide(const std::string& text);
// A key press (down and up) posted to the control, handled by the dialog's
// keyboard handling as a real one would be.
void PressKey(HWND control, UINT virtualKey);
// Ctrl held while the key goes to the control (sent; handled on return).
void PressKeyWithControl(HWND control, UINT virtualKey);
bool Enabled(HWND dialog, int id);
std::string ControlText(HWND dialog, int id);
void ExpectText(HWND dialog, int id, const std::string& expected);
void ExpectEnabled(HWND dialog, int id, bool enabled);
// Each text is shown by some control of the dialog (labels without an id).
void ExpectLabels(HWND dialog, const std::vector<std::string>& texts);
// The control that has the keyboard focus in the dialog's thread.
HWND FocusOf(HWND dialog);

struct BarState {
  int low;
  int high;
  int pos;
};
BarState ReadBar(HWND dialog, int id);

std::vector<std::string> ListItems(HWND dialog, int id);
void SelectListItem(HWND dialog, int id, int index);
int ListSelection(HWND dialog, int id);  // LB_GETCURSEL

// ---- message boxes: message_boxes.cpp -------------------------------------------------------------

enum class BoxIcon { None, Information, Warning, Error, Question };

struct ExpectedBox {
  const char* caption;
  std::string text;
  BoxIcon icon;
  HWND owner;                // the window that must own the box
  bool textIsStart = false;  // the box's text must begin with `text`
};

// Waits for the program's message box with the caption, checks its text,
// icon and owner, keeps a screenshot named `shot`, presses `button` (IDOK,
// IDYES, IDNO) and waits until the box is gone.
void AnswerMessageBox(const ExpectedBox& expected, int button, const char* shot);
// The two halves of it: wait, check and keep the screenshot; press and wait.
HWND ExpectMessageBox(const ExpectedBox& expected, const char* shot);
void PressBoxButton(HWND box, int button);
// No message box of the program is open.
void ExpectNoMessageBox();

// ---- common dialogs and the folder browser: file_dialogs.cpp, folder_browser.cpp ---------------

// Waits for the program's save or open dialog and returns it.
HWND WaitForFileDialog(const char* what);
// Types a full path into the file name field and presses OK; waits until
// the dialog has closed.
void AnswerFileDialog(HWND dialog, const std::string& path);
// The open dialog with several files of one folder: the folder first, then
// the quoted names; waits until the dialog has closed.
void AnswerFileDialogWithFiles(HWND dialog, const std::string& folder, const std::vector<std::string>& names);
// The same with names beyond Windows-1252, typed in their wide form.
void AnswerFileDialogWithWideFiles(HWND dialog, const std::string& folder, const std::vector<std::wstring>& names);
void AnswerFileDialogWide(HWND dialog, const std::wstring& path);
void CancelDialog(HWND dialog, const char* what);

HWND WaitForFolderBrowser(const char* what);
// Selects `folder` (a full path) in the browser's tree, checks the
// selection, presses OK and waits until the browser has closed.
void AnswerFolderBrowser(HWND browser, const std::string& folder);

// ---- drops: drops.cpp ------------------------------------------------------------------

// Drops the files and folders (full paths) onto the window as Explorer
// does: WM_DROPFILES with an HDROP made in kryvon.exe's own process, which
// the program frees with DragFinish. Posted: returns before it is handled.
void DropFiles(HWND window, const std::vector<std::wstring>& paths);

// ---- layout: layout.cpp ------------------------------------------------------------------

// Fails when a label or button text of the dialog needs more room than its
// control has (measured with the dialogs' font), apart from known cases.
void ExpectNothingClipped(HWND dialog);

// ---- screenshots: screenshots.cpp ------------------------------------------------------------

// Keeps a picture of the window as it is on screen, as
// <shots><scenario>-<name>.bmp (the runner turns them into PNG files).
void Screenshot(HWND window, const char* name, bool waitUntilSteady = true);
// The pixels of a screen rectangle, 0x00RRGGBB, row by row from the top.
bool CaptureScreen(const RECT& rect, std::vector<uint32_t>* pixels);

// ---- files of the test: fixtures.cpp -----------------------------------------------------------

void MakeFolder(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The same for a name beyond Windows-1252 (CreateFileW).
void WriteWideFile(const std::wstring& path, const std::string& bytes);
// A file of `size` bytes whose content follows from `seed`.
// A file of `size` bytes whose content follows from `seed`; seed 0 makes a
// sparse file of zero bytes, quick to make however large.
void WriteSampleFile(const std::string& path, uint32_t size, uint32_t seed);
// The bytes that WriteSampleFile writes.
std::string SampleBytes(uint32_t size, uint32_t seed);

struct SampleFile {
  std::string path;  // relative, backslashes
  uint32_t size;
  uint32_t seed;
};
// Writes the files below `folder` (which ends in '\'), with the folders
// along their paths.
void WriteSampleTree(const std::string& folder, const std::vector<SampleFile>& files);
// Fails unless `folder` holds exactly these files, with their bytes, and the
// folders along their paths.
void ExpectSampleTree(const std::string& folder, const std::vector<SampleFile>& files);
bool ReadFileBytes(const std::string& path, std::string* bytes);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
int64_t FileSize(const std::string& path);  // -1 when there is no such file

struct TreeItem {
  std::string relativePath;  // backslashes; a folder's ends in '\'
  int64_t size;              // -1 for a folder
};
// Everything below `folder` (which ends in '\'), sorted by path.
std::vector<TreeItem> ListTree(const std::string& folder);
// Fails unless `folder` holds nothing.
void ExpectEmptyFolder(const std::string& folder);

// ---- pipes that hold a job where a scenario needs it: fixtures.cpp ------------------------
//
// A job is held by a FIFO made on the Unix side, never by a file's size:
// however fast the machine and the program, a job that reads the FIFO waits
// until the driver feeds it, and one that writes into it waits while the
// driver does not drain it. Measured under this Wine: the folder walk
// (FindFirstFileA) lists a FIFO as a file of 0 bytes, GetFileAttributesA
// fails on it (so it goes into a selection inside a folder); opening it
// never waits; a read waits for data while a writer has it open, and
// gives 0 bytes (an empty file) when none has; a write waits while the pipe
// holds 64 KiB that nobody has read.
void MakePipe(const std::string& path);
// The writing end, opened before the job opens the FIFO: the job's first
// read then waits until FeedPipe (or ClosePipe, which makes it an empty file).
HANDLE OpenPipeToFeed(const std::string& path);
// One write of `bytes` (at most 4096, which a read gets whole), then closed:
// the job reads a file of exactly these bytes.
void FeedPipe(HANDLE* pipe, const std::string& bytes);
void ClosePipe(HANDLE* pipe);
// The reading end of a FIFO that the program writes a file of `size`
// bytes into (an output file that the job replaces), drained by a thread
// of the driver no further than AllowDrain lets it, and compared with the
// sample bytes of `seed`.
struct PipeDrain;
PipeDrain* StartDrain(const std::string& path, uint32_t size, uint32_t seed);
void AllowDrain(PipeDrain* drain, int64_t total);  // in all, from the start
int64_t Drained(const PipeDrain* drain);
// Drains the rest, waits until the writer has closed the FIFO, and fails
// unless exactly the sample bytes came.
void FinishDrain(PipeDrain* drain);
