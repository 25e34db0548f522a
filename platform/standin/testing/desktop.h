// Stand-in: the desktop, through which a test acts as the user.
//
// The program runs on threads of its own (RunProgram, RunOnThread); the test
// thread finds its windows (WaitForWindow), reads what they show and acts on
// them as a user would. Acting never calls a procedure from the test thread:
// input is queued on the window's thread, and that thread decides when it
// takes it whether it reaches the window (a disabled window, or a control of a
// disabled dialog, ignores it, as it ignores a real click).
//
// Acting returns once the window's thread has dealt with the input: it is
// back in a message loop (also a modal loop that the input opened), or the
// input ended its dialog. Input that the window ignored returns false.
//
// Every call that fails (a wait that times out, a window that is not there or
// of the wrong sort, a thread that does not take its input) reports through
// the failure handler, with a description of everything on screen; tests
// install a handler that fails the running test.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "standin/testing/time_scale.h"
#include "standin/user/window_records.h"
#include "standin/win32.h"

namespace standin {

// ---- failures -------------------------------------------------------------------
typedef void (*DesktopFailureHandler)(const std::string& message);
// The default handler writes to standard error.
void SetDesktopFailureHandler(DesktopFailureHandler handler);

// Real milliseconds (not scaled by the time scale) for the desktop's waits.
constexpr int kDefaultWaitMs = 10000;

// ---- threads of the program --------------------------------------------------------
struct ThreadRunState;
struct ThreadRun {
  std::shared_ptr<ThreadRunState> state;
};
// Runs `body` on a new thread; its result is the thread's result.
ThreadRun RunOnThread(std::function<INT_PTR()> body, const std::string& name = "thread");
// Runs WinMain(GetModuleHandleA(NULL), NULL, "", SW_SHOWNORMAL) on a new
// thread, the program's main thread.
ThreadRun RunProgram();
// Waits for the thread's end; false (and a failure) after timeoutMs.
bool JoinThread(const ThreadRun& run, int timeoutMs = kDefaultWaitMs, INT_PTR* result = nullptr);
bool ThreadFinished(const ThreadRun& run);
// The thread's GetCurrentThreadId(), known once it has started.
DWORD ThreadIdOf(const ThreadRun& run);

// ---- finding windows --------------------------------------------------------------
const char* WindowKindName(WindowKind kind);

struct WindowMatch {
  WindowKind kind = WindowKind::Any;  // Any: every top-level window
  int dialogId = 0;                   // template id; 0: any
  std::string caption;                // Windows-1252; empty: any
  std::string className;              // empty: any
  DWORD threadId = 0;                 // 0: any
  HWND owner = nullptr;               // nullptr: any
  bool includeHidden = false;
};
WindowMatch DialogWithId(int dialogId);
WindowMatch WindowWithCaption(const std::string& caption);
WindowMatch WindowOfKind(WindowKind kind);

// The newest top-level window that matches, or nullptr (no failure).
HWND FindWindowMatching(const WindowMatch& match);
std::vector<HWND> WindowsMatching(const WindowMatch& match);  // newest first
// Waits for the newest matching window; nullptr and a failure on timeout.
HWND WaitForWindow(const WindowMatch& match, int timeoutMs = kDefaultWaitMs);
// Waits until the window is destroyed.
bool WaitForWindowGone(HWND window, int timeoutMs = kDefaultWaitMs);
// Polls `predicate` (on the test thread) until it holds; a failure naming
// `what` on timeout.
bool WaitUntil(const std::function<bool()>& predicate, const std::string& what, int timeoutMs = kDefaultWaitMs);
// Everything on screen: each top-level window with its controls.
std::string DescribeScreen();

// ---- reading ------------------------------------------------------------------------
struct WindowInfo {
  HWND handle = nullptr;
  WindowKind kind = WindowKind::Any;
  std::string className;
  std::string text;
  int id = 0;
  int templateId = 0;
  DWORD threadId = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool enabled = false;  // the window's own state
  bool visible = false;
  HWND owner = nullptr;
  HWND parent = nullptr;
};
bool ReadWindow(HWND window, WindowInfo* info);
// A control of a dialog; nullptr and a failure when there is none.
HWND Control(HWND dialog, int id);
std::string TextOf(HWND window);  // the full text, also of password fields
bool IsEnabledNow(HWND window);   // the window and every parent enabled
HWND FocusOf(HWND topLevel);      // the control with the focus in that window
int EditLimitOf(HWND edit);
// What an edit control's memory holds, as a real edit control keeps it: its
// text block (the text, its zero, and whatever earlier texts left after it),
// its undo text's block, and the blocks it gave up when its text grew, each
// in UTF-16 (little-endian bytes). Of an edit that is gone: what it held
// when it was destroyed, its blocks freed unwiped as a real one frees them.
// False for a window that is and was no edit control.
struct EditMemoryBytes {
  std::string block;
  std::string undoBlock;
  std::vector<std::string> released;
};
bool EditMemoryOf(HWND edit, EditMemoryBytes* memory);

struct ListBoxItem {
  std::string text;
  LPARAM data = 0;
};
std::vector<ListBoxItem> ListItemsOf(HWND list);
int ListSelectionOf(HWND list);  // -1: none

struct ProgressState {
  int low = 0;
  int high = 0;
  int position = 0;
};
ProgressState ProgressOf(HWND bar);

HICON IconOf(HWND window, int type);  // ICON_SMALL or ICON_BIG, as WM_SETICON stored it
int RepaintCount(HWND window);        // UpdateWindow calls

struct MessageBoxContents {
  std::string text;
  std::string caption;
  UINT type = 0;             // as passed to MessageBoxA
  UINT icon = 0;             // type & MB_ICONMASK
  std::vector<int> buttons;  // ids, left to right
  HWND owner = nullptr;
};
bool ReadMessageBox(HWND box, MessageBoxContents* contents);

bool ReadFileDialog(HWND dialog, FileDialogParameters* parameters);

bool ReadFolderBrowser(HWND browser, FolderBrowserParameters* parameters);

// ---- acting ----------------------------------------------------------------------------
// Each returns whether the input reached the window (decided on its thread).
bool Click(HWND button);
// Replaces the field's text as a user who selects all and types; characters
// beyond the field's limit are dropped.
bool Type(HWND edit, const std::string& text);
bool PressEnter(HWND window);  // to the focus of that window, else the window
bool PressEsc(HWND window);
bool PressTab(HWND window);
bool PressAltF4(HWND window);
// A key pressed in this control (WM_KEYDOWN to it, through its dialog's
// keyboard handling), with Ctrl held while it is handled when withControl.
bool PressKeyIn(HWND control, UINT virtualKey, bool withControl = false);
bool CloseBox(HWND window);  // the title bar's close button: WM_SYSCOMMAND SC_CLOSE
bool SelectListItem(HWND list, int index);

// Answers wait until the window has closed. A refused answer (the dialog
// stays open) returns false with the reason in `refusal` when given, and
// reports no failure.
bool AnswerMessageBox(HWND box, int buttonId);
// Paths and names are Windows-1252, or wide for those beyond it.
bool AnswerFileDialog(HWND dialog, const std::string& path, std::string* refusal = nullptr);
bool AnswerFileDialog(HWND dialog, const std::wstring& path, std::string* refusal = nullptr);
bool AnswerFileDialogMulti(HWND dialog, const std::string& folder, const std::vector<std::string>& names,
                           std::string* refusal = nullptr);
bool AnswerFileDialogMulti(HWND dialog, const std::wstring& folder, const std::vector<std::wstring>& names,
                           std::string* refusal = nullptr);
bool CancelFileDialog(HWND dialog);
bool AnswerFolderBrowser(HWND browser, const std::string& path, std::string* refusal = nullptr);
bool AnswerFolderBrowser(HWND browser, const std::wstring& path, std::string* refusal = nullptr);
bool AnswerFolderBrowserWithoutPath(HWND browser);
bool CancelFolderBrowser(HWND browser);

// ---- knobs and checks ----------------------------------------------------------------------
// The next `count` LB_ADDSTRING or LB_INSERTSTRING, to any list box, fail
// with LB_ERRSPACE, as when memory is exhausted.
void FailNextListBoxAdds(int count);
// The next `count` DialogBoxParamA or DialogBoxParamW calls for a numbered
// template fail with -1 before any window exists, as when Windows
// cannot create the dialog (no memory or window handles left).
void FailNextDialogBoxes(int count);
// Open dialogs from now on answer a multi-selection that does not fit
// nMaxFile as Wine 8 does: TRUE, the buffer filled to its last character
// with the start of the result and without the empty text that closes it,
// no FNERR_BUFFERTOOSMALL. (Wine goes on to write the rest of the result
// past the buffer; the stand-in writes nothing beyond nMaxFile.) Off: the
// failure, as Windows reports it.
void OverfillFileDialogBuffers(bool on);
// Item lists from SHBrowseForFolderA that were not freed yet, and frees of
// blocks that the shell allocator never gave out.
int UnfreedPidlCount();
int ForeignFreeCount();
// References to the shell allocator handed out by SHGetMalloc, not yet released.
int ShellAllocatorReferences();

// What is left over: windows, threads started here that still run, item
// lists not freed. Empty when clean.
std::string DesktopLeftovers();
// Clears the knobs and the allocator's counts, for the next test.
void ResetDesktop();

}  // namespace standin
