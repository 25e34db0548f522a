// Stand-in: the built-in controls (button, static, edit, progress bar; the
// list box is in list_box.cpp) and the text and icon handling that every
// window shares.
#include <strings.h>

#include <algorithm>
#include <map>

#include "standin/kernel/code_page.h"
#include "standin/user/window_system.h"

namespace standin {
namespace windows {

namespace {

const WORD kEditChanged = EN_CHANGE;

bool IsPushButton(const Window& button) {
  DWORD type = button.style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void NotifyParentLocked(const Window& control, WORD code, FollowUps* followUps) {
  if (!control.parent) return;
  followUps->push_back({control.parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(control.id), code),
                        reinterpret_cast<LPARAM>(control.handle)});
}

void FocusLocked(Window& control) {
  if (Window* top = FindLocked(TopLevelOfLocked(control.handle))) SetFocusLocked(*top, control.handle);
}

// A click as the button itself handles it: it takes the focus and tells its
// parent. A group box is not clickable.
void ClickLocked(Window& button, FollowUps* followUps) {
  if ((button.style & BS_TYPEMASK) == BS_GROUPBOX) return;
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
      button.style = (button.style & ~static_cast<DWORD>(0xFFFF)) | (static_cast<DWORD>(wParam) & 0xFFFF);
      return 0;
    case BM_GETSTATE: return (GetFocusOfTopLocked(button) == button.handle) ? 0x0008 : 0;  // BST_FOCUS
  }
  return 0;
}

// ---- the edit's memory -------------------------------------------------------
// An edit's first block holds this many characters with the closing zero
// (32 bytes, as under Wine); a longer text moves to a larger block, rounded
// up to a multiple of it, and the old one is given up as it was. So a field
// grows while a Key is typed into it, and leaves a copy of its beginning in
// the block it outgrew.
const size_t kFirstEditBlock = 16;

size_t EditBlockFor(size_t characters) {
  return (characters + kFirstEditBlock - 1) / kFirstEditBlock * kFirstEditBlock;
}

std::u16string Utf16Of(const std::string& ansi) {
  std::u16string text;
  for (unsigned char c : ansi) text += static_cast<char16_t>(CharacterOfAnsi(c));
  return text;
}

// The text into the edit's block, in place while it fits: what lay after
// the new text's zero stays there.
void StoreEditTextLocked(Window& edit, const std::string& text) {
  EditMemory& memory = edit.memory;
  const std::u16string wide = Utf16Of(text);
  if (wide.size() + 1 > memory.block.size()) {
    if (!memory.block.empty()) memory.released.push_back(memory.block);
    std::u16string larger(EditBlockFor(wide.size() + 1), u'\0');
    std::copy(memory.block.begin(), memory.block.end(), larger.begin());
    memory.block = larger;
  }
  std::copy(wide.begin(), wide.end(), memory.block.begin());
  memory.block[wide.size()] = u'\0';
  edit.text = text;
}

// The deleted text of the last change that can be undone, in place as the
// text is; emptying clears it.
void RecordUndoLocked(Window& edit, size_t start, size_t inserted, const std::string& deleted) {
  EditMemory& memory = edit.memory;
  const std::u16string wide = Utf16Of(deleted);
  if (wide.size() + 1 > memory.undoBlock.size()) {
    if (!memory.undoBlock.empty()) memory.released.push_back(memory.undoBlock);
    memory.undoBlock.assign(EditBlockFor(wide.size() + 1), u'\0');
  }
  std::copy(wide.begin(), wide.end(), memory.undoBlock.begin());
  memory.undoBlock[wide.size()] = u'\0';
  memory.canUndo = true;
  memory.undoStart = start;
  memory.undoInserted = inserted;
  memory.undoDeleted = deleted.size();
}

void EmptyUndoLocked(Window& edit) {
  EditMemory& memory = edit.memory;
  std::fill(memory.undoBlock.begin(), memory.undoBlock.end(), u'\0');
  memory.canUndo = false;
  memory.undoInserted = memory.undoDeleted = 0;
}

// The selection replaced by `inserted` (up to the limit), the caret after it.
void ReplaceSelectionLocked(Window& edit, const std::string& inserted, bool canUndo) {
  const size_t start = std::min(edit.selectionStart, edit.text.size());
  const size_t end = std::min(std::max(edit.selectionEnd, start), edit.text.size());
  const size_t room = edit.limit > edit.text.size() - (end - start) ? edit.limit - (edit.text.size() - (end - start)) : 0;
  const std::string taken = inserted.substr(0, std::min(inserted.size(), room));
  const std::string deleted = edit.text.substr(start, end - start);
  StoreEditTextLocked(edit, edit.text.substr(0, start) + taken + edit.text.substr(end));
  if (canUndo) {
    RecordUndoLocked(edit, start, taken.size(), deleted);
  } else {
    EmptyUndoLocked(edit);
  }
  edit.selectionStart = edit.selectionEnd = start + taken.size();
}

void SelectLocked(Window& edit, LONG_PTR start, LONG_PTR end) {
  const LONG_PTR length = static_cast<LONG_PTR>(edit.text.size());
  if (start < 0) {  // no selection: the caret stays
    edit.selectionStart = edit.selectionEnd;
    return;
  }
  if (end < 0 || end > length) end = length;
  if (start > length) start = length;
  edit.selectionStart = static_cast<size_t>(std::min(start, end));
  edit.selectionEnd = static_cast<size_t>(std::max(start, end));
}

// The last change taken back; it can then be undone in turn (EM_UNDO again
// brings it back), as with a real field.
void UndoLocked(Window& edit) {
  EditMemory& memory = edit.memory;
  const size_t start = std::min(memory.undoStart, edit.text.size());
  const size_t inserted = std::min(memory.undoInserted, edit.text.size() - start);
  std::string deleted;
  for (size_t i = 0; i < memory.undoDeleted; ++i) {
    unsigned char byte = '?';
    AnsiOfCharacter(memory.undoBlock[i], &byte);
    deleted += static_cast<char>(byte);
  }
  const std::string removed = edit.text.substr(start, inserted);
  StoreEditTextLocked(edit, edit.text.substr(0, start) + deleted + edit.text.substr(start + inserted));
  RecordUndoLocked(edit, start, deleted.size(), removed);
  edit.selectionStart = start;
  edit.selectionEnd = start + deleted.size();
}

std::map<HWND, EditMemory>& KeptMemories() {
  static std::map<HWND, EditMemory> kept;
  return kept;
}

LRESULT EditMessageLocked(Window& edit, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case EM_LIMITTEXT:
      if (wParam != 0) {
        edit.limit = static_cast<size_t>(wParam);
      } else {
        edit.limit = (edit.style & ES_MULTILINE) ? 0xFFFFFFFFu : 0x7FFFFFFEu;
      }
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(edit.limit);
    case WM_CHAR:
      // One character typed at the caret, as a keyboard types it (so a
      // field grows by one character at a time); control characters are
      // left to the key messages.
      if (wParam >= 0x20 && wParam <= 0xFF && !(edit.style & ES_READONLY)) {
        ReplaceSelectionLocked(edit, std::string(1, static_cast<char>(wParam)), true);
        WindowsChanged().notify_all();
      }
      return 0;
    case EM_GETPASSWORDCHAR: return (edit.style & ES_PASSWORD) ? '*' : 0;
    case EM_REPLACESEL:
      ReplaceSelectionLocked(edit, lParam ? reinterpret_cast<const char*>(lParam) : "", wParam != FALSE);
      WindowsChanged().notify_all();
      return 0;
    case EM_GETSEL:
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(edit.selectionStart);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(edit.selectionEnd);
      return MAKELRESULT(static_cast<WORD>(edit.selectionStart), static_cast<WORD>(edit.selectionEnd));
    case EM_SETSEL: SelectLocked(edit, static_cast<LONG_PTR>(wParam), lParam); return 0;
    case EM_CANUNDO: return edit.memory.canUndo ? TRUE : FALSE;
    case EM_UNDO:
      if (!edit.memory.canUndo) return FALSE;
      UndoLocked(edit);
      WindowsChanged().notify_all();
      return TRUE;
    case EM_EMPTYUNDOBUFFER: EmptyUndoLocked(edit); return 0;
  }
  return 0;
}

}  // namespace

HWND GetFocusOfTopLocked(const Window& control) {
  Window* top = FindLocked(TopLevelOfLocked(control.handle));
  return top ? top->focus : nullptr;
}

ControlType ControlTypeOfClass(const std::string& className) {
  const char* name = className.c_str();
  if (strcasecmp(name, "Button") == 0) return ControlType::Button;
  if (strcasecmp(name, "Static") == 0) return ControlType::Static;
  if (strcasecmp(name, "Edit") == 0) return ControlType::Edit;
  if (strcasecmp(name, "ListBox") == 0) return ControlType::ListBox;
  if (strcasecmp(name, PROGRESS_CLASSA) == 0) return ControlType::Progress;
  return ControlType::None;
}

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
        HICON small = window.icons[ICON_SMALL];
        *result = reinterpret_cast<LRESULT>(small || wParam == ICON_SMALL ? small : window.icons[ICON_BIG]);
      }
      return true;
  }
  return false;
}

void SetEditTextLocked(Window& edit, const std::string& text) {
  edit.selectionStart = 0;
  edit.selectionEnd = edit.text.size();
  const size_t limit = edit.limit;
  edit.limit = std::max(limit, text.size());  // WM_SETTEXT is not held to the limit
  ReplaceSelectionLocked(edit, text, false);
  edit.limit = limit;
  edit.selectionStart = edit.selectionEnd = 0;
}

void KeepEditMemoryLocked(const Window& edit) { KeptMemories()[edit.handle] = edit.memory; }

const EditMemory* EditMemoryOfLocked(HWND edit) {
  if (Window* window = FindLocked(edit)) return window->control == ControlType::Edit ? &window->memory : nullptr;
  const auto kept = KeptMemories().find(edit);
  return kept != KeptMemories().end() ? &kept->second : nullptr;
}

void ForgetEditMemories() {
  Guard guard(WindowLock());
  KeptMemories().clear();
}

LRESULT ControlMessageLocked(Window& control, UINT message, WPARAM wParam, LPARAM lParam, FollowUps* followUps) {
  LRESULT result = 0;
  if (control.control == ControlType::Edit && message == WM_SETTEXT) {
    SetEditTextLocked(control, lParam ? reinterpret_cast<const char*>(lParam) : "");
    WindowsChanged().notify_all();
    return TRUE;
  }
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
  auto clamp = [&bar](int position) {
    if (position < bar.low) position = bar.low;
    if (position > bar.high) position = bar.high;
    return position;
  };
  // The previous range as PBM_SETRANGE gives it: the low words of both limits.
  LRESULT previousRange = MAKELRESULT(static_cast<WORD>(bar.low), static_cast<WORD>(bar.high));
  int previous = bar.position;
  switch (message) {
    case PBM_SETRANGE:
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
      return wParam ? bar.low : bar.high;
    case PBM_SETPOS: bar.position = clamp(static_cast<int>(wParam)); break;
    case PBM_GETPOS: return bar.position;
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
    default: return 0;
  }
  WindowsChanged().notify_all();
  if (message == PBM_SETRANGE || message == PBM_SETRANGE32) return previousRange;
  return previous;
}

void SendFollowUps(const FollowUps& followUps) {
  for (const FollowUp& followUp : followUps) {
    SendMessageA(followUp.target, followUp.message, followUp.wParam, followUp.lParam);
  }
}

bool IsInputMessage(UINT message) { return message >= kInputClick && message <= kInputAnswer; }

void ControlInput(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  // A selection made by the user is a click: a subclassed list box's
  // procedure sees the button go down first, as on Windows.
  if (message == kInputSelect) SendMessageA(handle, WM_LBUTTONDOWN, 0, 0);
  FollowUps followUps;
  {
    Guard guard(WindowLock());
    Window* control = FindLocked(handle);
    if (message == kInputType) {
      std::unique_ptr<std::string> typed(reinterpret_cast<std::string*>(lParam));
      if (control && control->control == ControlType::Edit && !(control->style & ES_READONLY)) {
        // The user selects everything and types over it: what exceeds the
        // limit is dropped, and what was there can be undone.
        control->selectionStart = 0;
        control->selectionEnd = control->text.size();
        ReplaceSelectionLocked(*control, *typed, true);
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
      if (control->control == ControlType::ListBox && index >= 0 && index < static_cast<int>(control->items.size())) {
        control->selection = index;
        FocusLocked(*control);
        if (control->style & LBS_NOTIFY) NotifyParentLocked(*control, LBN_SELCHANGE, &followUps);
        WindowsChanged().notify_all();
      }
    }
  }
  SendFollowUps(followUps);
}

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
    if (kind != WindowKind::OpenDialog && kind != WindowKind::SaveDialog && kind != WindowKind::FolderBrowser) {
      if (answer->ticket) DecideLocked(*answer->ticket, false);
      delete answer;
      return;
    }
  }
  if (kind == WindowKind::FolderBrowser) {
    FolderBrowserAnswer(target, answer);
  } else {
    FileDialogAnswer(target, answer);
  }
}

}  // namespace windows

}  // namespace standin
