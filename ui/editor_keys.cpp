#include "ui/editor_keys.h"

namespace {

EditorKeys& KeysOf(HWND list) { return *reinterpret_cast<EditorKeys*>(GetWindowLongPtrA(list, GWLP_USERDATA)); }

// The list box draws only its single selection; the marks of Strg+A are
// drawn over its own painting, every visible item inverted.
void DrawMarks(HWND list, const EditorKeys& keys) {
  HDC dc = GetDC(list);
  if (dc == nullptr) return;
  RECT client = {};
  GetClientRect(list, &client);
  const LRESULT count = CallWindowProcA(keys.listProc, list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = CallWindowProcA(keys.listProc, list, LB_GETTOPINDEX, 0, 0); i >= 0 && i < count; ++i) {
    RECT item = {};
    if (CallWindowProcA(keys.listProc, list, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) ==
            LB_ERR ||
        item.top >= client.bottom) {
      break;
    }
    InvertRect(dc, &item);
  }
  ReleaseDC(list, dc);
}

void MarkAll(HWND list, EditorKeys& keys) {
  if (CallWindowProcA(keys.listProc, list, LB_GETCOUNT, 0, 0) <= 0) return;
  // None selected in the list box's own sense, so that no item is drawn
  // selected and then inverted back.
  CallWindowProcA(keys.listProc, list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  keys.allMarked = true;
  InvalidateRect(list, nullptr, TRUE);
}

void Unmark(HWND list, EditorKeys& keys) {
  if (!keys.allMarked) return;
  keys.allMarked = false;
  InvalidateRect(list, nullptr, TRUE);
}

bool ControlHeld() { return GetKeyState(VK_CONTROL) < 0; }

// Whatever the user or the editor does next ends the marks.
bool EndsMarks(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_KEYDOWN: return wParam != VK_CONTROL;
    case WM_LBUTTONDOWN:
    case WM_KILLFOCUS:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_SETCURSEL: return true;
  }
  return false;
}

LRESULT CALLBACK EditorListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  EditorKeys& keys = KeysOf(list);
  if (message == WM_KEYDOWN && wParam == VK_DELETE) {
    const int command = keys.allMarked ? keys.deleteAllId : keys.deleteSelectionId;
    Unmark(list, keys);
    HWND editor = GetParent(list);
    SendMessageA(editor, WM_COMMAND, static_cast<WPARAM>(command),
                 reinterpret_cast<LPARAM>(GetDlgItem(editor, command)));
    return 0;
  }
  if (message == WM_KEYDOWN && wParam == 'A' && ControlHeld()) {
    MarkAll(list, keys);
    return 0;
  }
  // The character that Strg+A makes (0x01) would start the list box's
  // search by first letter.
  if (message == WM_CHAR && wParam == 0x01) return 0;
  if (EndsMarks(message, wParam)) Unmark(list, keys);
  const LRESULT result = CallWindowProcA(keys.listProc, list, message, wParam, lParam);
  if (message == WM_PAINT && keys.allMarked) DrawMarks(list, keys);
  return result;
}

}  // namespace

void HookEditorKeys(HWND editor, int listId, int deleteSelectionId, int deleteAllId, EditorKeys* keys) {
  HWND list = GetDlgItem(editor, listId);
  if (list == nullptr) return;
  *keys = EditorKeys();
  keys->deleteSelectionId = deleteSelectionId;
  keys->deleteAllId = deleteAllId;
  // The record before the procedure: the first message to ours finds it.
  SetWindowLongPtrA(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(keys));
  keys->listProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditorListProc)));
}
