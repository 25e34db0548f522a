#include "ui/selection_list_box.h"

#include "selection/file_list.h"
#include "selection/path_rules.h"

bool AddSelectionItem(HWND editor, int listId, FileList* selection, const char* path) {
  if (!FitsPathField(path)) return false;
  const LRESULT index = SendDlgItemMessageA(editor, listId, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path));
  if (index < 0) return false;
  FileListEntry* entry = selection->Append(path);
  if (entry == nullptr) {
    // No memory for the entry: the item goes again, so that the two stay in step.
    SendDlgItemMessageA(editor, listId, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    return false;
  }
  SendDlgItemMessageA(editor, listId, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry));
  return true;
}

int FillFromSelection(HWND editor, int listId, FileList* selection) {
  // A long selection is added in one go: the list box found once (each
  // GetDlgItem asks the window system, which under Wine is a request to
  // its server), room for every item at once, and no painting until the
  // last one is in. Item by item, with the list box growing its storage
  // again and again, 10,000 entries held the editor for more than 15 s
  // under Wine.
  HWND list = GetDlgItem(editor, listId);
  const int count = selection->Count();
  SendMessageA(list, WM_SETREDRAW, FALSE, 0);
  SendMessageA(list, LB_INITSTORAGE, static_cast<WPARAM>(count), static_cast<LPARAM>(count) * 64);
  int dropped = 0;
  selection->Rewind();
  while (FileListEntry* entry = selection->Next()) {
    const LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry->path));
    if (index < 0) {
      selection->Remove(entry);  // the walk goes on with its successor
      ++dropped;
      continue;
    }
    SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(entry));
  }
  SendMessageA(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
  return dropped;
}
