// Stand-in: the built-in controls (button, static, edit, progress bar; the
// list box is in list_box.cpp) and the text and icon handling that every
// window shares.
#include <strings.h>

#include <algorithm>

#include "window_system.h"

namespace standin {
namespace windows {

namespace {

// Sent for typed input alone; WM_SETTEXT and EM_REPLACESEL change the text here without telling
// the parent.
const WORD kEditChanged = EN_CHANGE;

// The type bits hold a number, not separate flags, so they are masked out and compared whole.
bool IsPushButton(const Window& button) {
  DWORD type = button.style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The message is queued and not sent, because the caller holds the window lock and the parent's
// procedure may run any code. SendFollowUps delivers it later. The low word carries the control's
// id, the high word the notification code; a control without a parent queues nothing.
void NotifyParentLocked(const Window& control, WORD code, FollowUps* followUps) {
  if (!control.parent) return;
  followUps->push_back({control.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), code),
                        reinterpret_cast<LPARAM>(control.handle)});
}

// The focus is stored in the top-level window, so that window is looked up first; if it is gone,
// nothing happens.
void FocusLocked(Window& control) {
  if (Window* top = FindLocked(TopLevelOfLocked(control.handle))) SetFocusLocked(*top, control.handle);
}

// A click as the button itself handles it: it takes the focus and tells its
// parent. A group box is not clickable.
void ClickLocked(Window& button, FollowUps* followUps) {
  if ((button.style & BS_TYPEMASK) == BS_GROUPBOX) return;
  // The other button types that reach this point notify the parent but leave the focus where it
  // was. The focus moves before the notification is delivered, so the parent's handler already
  // finds it on the button.
  if (IsPushButton(button)) FocusLocked(button);
  NotifyParentLocked(button, BN_CLICKED, followUps);
}

LRESULT ButtonMessageLocked(Window& button, UINT message, WPARAM wParam, FollowUps* followUps) {
  switch (message) {
    case BM_CLICK:
      // A disabled button takes no click, not even a simulated one.
      if (!(button.style & WS_DISABLED)) ClickLocked(button, followUps);
      return 0;
    case BM_SETSTYLE:
      // Replaces the low 16 bits, where the button type lives, and keeps the WS_ bits above:
      // 0x50010000 with wParam 1 becomes 0x50010001.
      button.style = (button.style & ~static_cast<DWORD>(0xFFFF)) | (static_cast<DWORD>(wParam) & 0xFFFF);
      return 0;
    case BM_GETSTATE: return (GetFocusOfTopLocked(button) == button.handle) ? 0x0008 : 0;  // BST_FOCUS
  }
  return 0;
}

LRESULT EditMessageLocked(Window& edit, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case EM_LIMITTEXT:
      // Zero asks for the largest limit, which depends on whether the edit has several lines.
      if (wParam != 0) {
        edit.limit = static_cast<size_t>(wParam);
      } else {
        edit.limit = (edit.style & ES_MULTILINE) ? 0xFFFFFFFFu : 0x7FFFFFFEu;
      }
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(edit.limit);
    case EM_GETPASSWORDCHAR: return (edit.style & ES_PASSWORD) ? '*' : 0;
    case EM_REPLACESEL:
      // No selection is kept: the text goes to the end, as after typing.
      if (lParam) edit.text += reinterpret_cast<const char*>(lParam);
      // Wakes the waits in the desktop code, which sleep on this condition until a window changes.
      WindowsChanged().notify_all();
      return 0;
    case EM_GETSEL: return 0;
    case EM_SETSEL: return 0;
  }
  return 0;
}

}  // namespace

// Null both when the top-level window is gone and when none of its controls has the focus.
HWND GetFocusOfTopLocked(const Window& control) {
  Window* top = FindLocked(TopLevelOfLocked(control.handle));
  return top ? top->focus : nullptr;
}

// The comparison ignores case, as Windows does for class names. A class that is not built in gives
// None.
ControlType ControlTypeOfClass(const std::string& className) {
  const char* name = className.c_str();
  if (strcasecmp(name, "Button") == 0) return ControlType::Button;
  if (strcasecmp(name, "Static") == 0) return ControlType::Static;
  if (strcasecmp(name, "Edit") == 0) return ControlType::Edit;
  if (strcasecmp(name, "ListBox") == 0) return ControlType::ListBox;
  if (strcasecmp(name, PROGRESS_CLASSA) == 0) return ControlType::Progress;
  return ControlType::None;
}

// The reverse of ControlTypeOfClass, in the canonical spelling; None gives an empty string.
const char* RegisteredClassName(ControlType type) {
  switch (type) {
    case ControlType::Button: return "Button";
    case ControlType::Static: return "Static";
    case ControlType::Edit: return "Edit";
    case ControlType::ListBox: return "ListBox";
    case ControlType::Progress: return PROGRESS_CLASSA;
    case ControlType::None: break;
  }
  return "";
}

// True means that the message was handled and `*result` is set. On false `*result` is untouched
// and the caller goes on with its own handling.
bool DefaultWindowMessageLocked(Window& window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_SETTEXT:
      window.text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      WindowsChanged().notify_all();
      *result = TRUE;
      return true;
    case WM_GETTEXT:
      *result = CopyTextOut(window.text, reinterpret_cast<char*>(lParam), static_cast<int>(wParam));
      return true;
    case WM_GETTEXTLENGTH: *result = static_cast<LRESULT>(window.text.size()); return true;
    case WM_SETICON:
      // wParam is unsigned, so this one comparison keeps the array index within ICON_SMALL and
      // ICON_BIG.
      if (wParam > ICON_BIG) {
        *result = 0;
        return true;
      }
      *result = reinterpret_cast<LRESULT>(window.icons[wParam]);
      window.icons[wParam] = reinterpret_cast<HICON>(lParam);
      WindowsChanged().notify_all();
      return true;
    case WM_GETICON:
      if (wParam == ICON_BIG) {
        *result = reinterpret_cast<LRESULT>(window.icons[ICON_BIG]);
      } else {  // ICON_SMALL, ICON_SMALL2
        // A request for ICON_SMALL gets the small icon or null; the other values fall back to the
        // big icon when there is no small one.
        HICON small = window.icons[ICON_SMALL];
        *result = reinterpret_cast<LRESULT>(small || wParam == ICON_SMALL ? small : window.icons[ICON_BIG]);
      }
      return true;
  }
  return false;
}

// Text and icon messages come first, for each type of control, then Alt+F4, and only then the
// handling by type. The caller holds the lock and must send `followUps` once it has released it.
LRESULT ControlMessageLocked(Window& control, UINT message, WPARAM wParam, LPARAM lParam, FollowUps* followUps) {
  LRESULT result = 0;
  if (DefaultWindowMessageLocked(control, message, wParam, lParam, &result)) return result;
  if (message == WM_SYSKEYDOWN && wParam == VK_F4) {
    // Alt+F4 closes the top-level window, whichever control has the focus.
    followUps->push_back({TopLevelOfLocked(control.handle), WM_SYSCOMMAND, SC_CLOSE, 0});
    return 0;
  }
  switch (control.control) {
    case ControlType::Button: return ButtonMessageLocked(control, message, wParam, followUps);
    case ControlType::Edit: return EditMessageLocked(control, message, wParam, lParam);
    case ControlType::ListBox: return ListBoxMessageLocked(control, message, wParam, lParam);
    case ControlType::Progress: return ProgressMessageLocked(control, message, wParam, lParam);
    case ControlType::Static:
    case ControlType::None: break;
  }
  return 0;
}

LRESULT ProgressMessageLocked(Window& bar, UINT message, WPARAM wParam, LPARAM lParam) {
  // The upper limit is applied last, so it wins if the limits are reversed: with low 10 and high
  // 5, position 7 ends at 5.
  auto clamp = [&bar](int position) {
    if (position < bar.low) position = bar.low;
    if (position > bar.high) position = bar.high;
    return position;
  };
  // The previous range as PBM_SETRANGE gives it: the low words of both limits.
  LRESULT previousRange = MAKELRESULT(static_cast<WORD>(bar.low), static_cast<WORD>(bar.high));
  // Read before the switch changes it, since the position messages return the old value.
  int previous = bar.position;
  switch (message) {
    case PBM_SETRANGE:
      // Both limits are packed into lParam as unsigned 16-bit words; PBM_SETRANGE32 takes full
      // integers, negative ones included.
      bar.low = LOWORD(lParam);
      bar.high = HIWORD(lParam);
      bar.position = clamp(bar.position);
      break;
    case PBM_SETRANGE32:
      bar.low = static_cast<int>(wParam);
      bar.high = static_cast<int>(lParam);
      bar.position = clamp(bar.position);
      break;
    case PBM_GETRANGE:
      if (lParam) {
        reinterpret_cast<PBRANGE*>(lParam)->iLow = bar.low;
        reinterpret_cast<PBRANGE*>(lParam)->iHigh = bar.high;
      }
      // A nonzero wParam asks for the low limit, zero for the high one, whether or not a PBRANGE
      // was given.
      return wParam ? bar.low : bar.high;
    case PBM_SETPOS: bar.position = clamp(static_cast<int>(wParam)); break;
    case PBM_GETPOS: return bar.position;
    // The cast restores a negative delta, which arrives as a huge unsigned wParam.
    case PBM_DELTAPOS: bar.position = clamp(bar.position + static_cast<int>(wParam)); break;
    case PBM_SETSTEP: {
      int previousStep = bar.step;
      bar.step = static_cast<int>(wParam);
      return previousStep;
    }
    case PBM_STEPIT:
      bar.position += bar.step;
      // Past the end the bar starts over from the beginning.
      if (bar.position > bar.high) bar.position = bar.low + (bar.position - bar.high);
      bar.position = clamp(bar.position);
      break;
    // Leaves before the notification below, so an unknown message wakes no waiting thread.
    default: return 0;
  }
  WindowsChanged().notify_all();
  if (message == PBM_SETRANGE || message == PBM_SETRANGE32) return previousRange;
  return previous;
}

// Sends in the order of queueing. ControlInput closes its guard's scope before this call, so the
// receiving procedures can take the lock themselves.
void SendFollowUps(const FollowUps& followUps) {
  for (const FollowUp& followUp : followUps) {
    SendMessageA(followUp.target, followUp.message, followUp.wParam, followUp.lParam);
  }
}

// Relies on the input messages being numbered without gaps, kInputClick first and kInputAnswer
// last.
bool IsInputMessage(UINT message) { return message >= kInputClick && message <= kInputAnswer; }

void ControlInput(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // A selection made by the user is a click: a subclassed list box's
  // procedure sees the button go down first, as on Windows.
  if (message == kInputSelect) SendMessageA(handle, WM_LBUTTONDOWN, 0, 0);
  FollowUps followUps;
  {
    Guard guard(WindowLock());
    // Looked up only now, under the lock: the message sent above ran a window procedure that could
    // have destroyed the control.
    Window* control = FindLocked(handle);
    if (message == kInputType) {
      // The heap string belongs to this call from here on. Taking it before `control` is checked
      // frees it even when the window is gone or is no editable control.
      std::unique_ptr<std::string> typed(reinterpret_cast<std::string*>(lParam));
      if (control && control->control == ControlType::Edit && !(control->style & ES_READONLY)) {
        // The user selects everything and types: what exceeds the limit is dropped.
        control->text = typed->substr(0, std::min(typed->size(), control->limit));
        FocusLocked(*control);
        NotifyParentLocked(*control, kEditChanged, &followUps);
        WindowsChanged().notify_all();
      }
    } else if (!control) {
      return;
    } else if (message == kInputClick) {
      if (control->control == ControlType::Button) {
        ClickLocked(*control, &followUps);
      } else {
        FocusLocked(*control);
      }
    } else if (message == kInputSelect) {
      int index = static_cast<int>(wParam);
      // An index outside the list changes nothing: no selection, no focus, no notification.
      if (control->control == ControlType::ListBox && index >= 0 && index < static_cast<int>(control->items.size())) {
        control->selection = index;
        FocusLocked(*control);
        // As on Windows, a list box without LBS_NOTIFY changes its selection silently.
        if (control->style & LBS_NOTIFY) NotifyParentLocked(*control, LBN_SELCHANGE, &followUps);
        WindowsChanged().notify_all();
      }
    }
  }
  SendFollowUps(followUps);
}

// Answers to the common dialogs are split off here; clicks, typing and selections go to
// ControlInput.
void DeliverInput(HWND target, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kInputAnswer) {
    ControlInput(target, message, wParam, lParam);
    return;
  }
  DialogAnswer* answer = reinterpret_cast<DialogAnswer*>(lParam);
  WindowKind kind = WindowKind::Any;
  {
    Guard guard(WindowLock());
    if (Window* window = FindLocked(target)) kind = window->kind;
    // A window that has vanished leaves `kind` at Any and ends here too. The answer is then
    // decided as false, if it has a ticket, and deleted, since no dialog will take it.
    if (kind != WindowKind::OpenDialog && kind != WindowKind::SaveDialog && kind != WindowKind::FolderBrowser) {
      if (answer->ticket) DecideLocked(*answer->ticket, false);
      delete answer;
      return;
    }
  }
  // Runs after the guard's scope has ended, with just the kind carried over and no pointer to the
  // window.
  if (kind == WindowKind::FolderBrowser) {
    FolderBrowserAnswer(target, answer);
  } else {
    FileDialogAnswer(target, answer);
  }
}

}  // namespace windows
}  // namespace standin
