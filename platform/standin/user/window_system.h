// Stand-in, internal: the window system's state shared by its source files.
//
// Every window is a Window record in one table, reached from its handle
// under the one lock of the window system (WindowLock). A handle is a serial
// number that is never given out twice in a run, so a destroyed window's
// handle stays invalid (IsWindow false) even after new windows appear.
//
// Two sorts of window:
// - built-in controls (button, static, edit, list box, progress bar): their
//   messages are handled by stand-in code under the lock, on whichever thread
//   sends them, except BM_CLICK, which runs on the control's own thread;
// - dialog windows ("#32770": dialogs, message boxes, file dialogs, the
//   folder browser): they have a procedure (the program's or the stand-in's)
//   that runs on the window's thread, never under the lock.
//
// Each thread that owns windows has a queue (message_queue.cpp): posted
// messages, input from the desktop, messages sent from other threads, timers.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "standin/kernel/program_time.h"
#include "standin/user/window_records.h"
#include "standin/win32.h"

namespace standin {
namespace windows {

using ::standin::ScaledDuration;
using ::standin::WindowKind;

typedef std::unique_lock<std::mutex> Guard;
std::mutex& WindowLock();
// Notified on every change that the desktop may wait for.
std::condition_variable& WindowsChanged();

enum class ControlType { None, Button, Static, Edit, ListBox, Progress };

struct ListItem {
  std::string text;
  LPARAM data = 0;
};

struct MessageBoxData {
  std::string text;
  std::string caption;
  UINT type = 0;
  std::vector<int> buttons;
};

struct FileDialogData {
  FileDialogParameters parameters;
  // The caller's, one of the two; touched on the dialog's thread only.
  OPENFILENAMEA* ofn = nullptr;
  OPENFILENAMEW* wideOfn = nullptr;
  bool finished = false;
  BOOL result = FALSE;
  DWORD error = 0;
  std::wstring chosenFolder;  // the folder of the chosen file(s), once chosen
};

struct FolderBrowserData {
  FolderBrowserParameters parameters;
  // The caller's, one of the two; touched on the dialog's thread only.
  BROWSEINFOA* info = nullptr;
  BROWSEINFOW* wideInfo = nullptr;
  bool finished = false;
  PIDLIST_ABSOLUTE result = nullptr;
};

// An edit control's memory as a real one keeps it (controls.cpp): the text
// in a block of its own, written in place while it fits; the deleted text
// of the last change that can be undone, in a block of its own.
struct EditMemory {
  std::u16string block;  // its whole capacity: the text, its zero, and what lay there before
  std::u16string undoBlock;
  bool canUndo = false;
  size_t undoStart = 0;     // where the change was made
  size_t undoInserted = 0;  // how many characters it inserted there
  size_t undoDeleted = 0;   // how many it deleted: the start of undoBlock
  std::vector<std::u16string> released;  // blocks given up when one grew, unwiped
};

struct Window {
  HWND handle = nullptr;
  WindowKind kind = WindowKind::Any;
  ControlType control = ControlType::None;
  std::string className;
  std::string text;
  DWORD style = 0;  // WS_DISABLED and WS_VISIBLE are the enabled and visible state
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::vector<HWND> children;  // creation (template) order
  DWORD threadId = 0;
  LONG_PTR userData = 0;
  RECT windowRect = {0, 0, 0, 0};  // screen coordinates
  RECT clientRect = {0, 0, 0, 0};  // screen coordinates
  HICON icons[2] = {nullptr, nullptr};
  int repaints = 0;
  // A built-in control's procedure set with GWLP_WNDPROC (subclass.cpp);
  // null: the control's own handling alone.
  WNDPROC subclass = nullptr;

  // dialog windows
  DLGPROC dialogProc = nullptr;
  LONG_PTR msgResult = 0;
  LONG_PTR dialogUser = 0;
  int templateId = 0;
  HWND focus = nullptr;  // the control with the keyboard focus in this top-level window
  int defaultId = 0;     // set by DM_SETDEFID; 0: the BS_DEFPUSHBUTTON control
  bool ended = false;
  INT_PTR result = 0;
  int baseUnitX = 6, baseUnitY = 13;
  std::shared_ptr<MessageBoxData> messageBox;
  std::shared_ptr<FileDialogData> fileDialog;
  std::shared_ptr<FolderBrowserData> folderBrowser;

  // edit
  size_t limit = 32767;
  size_t selectionStart = 0, selectionEnd = 0;  // characters; start <= end
  EditMemory memory;
  // list box
  std::vector<ListItem> items;
  int selection = -1;
  // progress bar
  int low = 0, high = 100, position = 0, step = 10;
};

// ---- the window table (window_system.cpp), all under the lock -----------------
Window* FindLocked(HWND handle);
Window* CreateWindowLocked(WindowKind kind, const std::string& className, const std::string& text, DWORD style,
                           DWORD exStyle, LONG_PTR id, HWND parent, HWND owner);
// Removes the window and its children from the table; timers and pending
// sends to them end. No procedure is called.
void RemoveWindowLocked(HWND handle);
std::vector<HWND> AllWindowsLocked();           // creation order
HWND TopLevelOfLocked(HWND handle);             // the window itself for a top-level window
bool EnabledChainLocked(const Window& window);  // the window and all its parents enabled
bool VisibleChainLocked(const Window& window);
bool IsDialogLikeLocked(const Window& window);
void SetFocusLocked(Window& topLevel, HWND control);
// Sets WS_DISABLED; a window that loses its enabled state loses the focus.
bool SetEnabledLocked(Window& window, bool enable);
HWND GetFocusOfTopLocked(const Window& control);
Window* ChildByIdLocked(const Window& dialog, int id);
// Copies at most maxCount-1 characters and a zero; returns the number copied.
int CopyTextOut(const std::string& text, char* buffer, int maxCount);

// ---- controls (controls.cpp, list_box.cpp) --------------------------------------
ControlType ControlTypeOfClass(const std::string& className);  // without regard to case
// The class name as it is registered ("Button", "msctls_progress32"), which
// GetClassNameA reports whatever case the creator wrote.
const char* RegisteredClassName(ControlType type);
struct FollowUp {
  HWND target;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
typedef std::vector<FollowUp> FollowUps;
// Handles a message to a built-in control under the lock; messages that the
// control sends on (notifications) are returned in followUps, to be sent
// after the lock is released.
LRESULT ControlMessageLocked(Window& control, UINT message, WPARAM wParam, LPARAM lParam, FollowUps* followUps);
void SetFailingListBoxAddsLocked(int count);
LRESULT ListBoxMessageLocked(Window& list, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ProgressMessageLocked(Window& bar, UINT message, WPARAM wParam, LPARAM lParam);
// Replaces the edit's whole text as WM_SETTEXT does (nothing to undo after).
void SetEditTextLocked(Window& edit, const std::string& text);
// Keeps what the edit's memory holds now, for EditMemoryOf once it is gone.
void KeepEditMemoryLocked(const Window& edit);
void ForgetEditMemories();
// The memory of the edit control `edit`, or of the edit it was once (kept
// when it was destroyed); nullptr for any other handle.
const EditMemory* EditMemoryOfLocked(HWND edit);
// Text handling common to all windows (WM_SETTEXT, WM_GETTEXT, ...); returns
// false for other messages.
bool DefaultWindowMessageLocked(Window& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
void SendFollowUps(const FollowUps& followUps);
// The procedure that a control's GWLP_WNDPROC gives before it is subclassed:
// the control's own handling (subclass.cpp).
LRESULT CALLBACK BuiltInControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// Input that the desktop delivers to a window's thread, as a private message.
enum InputMessage : UINT {
  kInputClick = 0x03A0,   // to a button
  kInputType = 0x03A1,    // to an edit; lParam: std::string* (owned by the message)
  kInputSelect = 0x03A2,  // to a list box; wParam: index
  kInputAnswer = 0x03A3,  // to a common dialog; lParam: DialogAnswer* (owned)
};
bool IsInputMessage(UINT message);
// Handles a control's input message on its thread.
void ControlInput(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// Desktop input's course: decided when its thread takes it (delivered or
// ignored), settled when the thread has dealt with it: back in a message
// loop (a nested modal loop counts), its dialog ended, its window gone.
struct InputTicket {
  bool decided = false;
  bool delivered = false;
  bool settled = false;
  bool abandoned = false;  // the desktop stopped waiting: drop the input
  std::string refusal;     // why a common dialog refused an answer
};

struct DialogAnswer {
  enum Kind { Cancel, Path, Names, FolderWithoutPath } kind = Cancel;
  std::wstring path;  // Path: the file or folder; Names: the folder
  std::vector<std::wstring> names;
  std::shared_ptr<InputTicket> ticket;  // decided by the dialog after handling
};

// What GetKeyState reports for VK_CONTROL (subclass.cpp).
}  // namespace windows
void HoldControlKey(bool down);
namespace windows {

// ---- queues (message_queue.cpp) ------------------------------------------------------
// Queues input for `target` on its thread; the ticket is decided when the
// thread takes it (delivered unless the window or a parent is disabled or
// hidden then), or by the dialog that handles it.
bool PostInputLocked(HWND target, UINT message, WPARAM wParam, LPARAM lParam,
                     const std::shared_ptr<InputTicket>& ticket);
void PostToWindowLocked(Window& window, UINT message, WPARAM wParam, LPARAM lParam);
void WakeThreadLocked(DWORD threadId);
void ForgetWindowInQueuesLocked(HWND handle);
void DecideLocked(InputTicket& ticket, bool delivered);
// Settles the input that the thread has taken and not yet dealt with.
void SettleThreadInputLocked(DWORD threadId);
void EnsureCurrentThreadQueueLocked();
// Destroys the calling thread's windows and its queue (also done when a
// thread ends), without calling procedures.
void CleanUpCurrentThread();
// PeekMessageA's look into the calling thread's queue: whether a message (or
// the quit request) was there, taken off it when `remove`.
bool PeekHere(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove);
// A send to a window of the calling thread (or a built-in control).
LRESULT SendHere(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers an input message taken from the queue (DispatchMessageA).
void DeliverInput(HWND target, UINT message, WPARAM wParam, LPARAM lParam);
// The common dialogs' handling of an answer; they take ownership of it.
void FileDialogAnswer(HWND dialog, DialogAnswer* answer);
void FolderBrowserAnswer(HWND browser, DialogAnswer* answer);
// The common dialogs for both kinds of caller: of `ofn` and `wideOfn`
// (`info` and `wideInfo`) one is given, the other null.
BOOL RunFileDialog(LPOPENFILENAMEA ofn, LPOPENFILENAMEW wideOfn, bool save);
PIDLIST_ABSOLUTE BrowseForFolder(LPBROWSEINFOA info, LPBROWSEINFOW wideInfo);
// The file-system path of an item list, whole; false for any other item.
bool PathOfItemList(PCIDLIST_ABSOLUTE idList, std::wstring* path);

// ---- dialog windows (dialogs.cpp) ------------------------------------------------------
// Calls the window's procedure on this thread (the lock not held), with the
// platform's default dialog handling when it returns FALSE.
LRESULT CallDialogWindow(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Places a top-level dialog window of client size cx, cy (pixels) at x, y
// relative to the owner's client origin, or centred.
void PlaceTopLevelLocked(Window& window, int x, int y, int cx, int cy, bool centre);
void PlaceChildLocked(Window& child, const Window& parent, int x, int y, int cx, int cy);
// The screen position of a window's client origin; the screen's for nullptr.
POINT ClientOriginOfLocked(HWND handle);
// Disables `owner` for a modal window; returns whether it was enabled then.
bool DisableOwnerForModal(HWND owner);
// Runs the modal loop of `dialog` on this thread until EndDialog.
void RunModalLoop(HWND dialog);
// Shows the dialog, runs its loop, re-enables the owner (if it was enabled)
// and destroys it; returns the EndDialog result.
INT_PTR RunModal(HWND dialog, HWND owner, bool ownerWasEnabled);

}  // namespace windows

// Clears the shell allocator's counts (folder_browser.cpp).
void ResetShellAllocatorCounts();

}  // namespace standin
